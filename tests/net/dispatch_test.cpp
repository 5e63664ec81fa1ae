// The dispatcher and the unknown-opcode probe, on a client with a manual clock and a temporary data
// folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace {

// One captured log entry. The sink set in SetUp appends these in order of arrival.
struct Line {
    plat::log::Level level;
    std::string text;
};

// Handlers that fail the way real ones can.
struct TestClient : SeaClient {
    // -1 cannot come out of a one-byte read, so it means that no byte has been read.
    int first = -1;
    std::string text;
    int calls = 0;
    size_t startAt = 0;

    // A byte, then a short text.
    void ReadByteAndText(Packet p, size_t& at) {
        // Counted before the first read, so a call that fails half way counts too.
        ++calls;
        startAt = at;
        // The byte is stored before the text is read. When the text runs past the end of the
        // packet, `first` already has its new value and `text` keeps the old one.
        first = Wire::U8(p, at);
        text = Wire::Str(p, at);
    }
    nlohmann::json doc;
    void ReadJson(Packet p, size_t& at) {
        ++calls;
        // Both the read and the parse can throw. In either case the assignment is not reached and
        // `doc` keeps its earlier value.
        doc = nlohmann::json::parse(Wire::Str16(p, at));
    }
    void ThrowOther(Packet, size_t&) {
        ++calls;
        // An int is not a std::exception, so a catch of that type lets it through; only a
        // catch-all or a catch of int stops it.
        throw 42;
    }
};

// Returns the exact bytes: binary mode keeps line ends as they are. A file that cannot be opened
// gives an empty string, so callers first make sure that the dump exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture that replaces everything the dispatcher depends on: the clock is moved by hand, dumps go
// to a fresh folder, log lines land in `lines`, and Send uses a private handler table. Tests that
// need the client's own table or the receive time call OnPacket instead.
class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Time::SetManual(true);
        plat::Time::AdvanceManual(100);
        // mkdtemp writes the generated name over the six X's, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kordavea-dispatch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        plat::App::SetDataDir(dir.string());
        // The sink holds `this`, so it must be gone before the fixture is destroyed; TearDown sees
        // to that.
        plat::log::SetSink([this](plat::log::Level level, const std::string& text) {
            lines.push_back({level, text});
        });
        // The cast turns a member pointer of the derived class into one of the base. Calling it is
        // valid only on an object that really is a TestClient, as `client` is. Slots not filled
        // here stay empty, so their opcodes count as unknown.
        table[50] = static_cast<SeaClient::Handler>(&TestClient::ReadByteAndText);
        table[51] = static_cast<SeaClient::Handler>(&TestClient::ReadJson);
        table[52] = static_cast<SeaClient::Handler>(&TestClient::ThrowOther);
    }
    void TearDown() override {
        // The sink goes first. `lines` is destroyed before `client`, which is declared earlier, so
        // anything logged during destruction would otherwise be pushed into a dead vector.
        plat::log::SetSink({});
        plat::Time::SetManual(false);
        std::error_code ec;
        // The error_code overload reports a failed cleanup through `ec`, so TearDown does not
        // throw because of a leftover folder.
        fs::remove_all(dir, ec);
    }

    // Goes straight to Dispatch with the fixture's table, so opcodes 50 to 52 reach the test
    // handlers.
    void Send(const std::vector<uint8_t>& packet) { client.Dispatch(Packet(packet), table); }

    std::vector<std::string> Texts(plat::log::Level level) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }

    // A missing folder means no dumps and gives an empty list. The order of a directory listing is
    // unspecified, so tests check that there is one file before they use files[0]. If `Protocol`
    // is a plain file, the iterator throws.
    std::vector<fs::path> Dumps() const {
        std::vector<fs::path> out;
        if (fs::exists(dir / "Protocol"))
            for (const auto& e : fs::directory_iterator(dir / "Protocol")) out.push_back(e.path());
        return out;
    }

    TestClient client;
    SeaClient::HandlerTable table{};
    fs::path dir;
    std::vector<Line> lines;
};

}  // namespace

// ---- dispatch --------------------------------------------------------------------------------------

