#pragma once
// The port's services end to end: a kordavea-server of the test suite's own, with captains signed
// up on it once by the real client, and the client run again for each case as one of them (signed
// in by the token it stored, moored at the home port, then the case's script), headless or on a
// private Xvfb display. The database is open to the test between runs: to read what the server
// stored, and to change a captain while the server is down (a damaged hull, a port to start from).
//
//   using PortMarket = test::PortWorldSuite;  // the suite's server, started once
//   TEST_F(PortMarket, ...) {
//       const auto run = world->Play(0, "door \"Рынок\"\n...quit\n");  // captain 0, signed up on first use
//       EXPECT_TRUE(test::Played(run));
//       EXPECT_EQ(world->CaptainNumber(0, "gold"), 940);
//   }
//
// Captain k is kNick[k] (login kLogin[k]). Cases that count on a fresh captain's gold and hold take
// a captain of their own; the server and its start are shared by the suite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/server_process.h"
#include "support/client_process.h"
#include "support/temp_dir.h"

namespace test {

// How PortWorld::Play runs the client.
struct PlayOptions {
    bool moor = true;       // the script starts in the home port's town view
    bool windowed = false;  // on a private Xvfb display (the 3D scene drawn) instead of headless
    int width = 1280, height = 800;
    double timeout = 120;
};

class PortWorld {
  public:
    using Options = PlayOptions;
    // The captains a suite may sign up: each case that needs a fresh one takes one of its own.
    static constexpr int kCaptains = 6;
    static constexpr const char* kLogin[kCaptains] = {"skipper", "bosun",  "navigator",
                                                      "pilot",   "gunner", "purser"};
    static constexpr const char* kNick[kCaptains] = {"Шкипер", "Боцман",  "Штурман",
                                                     "Лоцман", "Канонир", "Казначей"};
    static constexpr const char* kHome = "Лебяжья Гавань";

    // The lines that take a signed-in captain from the start to the home port's town view.
    static std::string MoorLines() {
        return std::string("await sea\n") + "await text \"Пришвартоваться: " + kHome + "\"\n" +
               "button \"Пришвартоваться: " + kHome + "\"\n" + "await port\n" +
               "wait 1\n";  // the town view settles before its doors are clicked
    }

    // Starts the server with the options. Failures show in Ready() and Why().
    PortWorld(const std::string& name, std::vector<std::string> serverOptions)
        : dir_("kordavea-" + name), options_(std::move(serverOptions)) {
        bool bots = false;
        for (const auto& o : options_) bots = bots || o == "--bots";
        if (!bots) options_.insert(options_.end(), {"--bots", "0"});
        Start();
        ready_ = server_ && server_->port != 0;
        if (!ready_) why_ = "the server did not start";
    }

    // Signs captain k up through the client's own form, once; true when it is (or was) signed up.
    bool SignUp(int k) {
        if (k < 0 || k >= kCaptains) return false;
        if (signedUp_[k]) return true;
        const std::string login = kLogin[k];
        std::string script =
            "await login\n"
            "button \"Создать капитана\"\n"
            "await text \"Почта\"\n";
        for (const std::string& field :
             {login, login + "-pass-1", std::string(kNick[k]), login + "@example.org"})
            script += "type \"" + field + "\"\ntap Tab\n";
        script.replace(script.size() - 4, 4, "Return\n");  // the last field sends the form
        script += "await sea\nquit\n";
        const auto run = Run(k, script, {});
        if (run.timedOut || run.exitCode != 0) {
            why_ = "signing up " + login + " failed:\n" + run.output;
            return false;
        }
        return signedUp_[k] = true;
    }

    bool Ready() const { return ready_; }
    const std::string& Why() const { return why_; }
    uint16_t Port() const { return port_; }

    // The client as captain k (signed up first if it is not yet), signed in by its stored token,
    // through the script.
    ClientRun Play(int k, const std::string& script, Options o = {}) {
        if (!SignUp(k)) {
            ClientRun failed;
            failed.output = why_;
            return failed;
        }
        return Run(k, (o.moor ? MoorLines() : std::string()) + script, o);
    }

    // A file in the suite's folder, for screenshots and the like.
    std::string File(const std::string& name) const { return dir_ / name; }

    // A clean stop (everything stored) and a start on the same port with the same data.
    int StopServer() {
        const int rc = server_ ? server_->Stop() : -1;
        server_.reset();
        return rc;
    }
    bool StartServer() {
        Start();
        return server_ && server_->port != 0;
    }

    // Statements run on the database with the server stopped (and started again after): the way to
    // change what the server keeps of a captain.
    bool ExecStopped(const std::string& sql) {
        if (StopServer() != 0) {
            why_ = "the server did not stop cleanly";
            return false;
        }
        const bool done = Exec(sql);
        return StartServer() && done;
    }
    // A field of the hull captain k sails (hp, crew, ammo, …) set to a JSON value in what the server
    // keeps, with the server stopped: SetHull(0, "hp", "100"), SetHull(0, "ammo", R"({"0": 40})").
    bool SetHull(int k, const std::string& field, const std::string& json) {
        std::string quoted = "'";
        for (const char ch : json) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        quoted += "'";
        const std::string id = std::to_string(AccountId(k)), path = "'$.hull." + field + "'",
                          v = "json(" + quoted + ")";
        return ExecStopped(
            "INSERT INTO estates (account_id, state) VALUES (" + id + ", json_set('{}', " + path + ", " + v +
            ")) ON CONFLICT (account_id) DO UPDATE SET state = json_set(state, " + path + ", " + v + ")");
    }

