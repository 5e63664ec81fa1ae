// The server's shell: the game connection refusing what is not a game message, the connections one
// address may hold, the certificates made once, the database's schema and what survives a restart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "net/protocol.h"
#include "server/database.h"
#include "server/shell_fixture.h"
#include "server/tls_cert.h"

namespace {

using namespace std::chrono_literals;
using stest::ShellTest;

// A reply without a token, such as a refused registration, gives an empty string.
std::string TokenOf(const nlohmann::json& reply) {
    return reply.value("token", "");
}

// Plain TCP connections from 127.0.0.1 that never begin TLS, as a flood makes them.
struct SilentSockets {
    ~SilentSockets() {
        for (const int fd : fds) ::close(fd);
    }
    bool Open(uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return false;
        }
        fds.push_back(fd);
        return true;
    }
    // Whether the server has closed this socket (end of stream or reset) within the time.
    static bool ClosedWithin(int fd, std::chrono::milliseconds time) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(time.count())) <= 0) return false;
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // How many the server has closed, waiting up to the bound for `want` of them.
    int Closed(int want, std::chrono::milliseconds bound) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        std::vector<bool> closed(fds.size());
        int n = 0;
        for (;;) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (!closed[i] && ClosedWithin(fds[i], 0ms)) closed[i] = true, ++n;
            if (n >= want || std::chrono::steady_clock::now() >= end) return n;
            std::this_thread::sleep_for(20ms);
        }
    }
    std::vector<int> fds;
};

// The refusal lines of one kind in a log and the refusals they stand for, the left-out ones counted.
struct Refusals {
    int lines = 0;
    long total = 0;
};
Refusals CountRefusals(const std::string& log, const std::string& reason, const std::string& what) {
    Refusals r;
    const std::regex line("refused: " + reason + R"((?: \(and (\d+) more since the last such line\))?)");
    const std::regex rest(R"((\d+) more )" + what + " refused since the last such line: " + reason);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        ++r.lines;
        r.total += 1 + ((*it)[1].matched ? std::stol((*it)[1]) : 0);
    }
    for (auto it = std::sregex_iterator(log.begin(), log.end(), rest); it != std::sregex_iterator(); ++it)
        r.total += std::stol((*it)[1]);
    return r;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ShellTest, OneAddressHoldsOnlyItsShareOfConnections) {
    auto config = stest::TestConfig(data.str());
    config.maxConnections = 96;  // small, so that a flood of a hundred and more would fill the server
    config.helloTimeout = 60s;   // the flood's sockets stay open for the whole test
    Boot(config);
    const int share = config.maxConnectionsPerAddress;
    const uint16_t port = srv->Port();
    const std::string ca = srv->CaFile();
    const std::string login = nlohmann::json{{"login", "harbour"}, {"password", "harbour-pass"}}.dump();
    // Everything of the other captain goes from 127.0.0.2, another address of this machine.
    const auto reg = stest::Post(port, ca, "/api/register",
                                 nlohmann::json{{"login", "harbour"},
                                                {"password", "harbour-pass"},
                                                {"nick", "Гавань"},
                                                {"email", "h@example.org"}}
                                     .dump(),
                                 "127.0.0.1", 0, "127.0.0.2");
    const std::string token = TokenOf(Body(reg));
    ASSERT_FALSE(token.empty()) << reg.body;

    constexpr int kFlood = 160;
    SilentSockets flood;
    for (int i = 0; i < kFlood; ++i) ASSERT_TRUE(flood.Open(port)) << i;
    // Every socket beyond the address's share is closed at once; the share stays open.
    EXPECT_EQ(flood.Closed(kFlood - share, 5s), kFlood - share);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(flood.Closed(kFlood, 0ms), kFlood - share);

    // The other address signs in and opens the game meanwhile.
    stest::HttpReply in;
    EXPECT_NO_THROW(in = stest::Post(port, ca, "/api/login", login, "127.0.0.1", 0, "127.0.0.2"));
    EXPECT_EQ(in.status, 200) << in.body;
    std::unique_ptr<stest::Ws> ws;
    EXPECT_NO_THROW(ws = std::make_unique<stest::Ws>(port, ca, "/ws?t=" + token + "&v=1", "127.0.0.2"));
    EXPECT_TRUE(ws && ws->Read());
    // The flooding address is turned away, until one of its sockets closes and gives its place back.
    EXPECT_ANY_THROW(stest::Post(port, ca, "/api/login", login));
    const auto held = std::find_if(flood.fds.begin(), flood.fds.end(),
                                   [](int fd) { return !SilentSockets::ClosedWithin(fd, 0ms); });
    ASSERT_NE(held, flood.fds.end());
    ::close(*held);
    flood.fds.erase(held);
    int refused = kFlood - share + 1, back = 0;
    for (int i = 0; i < 100 && !back; ++i) {
        try {
            back = stest::Post(port, ca, "/api/login", login).status;
        } catch (const std::exception&) {
            ++refused;
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_EQ(back, 200);

    if (ws) ws->Close();
    ws.reset();
    srv->Stop();
    // A line or two for the whole flood, and they count every refusal.
    const std::string log = LogText();
    EXPECT_LE(Count(log, "refused: "), 3) << log;
    const Refusals r =
        CountRefusals(log, std::to_string(share) + " connections from its address already", "connections");
    EXPECT_GE(r.lines, 1);
    EXPECT_EQ(r.total, refused) << log;
}

TEST_F(ShellTest, AConnectionThatSaysNothingIsClosedSoon) {
    SilentSockets silent;
    ASSERT_TRUE(silent.Open(srv->Port()));
    // Closed within a couple of seconds, long before the 10 s a handshake has once begun.
    EXPECT_TRUE(SilentSockets::ClosedWithin(silent.fds[0], 6s));
}

TEST_F(ShellTest, RefusedAccountRequestsAreLoggedSparingly) {
    auto config = stest::TestConfig(data.str());
    config.apiBurst = 2;
    config.apiPerSecond = 0.01;
    Boot(config);
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
        int status = 0;
        Login("nobody", "nobody-pass", &status);
        refused += status == 429;
    }
    EXPECT_EQ(refused, 10);
    srv->Stop();
    const std::string log = LogText();
    const Refusals r = CountRefusals(log, "too many requests", "requests");
    EXPECT_LE(r.lines, 2) << log;
    EXPECT_EQ(r.total, refused) << log;
}

TEST(ServerClientAddress, AnIPv4ClientOnADualStackPortIsItsIPv4Address) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"::ffff:127.0.0.1", "127.0.0.1"},
        {"::FFFF:10.1.2.3", "10.1.2.3"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"2001:db8::ffff:1.2.3.4", "2001:db8::ffff:102:304"},  // not a mapped address
        {"?", "?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(server::ClientAddress(in), out) << in;
}

