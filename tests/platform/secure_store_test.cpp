/*
 * Exercises the secret store through its static calls, once with the file back end forced and once
 * against a real keyring. The store is process-wide: Open picks the back end and data folder, and
 * later Set, Get and Delete calls go to whatever was opened last, so each test opens its own
 * temporary folder first. The file tests share a fixture that sets the environment, captures the
 * log and finally searches it for the token. The keyring test runs this binary again as a child
 * under a private session bus, and an environment variable tells the child to run the checks.
 */
#include "platform/secure_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine_detail.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/temp_dir.h"

namespace {

using plat::SecureStore;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the set-id and sticky bits along with the permissions, so comparing with 0600 rules those
// out too. A path that can't be read gives 0, which also fails such a comparison.
unsigned Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

const std::string kToken = "tok-5f3c9a1e-very-secret";

// The file back end, forced, in a fresh data folder; every log line is captured.
class SecureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("KORDAVEA_SECURE_STORE");
        hadOld = old != nullptr;
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. The
        // separate flag tells an unset variable from one set to an empty string.
        if (old) oldValue = old;
        ::setenv("KORDAVEA_SECURE_STORE", "file", 1);
        plat::log::SetSink([this](plat::log::Level level, const std::string& line) {
            lines.push_back(line);
            if (level == plat::log::Level::Warn) warnings.push_back(line);
        });
    }
    void TearDown() override {
        // The sink holds this fixture's address, so it has to go before the fixture is destroyed.
        plat::log::SetSink({});
        if (hadOld)
            ::setenv("KORDAVEA_SECURE_STORE", oldValue.c_str(), 1);
        else
            ::unsetenv("KORDAVEA_SECURE_STORE");
        // Covers every level, not just warnings, and runs after each fixture test, so a test that
        // stores or plants the token also proves it stays out of the log.
        for (auto& l : lines) EXPECT_EQ(l.find(kToken), std::string::npos) << "secret in the log: " << l;
    }
    // Counts warning lines, not occurrences: a line holding the needle twice still adds 1.
    int Count(const std::string& needle) const {
        int n = 0;
        for (auto& w : warnings) n += w.find(needle) != std::string::npos;
        return n;
    }

    test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string file = dir / "secrets.json";
    std::vector<std::string> lines, warnings;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(SecureFileTest, RoundTripInOwnerOnlyFileWhateverTheUmask) {
    // With no mask, a file created with the usual 0666 would really get 0666, so 0600 below can
    // only come from the store itself.
    mode_t oldMask = ::umask(0);
    SecureStore::Open(dir.str());
    EXPECT_STREQ(SecureStore::BackendName(), "file");
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
    ASSERT_TRUE(SecureStore::Set("sea.token", kToken));
    ASSERT_TRUE(SecureStore::Set("sea.token", kToken + "2"));
    ::umask(oldMask);

    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(SecureStore::Get("sea.token"), kToken + "2");
    SecureStore::Open(dir.str());  // a new run reads what the last one stored
    EXPECT_EQ(SecureStore::Get("sea.token"), kToken + "2");

    ASSERT_TRUE(SecureStore::Delete("sea.token"));
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
    EXPECT_TRUE(SecureStore::Delete("sea.token"));  // deleting nothing is fine
    for (auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(SecureFileTest, FileBackendWarnsOnceWithThePath) {
    SecureStore::Open(dir.str());
    SecureStore::Open(dir.str());
    SecureStore::Set("sea.token", kToken);
    const std::string text =
        "Защищённое хранилище недоступно — пропуск хранится в файле с доступом только для владельца: ";
    EXPECT_EQ(Count(text), 1);
    // Together with the count above, shows that the single warning is the one naming this folder's
    // file.
    EXPECT_EQ(Count(text + file), 1);
}

TEST_F(SecureFileTest, WiderPermissionsAreTightened) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the mode changes and the store opens.
    std::ofstream(file) << R"({"sea.token":")" << kToken << R"("})";
    ::chmod(file.c_str(), 0644);
    SecureStore::Open(dir.str());
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Count("0600"), 1);
    EXPECT_EQ(SecureStore::Get("sea.token"), kToken);
}

TEST_F(SecureFileTest, BrokenFileReadsEmptyWithoutQuotingIt) {
    // The closing quote and brace are missing, so this isn't valid JSON, yet the token is in it: a
    // parse error that quoted its input would fail the check in TearDown.
    std::ofstream(file) << R"({"sea.token":")" << kToken;  // cut short
    ::chmod(file.c_str(), 0600);
    SecureStore::Open(dir.str());
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
    EXPECT_GE(Count("испорчен"), 1);
    // A damaged file must not block later writes.
    ASSERT_TRUE(SecureStore::Set("sea.token", "fresh"));
    EXPECT_EQ(SecureStore::Get("sea.token"), "fresh");
}

