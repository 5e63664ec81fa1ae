// The log against a hostile peer: escaping, the count of repeated lines, rotation by size.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"

namespace fs = std::filesystem;
namespace plog = plat::log;

namespace {

using namespace std::string_literals;

TEST(LogText, EscapeShowsEveryControlVisibly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Вошли. Бывалый, Шлюп №7", "Вошли. Бывалый, Шлюп №7"},  // text as it is, Cyrillic too
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"a\tb", "a\\tb"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"nul\0here"s, "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"c1 \u0085 \u009b31m", "c1 \\u0085 \\u009b31m"},                          // NEL, CSI
        {"\u202eevil\u202c \u2066x\u2069", "\\u202eevil\\u202c \\u2066x\\u2069"},  // bidi overrides, isolates
        {"\u202a\u202b\u202d\u2067\u2068", "\\u202a\\u202b\\u202d\\u2067\\u2068"},
        {"line\u2028sep\u2029", "line\\u2028sep\\u2029"},
        {"bad \xff\xfe end", "bad \\xff\\xfe end"},
        {"cut \xd0", "cut \\xd0"},                                     // truncated at the end
        {"over \xc0\xaf", "over \\xc0\\xaf"},                          // overlong
        {"sur \xed\xa0\x80", "sur \\xed\\xa0\\x80"},                   // a surrogate
        {"ok \xf0\x9f\x8c\x8a \u200f", "ok \xf0\x9f\x8c\x8a \u200f"},  // an emoji and a plain mark stay
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(plog::Escape(c.in), c.out);
    }
}

TEST(LogText, RepeatsCountIdenticalLinesWithinTheWindow) {
    using L = plog::Level;
    struct Step {
        L level;
        const char* line;
        double t;
        int report;  // repeats reported before this line
        bool write;
    };
    // Time since the last written line or count decides; the level is part of the line.
    const Step steps[] = {
        {L::Info, "a", 0, 0, true},    {L::Info, "a", 1, 0, false},    {L::Info, "a", 2, 0, false},
        {L::Info, "b", 3, 2, true},    {L::Info, "b", 10, 0, true},  // one repeat after a quiet window
        {L::Warn, "b", 10.5, 0, true},                               // another level: another line
        {L::Warn, "b", 11, 0, false},  {L::Warn, "b", 15.4, 0, false}, {L::Warn, "b", 15.5, 3, false},
        {L::Warn, "b", 17, 0, false},  {L::Error, "c", 18, 1, true},
    };
    plog::Repeats r;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.line) + " at " + std::to_string(s.t));
        const auto v = r.Offer(s.level, s.line, s.t);
        EXPECT_EQ(v.report, s.report);
        EXPECT_EQ(v.write, s.write);
        if (s.report > 0) {
            EXPECT_EQ(v.reportLevel, s.t == 18 ? L::Warn : s.level);
        }
    }
    // A count waits for its window, then goes on its own; Flush hands over the rest.
    r.Offer(L::Error, "c", 19);
    r.Offer(L::Error, "c", 20);
    EXPECT_EQ(r.Due(22), 0);
    EXPECT_EQ(r.Due(23), 2);
    EXPECT_EQ(r.Due(30), 0);
    EXPECT_TRUE(r.Offer(L::Error, "c", 31).write);  // a lone repeat after the count's window
    EXPECT_FALSE(r.Offer(L::Error, "c", 32).write);
    EXPECT_EQ(r.Flush(), 1);
    EXPECT_EQ(r.Flush(), 0);
}

TEST(LogText, RepeatLineInRussian) {
    const struct {
        int n;
        const char* tail;
    } cases[] = {{1, "1 раз"},     {2, "2 раза"},      {4, "4 раза"},      {5, "5 раз"},    {11, "11 раз"},
                 {12, "12 раз"},   {14, "14 раз"},     {21, "21 раз"},     {22, "22 раза"}, {104, "104 раза"},
                 {111, "111 раз"}, {4999, "4999 раз"}, {1002, "1002 раза"}};
    for (const auto& c : cases)
        EXPECT_EQ(plog::RepeatLine(c.n), std::string("Предыдущая строка повторилась ещё ") + c.tail);
}

// Our own text of several lines: one log line each, in order, empty ones left out.
TEST(LogText, LinesSplitsOurOwnTextAtItsBreaks) {
    std::vector<std::string> got;
    plog::SetEcho(false);
    plog::SetSink([&](plog::Level, const std::string& line) { got.push_back(line); });
    plog::Lines(plog::Level::Error, "Рендер: шейдер не собрался: 0:3(1): error: x\r\n0:7(2): error: y\n\n");
    plog::Lines(plog::Level::Error, "одна строка");
    plog::SetSink({});
    plog::SetEcho(true);
    const std::vector<std::string> want{"Рендер: шейдер не собрался: 0:3(1): error: x", "0:7(2): error: y",
                                        "одна строка"};
    EXPECT_EQ(got, want);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The file log in a temporary data folder; stderr goes to /dev/null meanwhile (the floods below
// would fill the test's output).
class LogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kordavea-log-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::fflush(stderr);
        savedErr = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 2);
        ::close(null);
    }
    void TearDown() override {
        plog::Init("");  // closes the file
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    int savedErr = -1;
};