TEST_F(DispatchTest, EmptyPacketIsIgnoredWithoutCountingAsTraffic) {
    // The manual clock starts at 0 and is only moved forward, so -5 can remain only if nobody
    // wrote the receive time.
    client.conn.lastRecvAt = -5;
    // With the probe on, an empty log and an empty probe list show that the packet was dropped
    // before the probe, not merely left unreported.
    client.config.probeUnknown = true;
    Send({});
    client.OnPacket(Packet());
    EXPECT_EQ(client.conn.lastRecvAt, -5);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(client.diag.probes.empty());
}

TEST_F(DispatchTest, UnknownOpcodeWithProbeOffIsDroppedSilentlyButCountsAsTraffic) {
    client.conn.lastRecvAt = -5;
    // The payload is JSON that a running probe could find and dump, so the silence checked below
    // comes from the switch and not from dull data. The test relies on the probe being off by
    // default.
    client.OnPacket(Packet(std::vector<uint8_t>{200, '{', '"', 'a', '"', ':', '1', '2', '3', '}'}));
    EXPECT_EQ(client.conn.lastRecvAt, plat::Time::unscaledTime());
    EXPECT_NE(client.conn.lastRecvAt, -5);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(client.diag.probes.empty());
    EXPECT_TRUE(Dumps().empty());
}

TEST_F(DispatchTest, HandlerGetsThePositionAfterTheOpcode) {
    // Seven Cyrillic letters take two bytes each, so the length byte must say 14, not 7; a length
    // in characters would cut the text in half.
    Send(PacketWriter(50).U8(7).Str("капитан").Take());
    EXPECT_EQ(client.calls, 1);
    EXPECT_EQ(client.startAt, 1u);
    EXPECT_EQ(client.first, 7);
    EXPECT_EQ(client.text, "капитан");
    EXPECT_TRUE(lines.empty());
}

TEST_F(DispatchTest, FailingHandlerIsReportedAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        std::string line;  // the whole error line, or its start when `prefix`
        bool prefix;
    };
    // In the first case the opcode is at 0, the byte at 1, the length at 2 and the text starts at
    // 3, where 10 bytes are wanted and 2 are left. The JSON case is 1 opcode byte, 2 length bytes
    // and 5 text bytes, hence length 8.
    const std::vector<Case> cases = {
        // The length byte promises 10 bytes, the packet holds 2.
        {"short text",
         {50, 7, 10, 'a', 'b'},
         "Не разобрал пакет: опкод 50, длина 5. Чтение за концом пакета: Str (текст) с позиции 3, нужно "
         "байт: 10, "
         "длина пакета 5",
         false},
        {"no text length",
         {50, 7},
         "Не разобрал пакет: опкод 50, длина 2. Чтение за концом пакета: Str (длина)",
         true},
        {"malformed JSON", PacketWriter(51).Str16("{\"a\":").Take(),
         "Не разобрал пакет: опкод 51, длина 8. [json.exception.parse_error", true},
        {"not a standard exception", {52}, "Не разобрал пакет: опкод 52, длина 1. неизвестная ошибка", false},
    };
    for (const auto& c : cases) {
        lines.clear();
        client.first = -1;
        Send(c.packet);
        const auto errors = Texts(plat::log::Level::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        if (c.prefix) {
            // rfind with position 0 can match only at the very start, so this is a starts-with
            // check.
            EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << c.name << ": " << errors[0];
        } else {
            EXPECT_EQ(errors[0], c.line) << c.name;
        }
        // Counts lines of all levels: a failure gives its one error and nothing beside it.
        EXPECT_EQ(lines.size(), 1u) << c.name;
    }
    // What a handler assigned before it failed stays assigned.
    Send({50, 9, 10, 'a'});
    // The 9 was read before the text, which promises 10 bytes and has 1.
    EXPECT_EQ(client.first, 9);
    // The next good packet is handled as usual.
    lines.clear();
    Send(PacketWriter(50).U8(3).Str("ok").Take());
    EXPECT_EQ(client.first, 3);
    EXPECT_EQ(client.text, "ok");
    EXPECT_TRUE(lines.empty());
}

TEST_F(DispatchTest, TheOpcodeTableIsBuiltOnce) {
    // Equal addresses mean that both calls return the same table object.
    EXPECT_EQ(&SeaClient::Handlers(), &SeaClient::Handlers());
    // No server opcode from 40 up has a handler: the probe sees them.
    client.config.probeUnknown = true;
    // Goes through OnPacket, because Send would look in the fixture's table. 255 is the largest
    // opcode that fits in the byte, so it also checks the last slot.
    client.OnPacket(Packet(std::vector<uint8_t>{255, 1, 2}));
    EXPECT_EQ(client.diag.probes[255].seen, 1);
}

