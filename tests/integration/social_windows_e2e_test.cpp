// The captain book, the daily reward and the people window end to end under Xvfb, on a desktop and on
// a phone held upright: the real windowed client opens each with its key against a loopback server
// that answers their requests as the game server does, and the input script spends a skill point,
// claims the day's reward, asks a captain of the ranking to be a friend and writes to him; the server
// sees each command's exact bytes, every window shows the state the server sent back, and a shot of
// each is taken. KORDAVEA_KEEP_SHOTS=DIR keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/commands.h"
#include "platform/secure_store.h"
#include "support/client_process.h"
#include "support/game_server.h"
#include "support/png_image.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* kCaptain = R"({"nick":"Кэп","accountId":42,"level":3,"maxLevel":30,"xpCur":10,"xpNeed":100,
  "xpRatio":0.1,"gold":900,"renameCost":500,"skillPoints":%d,"spent":%d,
  "skills":[{"id":7,"branch":0,"name":"Меткость","desc":"точнее залп","rank":%d,"maxRank":5}]})";

std::string Captain(int points) {
    char buf[512];
    std::snprintf(buf, sizeof buf, kCaptain, points, 1 - points, 1 - points);
    return buf;
}
std::string Daily(bool can) {
    return std::string(R"({"can":)") + (can ? "true" : "false") +
           R"(,"streak":2,"day":2,"tokens":5,"cycle":[{"day":1,"title":"Ром"},{"day":2,"title":"Золото"},
           {"day":3,"title":"Жетон"}]})";
}

struct Seen {
    std::mutex m;
    std::vector<Bytes> commands;  // every social command, in order
};

// Answers the state requests and records the commands of the three windows.
test::SeaServer::OnMessage Serve(Seen& seen) {
    return [&seen](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
        if (in.empty()) return;
        const auto send = [&](uint8_t op, const std::string& json) {
            peer.Send(PacketWriter(op).Str16(json).Take());
        };
        const uint8_t op = in[0];
        if (op != C2S_Captain && op != C2S_SpendSkill && op != C2S_Daily && op != C2S_Rating &&
            op != C2S_Social)
            return;
        {
            std::lock_guard lock(seen.m);
            seen.commands.push_back(in);
        }
        if (op == C2S_Captain) send(16, Captain(1));
        if (op == C2S_SpendSkill) send(16, Captain(0));
        if (op == C2S_Daily) send(36, Daily(in.size() == 2 && in[1] == DailyOp_State));
        if (op == C2S_Rating)
            send(
                25,
                R"({"players":{"kills":[{"id":5,"nick":"Морган","kills":40},{"id":42,"nick":"Кэп","kills":1}]}})");
        if (op == C2S_Social) send(34, R"({"unread":1,"friends":[{"id":5,"nick":"Морган","waiting":true}]})");
    };
}

struct Screen {
    const char* name;
    int w, h, dpi;
    bool touch;
};

class SocialWindowsE2E : public testing::TestWithParam<Screen> {};

TEST_P(SocialWindowsE2E, SpendAPointClaimTheDayAndBefriendACaptainOfTheRanking) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-social");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-social");
    const std::string script = dir / "social.txt";
    std::ofstream(script) << "await sea\n"
                          << "tap C\n"
                          << "await text \"Свободных очков: 1 — вложите их, они не копятся впрок\"\n"
                          << "shot " << (dir / "captain.png") << "\n"
                          << "button \"+1\"\n"
                          << "await text \"Свободных очков нет. Вложено 1\"\n"
                          << "tap C\n"
                          << "tap N\n"
                          << "await text \"Забрать\"\n"
                          << "shot " << (dir / "daily.png") << "\n"
                          << "button \"Забрать\"\n"
                          << "await text \"уже взято\"\n"
                          << "tap N\n"
                          << "tap P\n"
                          << "await text \"Морган\"\n"
                          << "shot " << (dir / "rating.png") << "\n"
                          << "button \"В друзья\"\n"
                          << "button \"Написать\"\n"
                          << "await text \"Морган (ждём ответа)\"\n"  // the mail tab with the friends
                          << "await text \"Люди · непрочитанных 1\"\n"
                          << "shot " << (dir / "mail.png") << "\n"
                          << "tap P\n"
                          << "quit\n";

    test::GameServer server;
    Seen seen;
    test::ClientRun run;
    {
        // In the training waters from the start: no banner of dangerous waters over the windows.
        test::SeaServer sea(server, {.id = 42, .x = 6000, .y = 6000}, {.onMessage = Serve(seen)});
        std::vector<std::string> args = {"--data-dir",     data,
                                         "--host",         server.Host(),
                                         "--ca-file",      server.CaFile(),
                                         "--size",         std::to_string(s.w) + "x" + std::to_string(s.h),
                                         "--dpi",          std::to_string(s.dpi),
                                         "--input-script", script};
        if (s.touch) args.push_back("--touch");
        run = test::RunWindowedClientOn(s.w, s.h, args);
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::lock_guard lock(seen.m);
    // The captain state comes after the welcome unasked as well: only the book's own come after it.
    std::vector<Bytes> after;
    bool book = false;
    for (const Bytes& b : seen.commands) {
        if (b == Bytes{C2S_SpendSkill, 7}) book = true;
        if (book) after.push_back(b);
    }
    const Bytes social0{C2S_Social, SocialOp_State, 0, 0, 0, 0, 0};
    const std::vector<Bytes> want = {
        {C2S_SpendSkill, 7},
        {C2S_Daily, DailyOp_State},
        {C2S_Daily, DailyOp_Claim},
        {C2S_Rating},
        social0,                                          // the people window's opening
        {C2S_Social, SocialOp_FriendAdd, 5, 0, 0, 0, 0},  // "В друзья" on Морган's row
        social0,                                          // "Написать": the mail asked for at once
    };
    EXPECT_EQ(after, want) << run.output;
    for (const char* name : {"captain", "daily", "rating", "mail"}) {
        const std::string shot = dir / (std::string(name) + ".png");
        const test::Image img = test::LoadPng(shot);
        EXPECT_EQ(img.w, s.w) << name;
        EXPECT_EQ(img.h, s.h) << name;
        if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
            std::filesystem::copy_file(
                shot, std::filesystem::path(keep) / (std::string("social-") + s.name + "-" + name + ".png"),
                std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SocialWindowsE2E,
                         testing::Values(Screen{"desktop", 1280, 800, 96, false},
                                         Screen{"phone", 720, 1280, 320, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
