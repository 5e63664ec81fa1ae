#pragma once
// A captain signed up through the real server's account API and then given, in its database while
// the server is down, what a test needs (gold, a warehouse, a magazine): for end-to-end runs that
// start past a newcomer's first steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "server/database.h"
#include "server/server_process.h"
#include "server/tls_client.h"

namespace stest {

// Signs up `login` (password login + "-pass") on a server of its own over serverDir, then changes
// the stored captain with `edit`. Account 1: the first of the data folder.
inline void SeedCaptain(const std::string& serverDir, const std::string& login, const std::string& nick,
                        const std::function<void(server::Captain&)>& edit) {
    {
        ServerProcess s(serverDir, {"--bots", "0"});
        ASSERT_NE(s.port, 0);
        const auto reg = nlohmann::json::parse(Post(s.port, s.ca, "/api/register",
                                                    nlohmann::json{{"login", login},
                                                                   {"password", login + "-pass"},
                                                                   {"nick", nick},
                                                                   {"email", login + "@example.org"}}
                                                        .dump())
                                                   .body);
        ASSERT_EQ(reg["ok"], true) << reg;
        EXPECT_EQ(s.Stop(), 0);
    }
    std::string error;
    auto db = server::Database::Open(serverDir + "/server.db", error);
    ASSERT_TRUE(db) << error;
    auto c = db->LoadCaptain(1);
    ASSERT_TRUE(c);
    c->tutorialStep = 1;  // no tutorial: it was done
    edit(*c);
    ASSERT_TRUE(db->SaveCaptains({*c}));
}

}  // namespace stest