// ---- probe -----------------------------------------------------------------------------------------

TEST_F(DispatchTest, ProbeReportsOncePerFiveSecondsWhileCounting) {
    client.config.probeUnknown = true;
    const std::vector<uint8_t> packet{200, 1, 2, 3};
    Send(packet);
    plat::Time::AdvanceManual(4.9);
    Send(packet);
    // The second packet, 4.9 s after the first, is counted although it is not reported.
    EXPECT_EQ(client.diag.probes[200].seen, 2);
    auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    // The length of 4 includes the opcode, which also opens the hex dump: 200 is C8.
    EXPECT_EQ(info[0], "Опкод 200: пакетов 1, длина 4. Строки не нашёл. C8 01 02 03 ");

    plat::Time::AdvanceManual(0.2);  // 5.1 s after the report
    Send(packet);
    info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 2u);
    // The count of 3 includes the packet that passed without a report.
    EXPECT_EQ(info[1], "Опкод 200: пакетов 3, длина 4. Строки не нашёл. C8 01 02 03 ");

    // Each opcode keeps its own pace.
    Send({201, 5});
    // Opcode 201 is reported at once, although 200 was reported at this same moment.
    EXPECT_EQ(Texts(plat::log::Level::Info).size(), 3u);
    EXPECT_TRUE(Dumps().empty());
}

TEST_F(DispatchTest, ProbeShowsTheTextAndWritesItWhole) {
    client.config.probeUnknown = true;
    const std::string json = R"({"k":"v12"})";
    Send(PacketWriter(100).Str16(json).Take());
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    const auto files = Dumps();
    ASSERT_EQ(files.size(), 1u);
    // The packet is 1 opcode byte, 2 length bytes and 11 characters of JSON: 14 in all, with the
    // text at offset 3.
    EXPECT_EQ(info[0], "Опкод 100: пакетов 1, длина 14. Строка со смещения 3, знаков 11.\n" + json +
                           "\nЦеликом: " + fs::absolute(files[0]).string());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(op100-\d\d-\d\d-\d\d\.json)")))
        << files[0];
    // The file holds the text alone, without the opcode and the length before it.
    EXPECT_EQ(ReadAll(files[0]), json);
}

TEST_F(DispatchTest, LongTextIsCutInTheLogButWrittenWhole) {
    client.config.probeUnknown = true;
    std::string json = "{\"t\":\"";
    for (int i = 0; i < 400; ++i) json += "я";  // two bytes each: a byte cut would split letters
    json += "\"}";
    // Six characters before the letters and two after them: 408 characters in 808 bytes. The
    // report must give the first number.
    const size_t chars = 6 + 400 + 2;
    Send(PacketWriter(77).U8(0).Str16(json).Take());
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    const std::string& m = info[0];
    const std::string shown = std::string(plat::utf8::FirstChars(json, 300)) + "…";
    EXPECT_NE(m.find("знаков " + std::to_string(chars) + ".\n" + shown + "\nЦеликом: "), std::string::npos)
        << m;
    // 300 characters of text, which are the 6 opening ones and 294 letters, and the ellipsis.
    EXPECT_EQ(plat::utf8::Chars(shown), 301u);
    EXPECT_TRUE(Wire::ValidUtf8(m));
    const auto files = Dumps();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadAll(files[0]), json);
}

TEST_F(DispatchTest, TextOfExactly300CharactersIsShownWithoutEllipsis) {
    client.config.probeUnknown = true;
    // 2 + 296 + 2 = 300 characters, the longest text that is still shown whole.
    const std::string json = "[\"" + std::string(296, 'x') + "\"]";
    Send(PacketWriter(78).Str16(json).Take());
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("знаков 300.\n" + json + "\nЦеликом: "), std::string::npos);
}

TEST_F(DispatchTest, AtMostThreeFilesPerOpcode) {
    client.config.probeUnknown = true;
    const auto packet = PacketWriter(90).Str16(R"({"name":"value"})").Take();
    for (int i = 0; i < 4; ++i) {
        Send(packet);
        // Exactly 5 s is enough for the next report, so all four packets are reported and only the
        // file limit can tell them apart.
        plat::Time::AdvanceManual(5);
    }
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_NE(info[i].find("\nЦеликом: "), std::string::npos) << i;
    // The fourth report still comes, but names no file.
    EXPECT_EQ(info[3].find("Целиком"), std::string::npos);
    EXPECT_EQ(client.diag.probes[90].dumped, 3);
    // Another opcode has its own three.
    Send(PacketWriter(91).Str16(R"({"name":"value"})").Take());
    EXPECT_EQ(client.diag.probes[91].dumped, 1);
}

