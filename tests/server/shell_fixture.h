/*
 * Starts a server around a fake game before each test, stops it afterwards, and reaches it as a
 * client would, through its port and CA file. Register returns the token that Game needs to open a
 * captain's connection, so an account comes first. The fake game's record belongs to the fixture
 * and not to the server, so a test can call Boot again and compare what happened before and after
 * a restart.
 */
#pragma once
// An in-process server on 127.0.0.1:0 with a fresh data folder, the small test game and a cheap
// password hash, and helpers to call its account API.
#include <gtest/gtest.h>
#include <sodium.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "server/fake_sea.h"
#include "server/server.h"
#include "server/tls_client.h"
#include "support/temp_dir.h"

namespace stest {

inline server::ServerConfig TestConfig(const std::string& dataDir) {
    server::ServerConfig c;
    c.dataDir = dataDir;
    c.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    c.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    c.logToStderr = false;
    return c;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened reads as an empty string, with no error.
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text can be read back at
    // once. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override { Boot(); }
    void TearDown() override {
        // A test may have stopped the server itself, so Stop has to accept a second call.
        if (srv) srv->Stop();
    }

    void Boot(server::ServerConfig config) {
        if (srv) srv->Stop();
        // The old server must be gone before the new one starts, because a data folder in use is
        // refused to a second server.
        srv.reset();
        srv = std::make_unique<server::Server>(config, std::make_unique<FakeSea>(game));
        std::string error;
        ASSERT_TRUE(srv->Start(error)) << error;
    }
    void Boot() { Boot(TestConfig(data.str())); }

    HttpReply Api(const std::string& path, const nlohmann::json& body) {
        return Post(srv->Port(), srv->CaFile(), path, body.dump());
    }
    // The reply's JSON, checked to be an object.
    static nlohmann::json Body(const HttpReply& r) {
        // With exceptions off, malformed JSON becomes a discarded value, which fails the object
        // check and prints the raw body.
        auto j = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_TRUE(j.is_object()) << r.body;
        return j;
    }
    nlohmann::json Register(const std::string& login, const std::string& password, const std::string& nick,
                            const std::string& email, int* status = nullptr) {
        const auto r = Api("/api/register",
                           {{"login", login}, {"password", password}, {"nick", nick}, {"email", email}});
        if (status) *status = r.status;
        return Body(r);
    }
    nlohmann::json Login(const std::string& login, const std::string& password, int* status = nullptr) {
        const auto r = Api("/api/login", {{"login", login}, {"password", password}});
        if (status) *status = r.status;
        return Body(r);
    }
    std::unique_ptr<Ws> Game(const std::string& token, const std::string& version = "1") {
        return std::make_unique<Ws>(srv->Port(), srv->CaFile(), "/ws?t=" + token + "&v=" + version);
    }
    std::string LogText() { return ReadText(srv->LogFile()); }

    // Members are destroyed in reverse order, so the server goes before the game record and the
    // folder it uses.
    test::TempDir data{"kordavea-server"};
    std::shared_ptr<FakeSea::Shared> game = std::make_shared<FakeSea::Shared>();
    std::unique_ptr<server::Server> srv;
};

}  // namespace stest