TEST_F(ShellTest, GameConnectionRefusesTextOversizeFloodAndBadMessages) {
    const std::string a = TokenOf(Register("alpha", "alpha-pass", "Альфа", "a@example.org"));
    const std::string b = TokenOf(Register("bravo", "bravo-pass", "Браво", "b@example.org"));
    auto bystander = Game(b);
    // Reading the first message proves that this connection is in the game before the misbehaving
    // ones begin.
    ASSERT_TRUE(bystander->Read());

    struct Case {
        const char* what;
        std::function<void(stest::Ws&)> send;
        int code;
        const char* logLine;
    };
    // The codes are the standard WebSocket ones: 1003 for a kind of data not accepted, 1009 for a
    // message too big, 1008 for a broken policy. Each case also needs its own log text, since two
    // of them share 1008.
    const std::vector<Case> cases = {
        {"text", [](stest::Ws& ws) { ws.SendText("hello"); }, 1003, "a text frame"},
        {"oversized", [](stest::Ws& ws) { ws.TrySend(std::vector<uint8_t>(5000, 3)); }, 1009,
         "a message over 4096 bytes"},
        {"flood",
         [](stest::Ws& ws) {
             // 400 messages are twice the allowed 200 a second. The loop ends early once TrySend
             // fails, as the server may close the connection midway.
             for (int i = 0; i < 400 && ws.TrySend({2, 0}); ++i) {
             }
         },
         1008, "more than 200 messages a second"},
        {"refused by the game",
         [](stest::Ws& ws) {
             // 0xEE is 238 in decimal, the number the log line shows.
             ws.Send({0xEE, 1});
         },
         1008, "opcode 238 is not a command"},
    };
    for (const auto& c : cases) {
        // Every case connects with the same token, so this also shows that a refusal ends the
        // connection and not the captain's right to come back.
        auto ws = Game(a);
        ASSERT_TRUE(ws->Read()) << c.what;
        c.send(*ws);
        EXPECT_EQ(ws->WaitClose(), c.code) << c.what;
        EXPECT_NE(LogText().find(c.logLine), std::string::npos) << c.what << "\n" << LogText();
    }
    // The other captain sailed on through all of it.
    bystander->Send({5, 5});
    std::optional<std::vector<uint8_t>> got;
    // Other messages may arrive before the echo and are skipped. If the connection ends first,
    // Read returns nothing, the loop stops and the comparison below fails.
    while ((got = bystander->Read()) && *got != std::vector<uint8_t>{5, 5}) {
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{5, 5}));
}

