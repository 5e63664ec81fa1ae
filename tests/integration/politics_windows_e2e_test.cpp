// The brotherhood, diplomacy and sieges windows end to end under Xvfb, on a desktop and on a phone
// held upright: the real windowed client opens each with its key against a loopback server that
// answers their requests with full states, and the input script accepts an invitation, deposits into
// the treasury, expels a member, offers peace and declares a siege. The server sees each command's
// exact bytes, every window shows the state the server sent back, and a shot of each is taken.
// KORDAVEA_KEEP_SHOTS=DIR keeps the pictures.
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

// Lays out one command as the test expects it on the wire: op, sub-op, body length in two bytes
// with the low one first, then the text with no terminator. For {"amount":1000} the length bytes
// are 15 and 0. A body over 65535 bytes would get a truncated length.
Bytes Json(uint8_t op, uint8_t sub, std::string_view body) {
    Bytes b{op, sub, static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The gold of 1000 and the cost of 5000 are the figures in the script's first awaited text, so
// they change together. The invite is what the script accepts.
const char* kOutside = R"({"inBrotherhood":false,"gold":1000,"cost":5000,
  "invite":{"bhId":3,"from":"Морган","name":"Вольные"}})";

// Only the treasury and the gold vary; the rest is fixed. Id 42 is the player's own ship id in the
// test, and id 9 is the member the expected kick names. Two members and maxMembers 30 give the
// awaited "Состав: 2 из 30".
std::string Member(int treasury, int gold) {
    return R"({"inBrotherhood":true,"gold":)" + std::to_string(gold) +
           R"(,"cost":5000,"id":3,"name":"Вольные",
  "tag":"ВЛ","treasury":)" +
           std::to_string(treasury) +
           R"(,"myRank":2,"maxMembers":30,"founder":"Морган",
  "members":[{"id":42,"nick":"Кэп","rank":2,"rankName":"глава"},{"id":9,"nick":"Бонс","rank":0,"rankName":"матрос"}]})";
}

// The script awaits one line for each pair of nations: 80 with the war flag reads as war, 41
// without it as an alliance. The brotherhood's id 12 must match the one in the expected peace
// offer.
const char* kDiplomacy = R"({"canAct":true,
  "nations":[{"a":"Англия","b":"Испания","value":80,"war":true},{"a":"Англия","b":"Франция","value":41}],
  "brotherhoods":[{"id":12,"name":"Корсары","tag":"КР","stance":1,"stanceName":"война"}]})";

// The garrison and its 300 points are awaited as text, and port id 2 comes back as portId in the
// expected declaration.
const char* kSieges = R"({"cost":3000,"treasury":5000,"myBh":3,"myRank":2,"minRank":1,"myPorts":0,"upkeep":0,
  "ports":[{"id":2,"name":"Кингстон","owner":"Англия","level":1,"garrison":["Фрегат"],"garrisonHp":300}]})";

// Shared by the server's handler, which appends, and the test body, which compares at the end. The
// handler holds it by reference, so it has to outlive the server.
struct Seen {
    std::mutex m;
    std::vector<Bytes> commands;  // every brotherhood, diplomacy and siege command, in order
};

// Answers the three windows' requests as the game server does and records their commands.
test::SeaServer::OnMessage Serve(Seen& seen) {
    return [&seen](const std::vector<uint8_t>& in, test::GamePeer& peer, const test::ServerShip&) {
        // Both the op and the sub-op are read below, so anything shorter than two bytes is dropped
        // first.
        if (in.size() < 2) return;
        const auto send = [&](uint8_t op, const std::string& json) {
            peer.Send(PacketWriter(op).Str16(json).Take());
        };
        const uint8_t op = in[0], sub = in[1];
        // Other traffic from the client is left out of the record, or the exact comparison at the
        // end would fail on it.
        if (op != C2S_Brotherhood && op != C2S_Diplomacy && op != C2S_Siege) return;
        bool member = false, deposited = false;
        {
            // The state is worked out from the record instead of being kept apart. The current
            // command is pushed before the scan, so its own answer already reflects it: accepting
            // gives Member(1000, 1000), and depositing then gives Member(2000, 0). The lock is
            // released before anything is sent.
            std::lock_guard lock(seen.m);
            seen.commands.push_back(in);
            for (const Bytes& b : seen.commands) {
                member = member || (b[0] == C2S_Brotherhood && b[1] == BhOp_Accept);
                deposited = deposited || (b[0] == C2S_Brotherhood && b[1] == BhOp_Deposit);
            }
        }
        // A kick is recorded but gets no answer; every other brotherhood command gets the full
        // state.
        if (op == C2S_Brotherhood && sub != BhOp_Kick)
            send(14, member ? Member(deposited ? 2000 : 1000, deposited ? 0 : 1000) : kOutside);
        if (op == C2S_Diplomacy) send(31, kDiplomacy);
        if (op == C2S_Siege) send(20, kSieges);
    };
}