TEST_F(DispatchTest, FilesStayInsideTheDataFolderWhateverThePacketHolds) {
    client.config.probeUnknown = true;
    Send(PacketWriter(92).Str16(R"({"file":"../../etc/passwd","dir":"/tmp"})").Take());
    const auto files = Dumps();
    ASSERT_EQ(files.size(), 1u);
    // Both sides are made canonical, so a symbolic link in the path of the temporary folder does
    // not make equal folders look different.
    EXPECT_EQ(fs::canonical(files[0].parent_path()), fs::canonical(dir / "Protocol"));
    EXPECT_EQ(files[0].filename().string().rfind("op92-", 0), 0u);
    // Nothing beside the data folder.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "Protocol" / files[0].filename()));
}

// Dumps are their owner's only, whatever the umask.
TEST_F(DispatchTest, DumpsAreOwnerOnly) {
    client.config.probeUnknown = true;
    // Under 022 the usual creation modes give 755 for a folder and 644 for a file, so the
    // owner-only modes below cannot come from the umask. It belongs to the whole process and is
    // put back before the first ASSERT, which could leave the test early.
    const mode_t old = ::umask(022);
    Send(PacketWriter(94).Str16(R"({"name":"value"})").Take());
    ::umask(old);
    const auto files = Dumps();
    ASSERT_EQ(files.size(), 1u);
    using P = fs::perms;
    // The mask drops the set-id and sticky bits, leaving only the nine access bits to compare.
    EXPECT_EQ(fs::status(dir / "Protocol").permissions() & P::all, P::owner_all);
    EXPECT_EQ(fs::status(files[0]).permissions() & P::all, P::owner_read | P::owner_write);
}

// A megabyte of brackets: the probe's search is linear, so this is quick. (Rescanning from every
// bracket took minutes here.) Timing is the benchmark's business; this checks the results.
TEST_F(DispatchTest, ProbeFindsTextInHugePackets) {
    client.config.probeUnknown = true;
    std::vector<uint8_t> packet{95};
    // The text follows the brackets with no length before it. It starts after the opcode and
    // 1048576 brackets, at offset 1048577.
    packet.insert(packet.end(), 1 << 20, '{');
    const std::string json = R"({"found":"yes"})";
    packet.insert(packet.end(), json.begin(), json.end());
    Send(packet);
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("Строка со смещения " + std::to_string((1 << 20) + 1)), std::string::npos)
        << info[0].substr(0, 200);
}

TEST_F(DispatchTest, WriteFailureIsAWarningAndTheReportGoesOn) {
    client.config.probeUnknown = true;
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // packet arrives and no folder of that name can be made.
    std::ofstream(dir / "Protocol") << "a file where the folder should be";
    Send(PacketWriter(93).Str16(R"({"name":"value"})").Take());
    const auto warnings = Texts(plat::log::Level::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Не записал пакет в файл: ", 0), 0u) << warnings[0];
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].find("Целиком"), std::string::npos);
    // A failed write does not use up one of the opcode's three files.
    EXPECT_EQ(client.diag.probes[93].dumped, 0);
    EXPECT_TRUE(Texts(plat::log::Level::Error).empty());
}

TEST_F(DispatchTest, FirstPacketIsReportedEvenInTheFirstSecondsOfTheRun) {
    // Undoes the 100 s from SetUp. At time 0, a last-report time that merely defaulted to 0 would
    // look like a report just made and hold back the first one.
    plat::Time::SetManual(false);
    plat::Time::SetManual(true);  // the clock starts again at 0
    client.config.probeUnknown = true;
    Send({210, 1});
    plat::Time::AdvanceManual(1);
    Send({210, 1});
    const auto info = Texts(plat::log::Level::Info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].rfind("Опкод 210: пакетов 1, длина 2.", 0), 0u);
    // The packet at 1 s is counted but falls inside the five seconds after the first report.
    EXPECT_EQ(client.diag.probes[210].seen, 2);
}