// The messages of a step leave together, gathered into few TLS writes: each still arrives whole, as
// its own WebSocket message, in order, whatever its length field (7, 16 bits) and however many there are.
TEST_F(ShellTest, MessagesGatheredIntoOneWriteArriveWholeAndInOrder) {
    auto ws = Game(TokenOf(Register("gather", "gather-pass", "Сборщик", "g@example.org")));
    ASSERT_TRUE(ws->Read());  // the welcome
    std::vector<std::vector<uint8_t>> sent;
    for (int k = 0; k < 150; ++k) {
        std::vector<uint8_t> m(static_cast<size_t>(1 + (k * 397) % 4000), static_cast<uint8_t>(k));
        m[0] = 0x50;
        sent.push_back(m);
        ws->Send(m);
    }
    for (size_t k = 0; k < sent.size(); ++k) {
        const auto got = ws->Read();
        ASSERT_TRUE(got) << k;
        ASSERT_EQ(*got, sent[k]) << k;
    }
}

TEST_F(ShellTest, TheGamesNotesReachTheLogOnOneLineEach) {
    auto ws = Game(TokenOf(Register("trader", "trader-pass", "Купец", "t@example.org")));
    ASSERT_TRUE(ws->Read());
    ws->Send({0x61});
    ASSERT_TRUE(ws->Read());
    ws->Close();
    srv->Stop();
    // The searched text has a space and no line break before "forged line", so a note that split
    // the log line there would not be found.
    EXPECT_NE(LogText().find("trade: captain Купец forged line"), std::string::npos) << LogText();
}

TEST_F(ShellTest, ASecondConnectionOfTheSameCaptainReplacesTheFirst) {
    const std::string token = TokenOf(Register("twice", "twice-pass", "Дважды", "t@example.org"));
    auto first = Game(token);
    ASSERT_TRUE(first->Read());
    auto second = Game(token);
    ASSERT_TRUE(second->Read());
    EXPECT_EQ(first->WaitClose(), CloseElsewhere);  // not 1000: its client must not reconnect
    second->Send({4});
    EXPECT_EQ(second->Read(), (std::vector<uint8_t>{4}));
}