    // One statement on the server's database; false with the reason in Why() on failure. Changes
    // belong to the times the server is stopped: a running one may write its own over them.
    bool Exec(const std::string& sql) {
        Db db(DbPath());
        char* err = nullptr;
        if (!db.h || sqlite3_exec(db.h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            why_ = err ? err : "cannot open the database";
            sqlite3_free(err);
            return false;
        }
        return true;
    }
    // The first column of the first row as text; none for no row or a NULL.
    std::optional<std::string> Text(const std::string& sql) {
        Db db(DbPath());
        sqlite3_stmt* s = nullptr;
        std::optional<std::string> out;
        if (db.h && sqlite3_prepare_v2(db.h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // The same as a number; none for no row, a NULL or a text that is not one.
    std::optional<int64_t> Number(const std::string& sql) {
        const auto t = Text(sql);
        if (!t) return std::nullopt;
        try {
            size_t used = 0;
            const int64_t v = std::stoll(*t, &used);
            if (used == t->size()) return v;
        } catch (...) {
        }
        return std::nullopt;
    }
    // A captain's column of the captains table, by login.
    std::optional<int64_t> CaptainNumber(int k, const std::string& expr) {
        return Number("SELECT " + expr +
                      " FROM captains c JOIN accounts a ON a.id = c.account_id WHERE a.login = '" +
                      kLogin[k] + "'");
    }
    // The account id of captain k, for the tables keyed by it.
    int64_t AccountId(int k) {
        return Number(std::string("SELECT id FROM accounts WHERE login = '") + kLogin[k] + "'").value_or(-1);
    }

  private:
    struct Db {
        explicit Db(const std::string& path) {
            if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                sqlite3_close(h);
                h = nullptr;
            }
            if (h) sqlite3_busy_timeout(h, 5000);
        }
        ~Db() { sqlite3_close(h); }
        sqlite3* h = nullptr;
    };

    std::string DbPath() const { return dir_ / "server/server.db"; }

    void Start() {
        server_ = std::make_unique<stest::ServerProcess>(dir_ / "server", options_, port_);
        if (port_ == 0) port_ = server_->port;
        ca_ = server_->ca;
    }

    ClientRun Run(int k, const std::string& script, const Options& o) {
        const std::string path = dir_ / ("script-" + std::to_string(++scripts_) + ".txt");
        std::ofstream(path) << script;
        std::vector<std::string> args = {"--data-dir",     dir_ / ("client-" + std::string(kLogin[k])),
                                         "--host",         "127.0.0.1:" + std::to_string(port_),
                                         "--ca-file",      ca_,
                                         "--input-script", path};
        const std::map<std::string, std::string> env = {{"KORDAVEA_SECURE_STORE", "file"},
                                                        {"KORDAVEA_AWAIT_SECONDS", "40"}};
        if (o.windowed) {
            args.insert(args.end(), {"--size", std::to_string(o.width) + "x" + std::to_string(o.height)});
            return RunWindowedClientOn(o.width, o.height, args, env, o.timeout);
        }
        args.insert(args.begin(), "--headless");
        return RunClient(args, env, o.timeout);
    }

    TempDir dir_;
    std::vector<std::string> options_;
    std::unique_ptr<stest::ServerProcess> server_;
    uint16_t port_ = 0;
    std::string ca_, why_;
    int scripts_ = 0;
    bool ready_ = false;
    bool signedUp_[kCaptains] = {};
};

// A run that went through its whole script, with no refusal from the port on the way.
inline ::testing::AssertionResult Played(const ClientRun& run) {
    if (run.timedOut) return ::testing::AssertionFailure() << "timed out:\n" << run.output;
    if (run.exitCode != 0)
        return ::testing::AssertionFailure() << "exit " << run.exitCode << ":\n" << run.output;
    if (run.output.find("Порт отказал") != std::string::npos)
        return ::testing::AssertionFailure() << "the port refused:\n" << run.output;
    return ::testing::AssertionSuccess();
}

// The fixture of a suite on one PortWorld (a folder named after the suite): the server started once
// with the shipyard's minute at 20 ms, each case's captains signed up when first played.
class PortWorldSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        world = std::make_unique<PortWorld>(suite ? suite->name() : "port",
                                            std::vector<std::string>{"--build-minute-ms", "20"});
    }
    static void TearDownTestSuite() { world.reset(); }
    void SetUp() override { ASSERT_TRUE(world->Ready()) << world->Why(); }
    static inline std::unique_ptr<PortWorld> world;
};

}  // namespace test