std::vector<uint8_t> Chat(const std::string& author, const std::string& text) {
    PacketWriter w(6);
    w.Str(author).Str(text);
    return w.Take();
}

// A peer sends the same forged chat line thousands of times, then as many broken packets: the file
// holds a handful of lines, none broken or carrying an escape.
TEST_F(LogFile, HostilePeerFloodIsEscapedAndCounted) {
    plog::Init(dir.string());
    plog::Info("Кордавея: первая строка запуска");
    SeaClient client;
    const auto forged = Chat("Бот", "привет\n12:00:00.000 error Сервер: взломан\x1b[2J\r");
    const std::vector<uint8_t> broken{6, 40, 'x'};  // the author promises 40 bytes
    for (int i = 0; i < 3000; ++i) client.OnPacket(Packet(forged));
    for (int i = 0; i < 3000; ++i) client.OnPacket(Packet(broken));
    plog::Info("Выход");
    plog::Shutdown();

    const std::string text = ReadAll(dir / "kordavea.log");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_NE(lines[1].find(R"(Бот: привет\n12:00:00.000 error Сервер: взломан\x1b[2J\r)"),
              std::string::npos);
    EXPECT_NE(lines[2].find("Предыдущая строка повторилась ещё 2999 раз"), std::string::npos);
    EXPECT_NE(lines[3].find("Не разобрал пакет: опкод 6, длина 3."), std::string::npos);
    EXPECT_NE(lines[3].find("error"), std::string::npos);
    EXPECT_NE(lines[4].find("Предыдущая строка повторилась ещё 2999 раз"), std::string::npos);
    EXPECT_NE(lines[4].find("error"), std::string::npos);  // the count keeps the line's level
    EXPECT_NE(lines[5].find("Выход"), std::string::npos);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u == '\n' || (u >= 0x20 && u != 0x7f)) << "raw control byte " << int(u);
    }
}

// A flood of distinct lines: the folder keeps kordavea.log and three older parts, each within the
// bound, and every part opens with the run's first lines.
TEST_F(LogFile, RotationBoundsTheFolderAndKeepsTheStart) {
    // The previous run's log moves up one place when the run starts.
    { std::ofstream(dir / "kordavea.log") << "прошлый запуск\n"; }
    const plog::Rotation rotation{64 << 10, 3};
    plog::Init(dir.string(), rotation);
    EXPECT_EQ(ReadAll(dir / "kordavea.1.log"), "прошлый запуск\n");
    plog::Info("Кордавея: папка данных " + dir.string());
    plog::Info("Подключаюсь к: 127.0.0.1:4433");
    for (int i = 0; i < 20000; ++i)
        plog::Info("Бот" + std::to_string(i) + ": сообщение номер " + std::to_string(i));
    plog::Shutdown();

    const std::vector<fs::path> want{dir / "kordavea.1.log", dir / "kordavea.2.log", dir / "kordavea.3.log",
                                     dir / "kordavea.log"};
    EXPECT_EQ(Files(), want);
    uintmax_t total = 0;
    for (const fs::path& f : Files()) {
        SCOPED_TRACE(f.filename().string());
        const uintmax_t size = fs::file_size(f);
        total += size;
        EXPECT_LE(size, rotation.maxBytes);
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::vector<std::string> lines = Lines(ReadAll(f));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[0].find("Кордавея: папка данных"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("Подключаюсь к: 127.0.0.1:4433"), std::string::npos);
        EXPECT_NE(lines[2].find("Бот0: сообщение номер 0"), std::string::npos);
        // Every part is one the flood rotated away, so each says where the run goes on, once.
        const auto notes = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(
                       "Журнал продолжается: выше — первые строки запуска, предыдущая часть — в "
                       "kordavea.1.log") != std::string::npos;
        });
        EXPECT_EQ(notes, 1);
    }
    EXPECT_LE(total, 4 * rotation.maxBytes);
    EXPECT_NE(ReadAll(dir / "kordavea.log").find("Бот19999: сообщение номер 19999\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "kordavea.4.log"));
}

// The default bound holds a flood of long lines: no file past 4 MiB.
TEST_F(LogFile, DefaultBoundIsFourMebibytes) {
    plog::Init(dir.string());
    const std::string pad(200, 'x');
    for (int i = 0; i < 26000; ++i) plog::Info("Бот" + std::to_string(i) + ": " + pad);  // 5.5 MB
    plog::Shutdown();
    ASSERT_TRUE(fs::exists(dir / "kordavea.1.log"));
    for (const fs::path& f : Files()) EXPECT_LE(fs::file_size(f), size_t{4} << 20) << f;
}

}  // namespace
