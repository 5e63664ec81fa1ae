/*
 * Tests the static Prefs store against real JSON files in a temporary folder: loading, saving,
 * converting between types, and setting unreadable files aside. The fixture opens prefs.json
 * before the test body runs and collects the log's Warn lines, so a test can check the file as
 * well as the complaints about it. Prefs holds one set of values for the whole process, so tests
 * open a path again to drop what is in memory and see what the save really wrote. The file helpers
 * go to the disk directly, without passing through Prefs.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "support/temp_dir.h"

namespace {

using plat::Prefs;
namespace fs = std::filesystem;

// Binary mode leaves the bytes untouched, so results can be compared exactly. A file that can't be
// opened gives an empty string, not a failure.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream closes at the end of the statement, so the text is on disk before the next
// Prefs::Open. Opening this way also empties an existing file first.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // directory_iterator promises no order; the checks on the first and last copy need a sorted
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before Open, so that warnings from the first load are caught too. The sink
        // captures the fixture, so TearDown has to take it out before the fixture is gone.
        plat::log::SetSink([this](plat::log::Level level, const std::string& line) {
            if (level == plat::log::Level::Warn) warnings.push_back(line);
        });
        Prefs::Open(file);
    }
    void TearDown() override { plat::log::SetSink({}); }

    test::TempDir dir;
    std::string file = dir / "prefs.json";
    std::vector<std::string> warnings;
};

TEST_F(PrefsTest, MissingFileIsEmptyAndSaveRoundTrips) {
    EXPECT_FALSE(Prefs::HasKey("sea.volume"));
    EXPECT_EQ(Prefs::GetInt("sea.view", 7), 7);
    EXPECT_TRUE(warnings.empty());

    Prefs::SetFloat("sea.volume", 0.8f);
    Prefs::SetInt("sea.view", 2);
    Prefs::SetString("sea.login", "Капитан \"Ё\"\\\n");
    Prefs::SetString("sea.gone", "x");
    Prefs::DeleteKey("sea.gone");
    ASSERT_TRUE(Prefs::Save());

    Prefs::Open(dir / "other.json");  // forget the memory copy
    EXPECT_FALSE(Prefs::HasKey("sea.view"));
    Prefs::Open(file);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sea.volume"), 0.8f);
    EXPECT_EQ(Prefs::GetInt("sea.view"), 2);
    EXPECT_EQ(Prefs::GetString("sea.login"), "Капитан \"Ё\"\\\n");
    EXPECT_FALSE(Prefs::HasKey("sea.gone"));
    EXPECT_NE(ReadAll(file).find("0.8"), std::string::npos);
    // As a double, 0.8f is 0.800000011920929, so this catches both a widened float and a fixed
    // six-digit form.
    EXPECT_EQ(ReadAll(file).find("0.800000"), std::string::npos);  // no float noise in the file
}

TEST_F(PrefsTest, SaveLeavesOnlyTheFile) {
    Prefs::SetInt("a", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("a", 2);
    ASSERT_TRUE(Prefs::Save());
    // The second save replaces an existing file, so this also shows that no temporary or backup
    // file stays beside it.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"prefs.json"});
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a"), 2);
}

TEST_F(PrefsTest, SaveIntoMissingFolderFailsWithWarning) {
    Prefs::Open(dir / "no/such/prefs.json");
    Prefs::SetInt("a", 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_FALSE(warnings.empty());
    EXPECT_EQ(Prefs::GetInt("a"), 1);  // memory keeps the change
}

// Each breakage keeps its own copy: a later broken file never replaces an earlier copy.
TEST_F(PrefsTest, BrokenFilesAreEachKeptAsideOnSave) {
    // Both nested texts have balanced brackets and fail for their depth: 300 arrays inside an
    // object are refused, while the next test's 200 are accepted. "[1,2]" is valid JSON, but its
    // root is not an object.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string tooDeep = "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}";
    const std::vector<std::string> broken = {R"({"sea.view": 2,)", "[1,2]", "\x01\x02garbage", deep, tooDeep};
    for (const std::string& text : broken) {
        SCOPED_TRACE(text.substr(0, 40));
        WriteAll(file, text);
        warnings.clear();
        Prefs::Open(file);
        EXPECT_FALSE(Prefs::HasKey("sea.view"));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(file), std::string::npos);
        EXPECT_EQ(ReadAll(file), text);  // opening alone changes nothing on disk

        Prefs::SetInt("sea.view", 1);
        ASSERT_TRUE(Prefs::Save());
        Prefs::SetInt("sea.view", 3);
        ASSERT_TRUE(Prefs::Save());  // a later save makes no second copy
        Prefs::Open(file);
        EXPECT_EQ(Prefs::GetInt("sea.view"), 3);
    }
    // The newest five copies stay, each as it was, owner-only.
    std::vector<std::string> copies;
    for (const auto& name : Names(dir.str()))
        if (name.rfind("prefs.json.broken-", 0) == 0) copies.push_back(name);
    ASSERT_EQ(copies.size(), 5u);
    std::vector<std::string> kept;
    for (const auto& name : copies) {
        kept.push_back(ReadAll(dir / name));
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
    // Names come back sorted, so this equality also shows that the copies' names sort in the order
    // they were made.
    EXPECT_EQ(kept, broken);

    // A sixth breakage drops the oldest copy.
    WriteAll(file, "{");
    Prefs::Open(file);
    // Nothing was set since Open, yet the save still puts "{" aside. That makes six copies, so
    // broken[0] goes and broken[1] becomes the oldest.
    ASSERT_TRUE(Prefs::Save());
    copies.clear();
    for (const auto& name : Names(dir.str()))
        if (name.rfind("prefs.json.broken-", 0) == 0) copies.push_back(ReadAll(dir / name));
    ASSERT_EQ(copies.size(), 5u);
    EXPECT_EQ(copies.front(), broken[1]);
    EXPECT_EQ(copies.back(), "{");
}

// A depth the writer handles is still a valid file.
TEST_F(PrefsTest, NestingWithinTheCapIsKept) {
    WriteAll(file, "{\"deep\":" + std::string(200, '[') + std::string(200, ']') + ",\"sea.view\":2}");
    Prefs::Open(file);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Prefs::GetInt("sea.view"), 2);
    EXPECT_TRUE(Prefs::Save());
}

TEST_F(PrefsTest, FileIsOwnerOnlyWhateverTheUmask) {
    const mode_t old = ::umask(022);
    Prefs::SetInt("sea.view", 1);
    // The result is held so that the umask is restored before ASSERT_TRUE can leave the test.
    // Under 022 a plainly created file would come out as 0644, readable by others.
    const bool saved = Prefs::Save();
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PrefsTest, ValuesConvertBetweenTypes) {
    Prefs::SetFloat("f", 2.6f);
    Prefs::SetFloat("half", 2.5f);
    Prefs::SetInt("i", 7);
    Prefs::SetString("s", "12");
    Prefs::SetString("word", "abc");
    // Rounded to nearest: cutting off the fraction would give 2 here. The half case below tells
    // rounding to even (2) from rounding up (3).
    EXPECT_EQ(Prefs::GetInt("f"), 3);
    EXPECT_EQ(Prefs::GetInt("half"), 2);  // halves to even
    EXPECT_FLOAT_EQ(Prefs::GetFloat("i"), 7.0f);
    EXPECT_EQ(Prefs::GetString("i", "d"), "7");
    EXPECT_EQ(Prefs::GetInt("s"), 12);
    EXPECT_EQ(Prefs::GetInt("word", -1), -1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("word", 0.5f), 0.5f);

    // Last Set wins whatever the type.
    Prefs::SetInt("k", 5);
    Prefs::SetString("k", "x");
    EXPECT_EQ(Prefs::GetString("k"), "x");
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);
    Prefs::SetFloat("k", 1.5f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("k"), 1.5f);
}

TEST_F(PrefsTest, HandEditedValuesConvertAndOutOfRangeClamps) {
    WriteAll(file, R"({"big": 1e12, "neg": -99999999999, "b": true, "n": null, "o": {"x": 1}})");
    Prefs::Open(file);
    // 1e12 is beyond INT_MAX (2147483647) and -99999999999 is below INT_MIN, so both land on the
    // nearest end of the range instead of wrapping or falling back to the default.
    EXPECT_EQ(Prefs::GetInt("big"), INT_MAX);
    EXPECT_EQ(Prefs::GetInt("neg"), INT_MIN);
    EXPECT_EQ(Prefs::GetInt("b"), 1);
    EXPECT_EQ(Prefs::GetInt("n", 4), 4);
    EXPECT_FALSE(Prefs::HasKey("n"));  // null counts as absent
    EXPECT_EQ(Prefs::GetString("o", "d"), "d");
    // Unknown members survive a save.
    Prefs::SetInt("new", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("big"), INT_MAX);
    EXPECT_TRUE(Prefs::HasKey("o"));
}

}  // namespace