TEST_F(ShellTest, RestartKeepsAccountsAndCaptains) {
    const auto reg = Register("keeper", "keeper-pass", "Хранитель", "k@example.org");
    {
        auto ws = Game(TokenOf(reg));
        ASSERT_TRUE(ws->Read());
        ws->Send({0x60, 42});  // the game makes the captain's gold 4200
        // Waiting for the answer makes sure the game has handled the gold message before the stop
        // begins; otherwise the stop could overtake it.
        ASSERT_TRUE(ws->Read());
        // Stopping closes the connection normally and stores the captain. The client reads while
        // the server stops, as a real one does: the stop waits for the close handshake.
        std::thread stopper([&] { srv->Stop(); });
        EXPECT_EQ(ws->WaitClose(), 1000);
        stopper.join();
    }
    EXPECT_NE(LogText().find("stopped; the database is closed"), std::string::npos);
    const std::string caBefore = stest::ReadText(data / "ca.pem");
    Boot();
    EXPECT_EQ(stest::ReadText(data / "ca.pem"), caBefore);  // the same CA: the client's --ca-file holds
    const auto in = Login("keeper", "keeper-pass");
    ASSERT_EQ(in["ok"], true) << in;
    EXPECT_EQ(in["nick"], "Хранитель");
    auto ws = Game(TokenOf(reg));  // the token of before the restart still opens the game
    ASSERT_TRUE(ws->Read());
    // The server's threads use this record too. The lock is let go when the test body ends, before
    // TearDown stops the server.
    std::lock_guard lock(game->mutex);
    // One join for each run of the server: the record outlives both, so entry 0 is from before the
    // restart and entry 1 from after it.
    ASSERT_EQ(game->joined.size(), 2u);
    // A new captain starts as the game says; the second time he comes back as he left.
    EXPECT_EQ(game->joined[0].gold, 777);
    EXPECT_EQ(game->joined[0].lastPort, 3);
    EXPECT_EQ(game->joined[0].nick, "Хранитель");
    EXPECT_EQ(game->joined[1].gold, 4200);
    EXPECT_EQ(game->joined[1].accountId, game->joined[0].accountId);
}

TEST_F(ShellTest, ASecondServerOnTheSameDataFolderIsRefused) {
    server::Server other(stest::TestConfig(data.str()), std::make_unique<stest::FakeSea>(game));
    std::string error;
    EXPECT_FALSE(other.Start(error));
    EXPECT_NE(error.find("another kordavea-server uses"), std::string::npos) << error;
    // Stopping is enough to free the folder; the first server object still exists. The refused one
    // can be started again as it is.
    srv->Stop();
    EXPECT_TRUE(other.Start(error)) << error;  // free again once the first has stopped
}