// The placeholder address a windowed run sets when there is no bus counts as none: nothing is tried.
TEST_F(SecureFileTest, PlaceholderBusAddressMeansNoBus) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", plat::detail::kNoSessionBus, 1);
    ::unsetenv("KORDAVEA_SECURE_STORE");
    SecureStore::Open(dir.str());
    EXPECT_STREQ(SecureStore::BackendName(), "file");
    int noBus = 0;
    // Searches all captured lines, so the test doesn't depend on the level of this message.
    for (auto& l : lines)
        noBus +=
            l.find("Служба Secret Service не используется: нет сеансовой шины D-Bus") != std::string::npos;
    EXPECT_EQ(noBus, 1);
    if (old)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(SecureFileTest, DataFoldersAreSeparate) {
    test::TempDir other;
    SecureStore::Open(dir.str());
    ASSERT_TRUE(SecureStore::Set("sea.token", kToken));
    SecureStore::Open(other.str());
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
}

TEST_F(SecureFileTest, SecretNeverReachesThePreferenceFile) {
    plat::Prefs::Open(dir / "prefs.json");
    SecureStore::Open(dir.str());
    ASSERT_TRUE(SecureStore::Set("sea.token", kToken));
    plat::Prefs::SetString("sea.host", "example.org");
    ASSERT_TRUE(plat::Prefs::Save());
    EXPECT_FALSE(plat::Prefs::HasKey("sea.token"));
    const std::string prefs = ReadAll(dir / "prefs.json");
    // Proves the preferences were really written; otherwise the missing token below would mean
    // nothing.
    EXPECT_NE(prefs.find("example.org"), std::string::npos);
    EXPECT_EQ(prefs.find(kToken), std::string::npos);
}

// The Secret Service back end, against a keyring daemon on a private session bus. The bus lives in
// a child run of this test binary (dbus-run-session), so this process never holds a connection
// to a bus that goes away.
bool OnPath(const std::string& tool) {
    // The shell exits with 0 only if it finds the tool. The name is pasted in as is, so it must be
    // a plain word.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs only in the child process, where a bus and a keyring daemon exist. Returns void because the
// ASSERT macros need it.
void SecretServiceChecks() {
    ::unsetenv("KORDAVEA_SECURE_STORE");
    test::TempDir a, b, c;
    // The file a run without a keyring left behind moves into the keyring.
    ::setenv("KORDAVEA_SECURE_STORE", "file", 1);
    SecureStore::Open(c.str());
    ASSERT_TRUE(SecureStore::Set("sea.token", "left-in-file"));
    ::unsetenv("KORDAVEA_SECURE_STORE");

    // The daemon may still be claiming its bus name: wait for it, within a bound.
    for (int i = 0; i < 50; ++i) {
        // Each pass opens the store again so that it chooses its back end anew. Fifty passes with
        // 100 ms pauses give the daemon about 5 seconds, plus the time the calls take.
        SecureStore::Open(a.str());
        if (std::string(SecureStore::BackendName()) == "libsecret") break;
        ::usleep(100 * 1000);
    }
    // The loop also ends when the passes run out, so this tells success from a timeout.
    ASSERT_STREQ(SecureStore::BackendName(), "libsecret");
    ASSERT_TRUE(SecureStore::Set("sea.token", kToken));
    EXPECT_EQ(SecureStore::Get("sea.token"), kToken);
    EXPECT_FALSE(fs::exists(a / "secrets.json"));

    SecureStore::Open(b.str());  // another data folder sees nothing of the first
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
    ASSERT_TRUE(SecureStore::Set("sea.token", "other"));

    SecureStore::Open(a.str());
    EXPECT_EQ(SecureStore::Get("sea.token"), kToken);
    ASSERT_TRUE(SecureStore::Delete("sea.token"));
    EXPECT_EQ(SecureStore::Get("sea.token"), "");
    EXPECT_TRUE(SecureStore::Delete("sea.token"));
    SecureStore::Open(b.str());
    // Both folders used the same key, so this shows that deleting it in the first left the
    // second's entry alone.
    EXPECT_EQ(SecureStore::Get("sea.token"), "other");
    SecureStore::Delete("sea.token");

    SecureStore::Open(c.str());
    // Opening the folder with the keyring available carried the value over and removed the file.
    EXPECT_EQ(SecureStore::Get("sea.token"), "left-in-file");
    EXPECT_FALSE(fs::exists(c / "secrets.json"));
    SecureStore::Delete("sea.token");
}

TEST(SecureSecretService, KeepsSecretsPerDataFolderInTheKeyring) {
    // Without this branch the child would start a child of its own, and so on.
    if (std::getenv("KORDAVEA_TEST_IN_KEYRING")) return SecretServiceChecks();
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon"))
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon";
    test::TempDir home;
    // Resolved here because inside the child shell the link would name the shell. The path reaches
    // the script as $0.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The daemon runs in the foreground of the child shell, which ends it (and waits for it) before
    // the temporary home goes away.
    const std::string cmd = "env HOME='" + home.str() +
                            "' KORDAVEA_TEST_IN_KEYRING=1 dbus-run-session -- sh -c '"
                            "printf test | gnome-keyring-daemon --foreground --unlock --components=secrets "
                            ">/dev/null 2>&1 & keyring=$!; "
                            "\"$0\" --gtest_filter=SecureSecretService.*; rc=$?; "
                            "kill $keyring; wait $keyring; exit $rc' '" +
                            self + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    // system returns a wait status, not an exit code, and the code below is meaningful only after
    // a normal exit. The script passes on the child's test result, so 0 means its checks passed.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << cmd;
}

}  // namespace