// The name becomes part of the test's name and of the kept pictures' file names, so it must be
// unique and hold only characters gtest accepts there.
struct Screen {
    const char* name;
    int w, h, dpi;
    bool touch;
};

class PoliticsWindowsE2E : public testing::TestWithParam<Screen> {};

TEST_P(PoliticsWindowsE2E, JoinABrotherhoodRunItOfferPeaceAndDeclareASiege) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run missing: run scripts/setup";
    const Screen& s = GetParam();
    test::TempDir dir("kordavea-politics");
    const std::string data = dir / "data";
    std::filesystem::create_directories(data);
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    plat::SecureStore::Open(data);
    // The token is stored under the same directory the client is given as --data-dir.
    plat::SecureStore::Set(SeaClient::PrefToken, "tok-politics");
    const std::string script = dir / "politics.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the client starts. The awaited texts hold the script until an answer is drawn, and
    // the order of the steps fixes the order of the expected commands.
    std::ofstream(script) << "await sea\n"
                          << "tap B\n"
                          << "await text \"Основать своё братство — 5000 золота (у вас 1000)\"\n"
                          << "shot " << (dir / "outside.png") << "\n"
                          << "button \"Принять\"\n"
                          << "await text \"[ВЛ] Вольные\"\n"
                          << "button \"Внести\"\n"
                          << "await text \"Казна: 2000      Своё золото: 0\"\n"
                          << "shot " << (dir / "main.png") << "\n"
                          << "button \"Состав\"\n"
                          << "await text \"Состав: 2 из 30\"\n"
                          << "shot " << (dir / "crew.png") << "\n"
                          << "button \"Исключить\" 2\n"
                          << "tap B\n"
                          << "tap L\n"
                          << "await text \"    Англия ⚔ война Испания      80\"\n"
                          << "await text \"    Англия 🍻 союз Франция      41\"\n"
                          << "shot " << (dir / "diplomacy.png") << "\n"
                          << "button \"Предложить мир\"\n"
                          << "tap L\n"
                          << "tap O\n"
                          << "await text \"    гарнизон: Фрегат (300 прочности)\"\n"
                          << "shot " << (dir / "sieges.png") << "\n"
                          << "button \"Объявить осаду\"\n"
                          << "tap O\n"
                          << "quit\n";

    test::GameServer server;
    // Declared before the server's block, so the record and the run's result outlive the server,
    // which is gone by the time they are checked.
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
    // One state request is expected per window, although the script taps each key twice. The
    // deposit is the whole 1000 gold, which is why the treasury goes from 1000 to 2000 and the
    // purse to 0. Diplomacy commands carry two plain bytes in place of JSON: zeros for the state,
    // 12 for the brotherhood offered peace.
    const std::vector<Bytes> want = {
        Json(C2S_Brotherhood, BhOp_State, "{}"),
        Json(C2S_Brotherhood, BhOp_Accept, "{}"),
        Json(C2S_Brotherhood, BhOp_Deposit, R"({"amount":1000})"),
        Json(C2S_Brotherhood, BhOp_Kick, R"({"id":9})"),
        {C2S_Diplomacy, DiploOp_State, 0, 0},
        {C2S_Diplomacy, DiploOp_OfferPeace, 12, 0},
        Json(C2S_Siege, SiegeOp_State, "{}"),
        Json(C2S_Siege, SiegeOp_Declare, R"({"portId":2})"),
    };
    // Whole vectors are compared, so a missing, extra or reordered command fails as surely as a
    // wrong byte.
    EXPECT_EQ(seen.commands, want) << run.output;
    // These names must match the script's shot lines. Only the size of each picture is checked
    // here; what the windows say was already awaited by the script.
    for (const char* name : {"outside", "main", "crew", "diplomacy", "sieges"}) {
        const std::string shot = dir / (std::string(name) + ".png");
        const test::Image img = test::LoadPng(shot);
        EXPECT_EQ(img.w, s.w) << name;
        EXPECT_EQ(img.h, s.h) << name;
        // The directory must already exist, since copy_file does not create it and throws. The
        // screen's name keeps the two runs apart, as in politics-phone-main.png, and a repeated
        // run overwrites its pictures.
        if (const char* keep = std::getenv("KORDAVEA_KEEP_SHOTS"))
            std::filesystem::copy_file(
                shot, std::filesystem::path(keep) / (std::string("politics-") + s.name + "-" + name + ".png"),
                std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PoliticsWindowsE2E,
                         testing::Values(Screen{"desktop", 1280, 800, 96, false},
                                         Screen{"phone", 720, 1280, 320, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