TEST(ServerCertificates, MadeOnceForLocalhostAndReused) {
    test::TempDir dir("kordavea-server");
    server::CertFiles files;
    std::string error;
    ASSERT_TRUE(server::EnsureCertificates(dir.str(), files, error)) << error;
    EXPECT_TRUE(files.madeCa && files.madeCert);
    const std::string ca = stest::ReadText(files.caFile), cert = stest::ReadText(files.certFile);
    for (const auto& key : {files.caKeyFile, files.keyFile}) {
        struct stat st {};
        ASSERT_EQ(::stat(key.c_str(), &st), 0);
        // The mask keeps only the permission bits, and 0600 lets the owner alone read and write
        // both private keys.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
    }

    server::CertFiles again;
    ASSERT_TRUE(server::EnsureCertificates(dir.str(), again, error)) << error;
    // A fresh CertFiles is used, so these flags come from the second call and not from the first.
    EXPECT_FALSE(again.madeCa || again.madeCert);
    EXPECT_EQ(stest::ReadText(files.caFile), ca);
    EXPECT_EQ(stest::ReadText(files.certFile), cert);

    // The certificate names localhost and both loopback addresses and chains to the CA.
    BIO* bio = BIO_new_mem_buf(cert.data(), static_cast<int>(cert.size()));
    // The BIO reads straight from the string's memory without copying it, so the string must live
    // until the parse is done. The parsed certificate is separate, which lets the BIO be freed
    // right after.
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(ca.data(), static_cast<int>(ca.size()));
    X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_TRUE(x && c);
    EXPECT_EQ(X509_check_host(x, "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(x, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(x, "::1", 0), 1);
    // X509_check_host returns 0 for no match and a negative number for an error, so the test asks
    // for anything but 1.
    EXPECT_NE(X509_check_host(x, "example.org", 0, 0, nullptr), 1);
    // The issuer is the first argument. This compares names and key identifiers and does not
    // verify the signature.
    EXPECT_EQ(X509_check_issued(c, x), X509_V_OK);
    EXPECT_EQ(X509_check_ca(c), 1);
    X509_free(x);

    // A lost server certificate is issued again by the same CA.
    std::filesystem::remove(files.certFile);
    // Only the certificate file was removed, so the CA must stay byte for byte the same: a client
    // that already trusts it then accepts the new certificate too.
    ASSERT_TRUE(server::EnsureCertificates(dir.str(), again, error)) << error;
    EXPECT_FALSE(again.madeCa);
    EXPECT_TRUE(again.madeCert);
    EXPECT_EQ(stest::ReadText(files.caFile), ca);
    X509_free(c);
}

TEST(ServerDatabase, CaptainsKeepEveryLastingField) {
    test::TempDir dir("kordavea-server");
    std::string error;
    server::Captain start;
    start.gold = 500;
    int64_t a = 0, b = 0;
    {
        // The inner scope closes the database before it is opened again, so the values checked
        // later come from the file.
        auto db = server::Database::Open(dir / "server.db", error);
        ASSERT_TRUE(db) << error;
        ASSERT_EQ(db->CreateAccount("one", "1@x", "Первый", "h", start, a), server::Database::Created::Ok);
        ASSERT_EQ(db->CreateAccount("two", "2@x", "Второй", "h", start, b), server::Database::Created::Ok);
        server::Captain c = *db->LoadCaptain(a);
        EXPECT_EQ(c.gold, 500);
        EXPECT_EQ(c.nick, "Первый");
        // This is far above the 32-bit limit of about 4.29 billion, so a narrowing anywhere on the
        // way to disk and back would show.
        c.gold = 123456789012;
        c.shipClass = 3;
        c.cannon = 2;
        // The entry with amount 0 is not kept, while key 0 with amount 5 is: the amount decides,
        // not the key. Reading back gives {0: 5, 7: 120}.
        c.cargo = {{0, 5}, {7, 120}, {9, 0}};
        c.tutorialStep = 6;
        c.lastPort = 11;
        c.xp = 4321;
        ASSERT_TRUE(db->SaveCaptains({c}));
    }
    auto db = server::Database::Open(dir / "server.db", error);
    ASSERT_TRUE(db) << error;
    const server::Captain c = *db->LoadCaptain(a);
    EXPECT_EQ(c.accountId, a);
    EXPECT_EQ(c.gold, 123456789012);
    EXPECT_EQ(c.shipClass, 3);
    EXPECT_EQ(c.cannon, 2);
    EXPECT_EQ(c.cargo, (std::map<int, int>{{0, 5}, {7, 120}}));
    EXPECT_EQ(c.tutorialStep, 6);
    EXPECT_EQ(c.lastPort, 11);
    EXPECT_EQ(c.xp, 4321);
    EXPECT_EQ(db->LoadCaptain(b)->gold, 500);  // the other captain untouched
    // An unknown account gives an empty result, not a captain with default values.
    EXPECT_FALSE(db->LoadCaptain(999));
}

TEST(ServerDatabase, SchemaIsVersionedAndANewerOneIsRefused) {
    test::TempDir dir("kordavea-server");
    std::string error;
    {
        auto db = server::Database::Open(dir / "server.db", error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->SchemaVersion(), server::Database::LatestSchema());
    }
    {
        auto db = server::Database::Open(dir / "server.db", error);  // opening again migrates nothing
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->SchemaVersion(), server::Database::LatestSchema());
    }
    sqlite3* raw = nullptr;
    // A migration the database lacks is applied though it has a later one: as when one with a lower
    // number is merged after.
    ASSERT_EQ(sqlite3_open((dir / "server.db").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM schema_applied WHERE version = 3; DROP TABLE estates;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    {
        auto db = server::Database::Open(dir / "server.db", error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->SchemaVersion(), server::Database::LatestSchema());
        server::Captain c;
        int64_t id = 0;
        ASSERT_EQ(db->CreateAccount("late", "l@x", "Поздний", "h", c, id), server::Database::Created::Ok);
        c.accountId = id;
        c.estate.nextId = 7;
        ASSERT_TRUE(db->SaveCaptains({c}));  // the estate's table is back
        EXPECT_EQ(db->LoadCaptain(id)->estate.nextId, 7);
    }
    ASSERT_EQ(sqlite3_open((dir / "server.db").c_str(), &raw), SQLITE_OK);
    char* journal = nullptr;
    sqlite3_exec(raw, "UPDATE schema_version SET version = 999", nullptr, nullptr, &journal);
    sqlite3_close(raw);
    EXPECT_FALSE(server::Database::Open(dir / "server.db", error));
    EXPECT_NE(error.find("newer server"), std::string::npos) << error;
}

}  // namespace
