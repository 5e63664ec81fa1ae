// Heap allocations of steady-state frames. This program replaces malloc and its kin with counting
// forwarders to glibc, so every allocation of the main thread is seen: operator new, Dear ImGui,
// fmt, spdlog and C libraries alike. The client runs headless for a warm-up, then a stretch of
// frames is counted with the call stack of each allocation kept for the report.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_gen.h"
#include "audio/sea_sound.h"
#include "client/game_scene.h"
#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "support/sample_packets.h"
#include "support/sea_peer.h"
#include "support/temp_dir.h"
#include "ui/net_panel.h"
#include "ui/social/people.h"
#include "world/harbour_fixture.h"
#include "world/world_builder.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr int kStackDepth = 32;
constexpr int kKeptStacks = 4096;  // more than a failing run needs to show where they come from

struct Stack {
    void* frames[kStackDepth];
    int depth;
};

// Counting is switched on for the main thread only, by the probe below.
thread_local bool t_counting = false;
thread_local bool t_inHook = false;
std::atomic<long> g_count{0};
Stack g_stacks[kKeptStacks];
std::atomic<int> g_kept{0};

void Note() {
    if (!t_counting || t_inHook) return;
    t_inHook = true;
    g_count.fetch_add(1, std::memory_order_relaxed);
    const int k = g_kept.load(std::memory_order_relaxed);
    if (k < kKeptStacks) {
        g_stacks[k].depth = backtrace(g_stacks[k].frames, kStackDepth);
        g_kept.store(k + 1, std::memory_order_relaxed);
    }
    t_inHook = false;
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    Note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    Note();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    Note();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

namespace {

// The function's qualified name from a demangled signature: return type and arguments dropped.
std::string QualifiedName(const std::string& sig) {
    if (sig.rfind("operator new", 0) == 0) return sig;
    int depth = 0;
    size_t nameStart = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        const char c = sig[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (depth == 0 && c == ' ') nameStart = i + 1;
        if (depth == 0 && c == '(') return sig.substr(nameStart, i - nameStart);
    }
    return sig.substr(nameStart);
}

std::string FrameName(void* pc) {
    Dl_info info{};
    if (!dladdr(pc, &info) || !info.dli_sname) return "?";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(info.dli_sname);
}

bool Plumbing(const std::string& name) {
    for (const char* p : {"malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign",
                          "operator new", "std::", "__gnu_cxx::"})
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

struct Count {
    long total = 0;      // every allocation of the counted frames
    std::string report;  // the stacks of the first few
};

// The owner of an allocation is the first named frame that is not allocator or library plumbing.
// Frames without a name (internal linkage: anonymous namespaces, lambdas) are passed over, so the
// owner is the nearest named caller.
Count Collect() {
    constexpr int kReported = 8;
    Count c;
    c.total = g_count.load();
    int reported = 0;
    for (int k = 0; k < g_kept.load(); ++k) {
        const Stack& s = g_stacks[k];
        std::string owner, trace;
        for (int f = 1; f < s.depth; ++f) {
            const std::string name = FrameName(s.frames[f]);
            if (f < 14) trace += "\n    " + name;
            if (owner.empty() && name != "?" && !Plumbing(QualifiedName(name))) owner = QualifiedName(name);
        }
        if (reported++ < kReported) {
            c.report += "\n  allocation in " + (owner.empty() ? std::string("?") : owner) + ":" + trace;
        }
    }
    // Allocations beyond the kept stacks cannot be told apart: they count against the frames.
    return c;
}

void StartCounting() {
    g_count = 0;
    g_kept = 0;
    t_counting = true;
}

void StopCounting() {
    t_counting = false;
}

// Counts from its Update in frame kWarmUp to its Update kCounted frames later: whole frames, from
// events through render and pacing.
class Probe : public plat::Behaviour {
  public:
    static constexpr int kCounted = 60;
    // Volleys warm up longer: the pool grows until the longest-lived smoke of the earliest volleys
    // has gone back to it, a few seconds in.
    static constexpr int kQuickWarmUp = 90, kVolleyWarmUp = 420;
    static inline int kWarmUp = kQuickWarmUp;
    void Update() override {
        ++frame;
        if (frame == kWarmUp) StartCounting();
        if (frame == kWarmUp + kCounted) {
            StopCounting();
            done = true;
        }
    }
    int frame = 0;
    static inline bool done = false;
};

// At sea without a server: welcomes the client, then hands it a snapshot of 300 other ships sailing
// in circles every sixth frame (ten a second), written in place into one buffer.
class SeaFeed : public plat::Behaviour {
  public:
    static constexpr int kShips = 300;
    void Start() override {
        plat::GameObject* obj = plat::Scene::Active().Find("Клиент");
        client = obj ? obj->GetComponent<SeaClient>() : nullptr;
        if (!client) return;
        client->account.screen = Screen_::Playing;
        const auto welcome = test::WelcomeAt(1, 9000, 3000);
        client->OnPacket(Packet(welcome));
        client->deck.At(plat::Key::F1).open = withSettings;
        if (withTutorial) client->tutorial.Restart();
        if (dockAt >= 0) {
            const auto docked = PacketWriter(13).I16(static_cast<int16_t>(dockAt)).Take();
            client->OnPacket(Packet(docked));
            // The pointer rests on the market's door: picked, named and lit every frame.
            for (const WorldBuilder::Door& d : WorldBuilder::Doors)
                if (d.portId == dockAt && d.tab == 0 && plat::Camera::main()) {
                    const auto* box = d.tr->GetComponent<plat::BoxCollider>();
                    plat::Input::State().mousePosition = glm::vec2(plat::Camera::main()->WorldToScreenPoint(
                        d.tr->transform.TransformPoint(box->center)));
                }
            if (withAuction) OpenAuction();
        }
        if (withTabs) OpenTabs();
        if (withSocial) FeedSocial();
        std::vector<test::SeaShip> ships;
        for (int i = 0; i < kShips; ++i)
            ships.push_back({uint32_t(100 + i), 9000, 3000, 0, 20, uint8_t(i % 6), 0});
        ships.push_back({1, 9000, 3000, 0, 0, 0, 0});
        snapshot = test::SnapshotOf(0, ships);
        if (withVolleys) {
            PacketWriter v(3);
            v.U32(1).U32(100).F32(9040).F32(3000).Angle(0.3f).I8(1).U8(0).U8(20).U8(1).U32(1);
            volley = v.Take();
            PacketWriter h(4);
            h.U8(2);
            for (uint8_t ball : {3, 11}) h.U32(0).U8(ball).U32(1).F32(9000).F32(3000).U16(25);
            hits = h.Take();
        }
    }
    // The port window at the auction, its floor hundreds of lots long (scrolled down once it is laid out).
    void OpenAuction() {
        const auto ps = test::JsonPacket(
            11, R"({"port":{"id":1,"name":"Порт"},"gold":900,"goods":[{"id":2,"name":"Ром"}]})");
        client->OnPacket(Packet(ps));
        std::string lots;
        for (int i = 0; i < 300; ++i)
            lots += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"title":"Лот №)" +
                    std::to_string(i) + R"(","detail":"подробно","price":)" + std::to_string(i * 7) +
                    R"(,"side":)" + std::to_string(i % 2) + R"(,"seller":"Кэп"})";
        const auto auction =
            test::JsonPacket(32, R"({"port":"Порт","gold":900,"hasStore":true,"lots":[)" + lots + "]}");
        client->OnPacket(Packet(auction));
        client->OpenTab(8);
    }

    // The port tabs with long lists: a port state and a warehouse of hundreds of rows each, and the
    // tabs that show them taken in turn, every fifth frame another (warm-up and count see them all),
    // at the top and scrolled down.
    void OpenTabs() {
        // One port state is at most 64 KiB of JSON: 200 ships here, 200 elsewhere, 150 hulls and 150
        // cannons; the warehouse holds 300 goods.
        std::string fleet, fleetAll, build, cannons, goods;
        for (int i = 0; i < 300; ++i) {
            const std::string n = std::to_string(i), sep = i ? "," : "";
            if (i < 200) {
                fleet +=
                    sep + R"({"id":)" + n + R"(,"name":"К )" + n + R"(","here":true,"crew":3,"crewMax":9})";
                fleetAll += sep + R"({"id":)" + n + R"(,"name":"К )" + n + R"(","portName":"Нассау"})";
            }
            if (i < 150) {
                build += sep + R"({"cls":)" + n + R"(,"name":"Корпус )" + n +
                         R"(","gold":90,"minutes":5,"parts":[{"name":"Доски","need":5,"have":9}]})";
                cannons += sep + R"({"type":)" + n + R"(,"name":"Пушка )" + n +
                           R"(","reload":2.5,"allowed":true,"inShop":true,"rearm":40})";
            }
            goods += sep + R"({"id":)" + n + R"(,"name":"Товар )" + n + R"(","stored":5,"held":2})";
        }
        const std::string state =
            R"({"port":{"id":1,"name":"Лебяжья Гавань"},"gold":500,"goods":[{"id":1,"name":"Ром"}],
            "ammo":[{"type":0,"name":"Ядра","price":2,"held":3,"note":"обычные"}],"hasStore":true,"bank":7,
            "repair":{"hp":3,"cost":9},"capitalRepair":{"gold":5,"parts":[{"name":"Доски","need":1,"have":2}]},
            "orders":[{"id":1,"name":"Бриг","leftMs":90000}],"fleetAll":[)" +
            fleetAll + "],\"fleet\":[" + fleet + "],\"build\":[" + build + "],\"cannons\":[" + cannons +
            R"(],"craft":[{"index":1,"out":"Доски","count":2,"can":3,"from":[{"name":"Лес","need":1,"have":5}]}],
            "cast":{"guns":[{"cannon":1,"name":"Пушка","can":1}],"ammo":[{"ammo":1,"name":"Ядра","batch":9}]}})";
        client->OnPacket(Packet(PacketWriter(11).Str16(state).Take()));
        client->OnPacket(Packet(PacketWriter(27)
                                    .Str16(R"({"exists":true,"level":1,"cap":900,"goods":[)" + goods +
                                           R"(],"onShip":{"type":1,"name":"Пушка","guns":2,"slots":4}})")
                                    .Take()));
    }
    // The career and social windows with long lists: a ranking of 300 captains and a conversation of
    // 300 letters, the windows taken in turn, every tenth frame another.
    void FeedSocial() {
        std::string players, letters;
        for (int i = 0; i < 300; ++i) {
            const std::string n = std::to_string(i), sep = i ? "," : "";
            players += sep + R"({"id":)" + std::to_string(i + 10) + R"(,"nick":"Кэп )" + n + R"(","kills":)" +
                       n + "}";
            letters += sep + R"({"id":)" + n + R"(,"mine":)" + (i % 2 ? "true" : "false") +
                       R"(,"text":"Письмо )" + n +
                       (i % 7 ? "" : " и ещё много слов, чтобы строка перенеслась на вторую строку окна") +
                       "\"}";
        }
        client->OnPacket(Packet(test::JsonPacket(16, R"({"nick":"Дрейк","level":3,"maxLevel":30,"xpRatio":0.4,
            "skillPoints":1,"skills":[{"id":1,"name":"Меткость","rank":1,"maxRank":5,"bonus":5}],"renameCost":500})")));
        client->OnPacket(Packet(test::JsonPacket(25, R"({"players":{"kills":[)" + players + "]}}")));
        client->OnPacket(Packet(test::JsonPacket(
            34, R"({"unread":2,"dialogs":[{"id":5,"nick":"Морган","preview":"…","messages":[)" + letters +
                    "]}]}")));
        client->OnPacket(Packet(test::JsonPacket(36, R"({"can":true,"day":2,"cycle":[{"day":1,"title":"Ром"},
            {"day":2,"title":"Золото"},{"day":3,"title":"Жетон"}]})")));
        auto& people = static_cast<PeopleScreen&>(client->deck.At(plat::Key::P));
        people.talkWith = 5;
    }
    void NextWindow() {
        socialDrawn += plat::gui::TextDrawn("Кэп 150") || plat::gui::TextDrawn("Письмо 1") ||
                       plat::gui::TextDrawn("Меткость") || plat::gui::TextDrawn("Золото");
        if (frame % 10 != 0) return;
        const int turn = (frame / 10) % 4;
        auto& people = static_cast<PeopleScreen&>(client->deck.At(plat::Key::P));
        client->deck.At(plat::Key::C).open = turn == 0;
        client->deck.At(plat::Key::P).open = turn == 1 || turn == 2;
        client->deck.At(plat::Key::N).open = turn == 3;
        people.peopleTab = turn == 2 ? PeopleScreen::MailTab : 0;
        people.peopleScroll = {0, turn == 2 ? 6000.0f : 3000.0f};
    }
    void NextTab() {
        static constexpr int kTabs[] = {1, 2, 3, 4, 5, 6, 11};
        constexpr int kTabFrames = 5;
        if (frame % kTabFrames != 0) return;
        const int visit = frame / kTabFrames, count = static_cast<int>(std::size(kTabs));
        const int tab = kTabs[visit % count];
        client->portDeck.portTab = tab;
        // Each tab at the top, then on the next round scrolled into the middle of its long lists,
        // where rows come and go: the warm-up sees every tab both ways.
        client->portDeck.Tab(tab).scroll = {0, (visit / count) % 2 ? 2500.0f : 0.0f};
        tabsDrawn += plat::gui::TextDrawn(" · Лебяжья Гавань") ? 1 : 0;
    }

    // With volleys: every quarter second a broadside of 20 balls beside the own ship, and two of the
    // previous one's balls strike its hull, so balls fly, fall and stop and puffs live all the time.
    void Volleys() {
        if (frame % 15 != 0) return;
        const uint32_t id = ++volleyId, seed = id * 2654435761u, prev = id - 1;
        std::memcpy(&volley[1], &id, 4);
        std::memcpy(&volley[23], &seed, 4);
        client->OnPacket(Packet(volley));
        std::memcpy(&hits[2], &prev, 4);
        std::memcpy(&hits[2 + 19], &prev, 4);
        client->OnPacket(Packet(hits));
        puffs = std::max(puffs, client->combat.puffs.size());
    }
    void Update() override {
        if (client && withVolleys) Volleys();
        if (client && withTabs) NextTab();
        if (client && withSocial) NextWindow();
        if (!client || frame++ % 6 != 0) return;
        const float t = float(frame) / 60;
        for (int i = 0; i < kShips; ++i) {
            const float a = t * 0.2f + float(i) * 0.021f, r = 150 + float(i % 30) * 40;
            const float xy[2] = {9000 + r * std::cos(a), 3000 + r * std::sin(a)};
            std::memcpy(&snapshot[11 + 22 * size_t(i) + 4], xy, 8);
        }
        client->OnPacket(Packet(snapshot));
        views = client->shipsState.ships.size();
        minimap = !client->frame.hud.minimap.Empty() && client->maps.islands != nullptr;
        inTown = client->dock.townView;
        settingsDrawn = plat::gui::TextDrawn("Громкость: 70%");
        tutorialDrawn = plat::gui::TextDrawn("Пропустить");
        hover = client->dock.hoverDoor;
        if (withAuction && frame == 13) client->portDeck.Tab(8).scroll = {0, 4000};
        auctionDrawn = plat::gui::TextDrawn("подробно") && !plat::gui::TextDrawn("Лот №0");  // scrolled down
    }
    static inline size_t views = 0;      // ship views after the last snapshot
    static inline bool minimap = false;  // the minimap is laid out and has drawn its land
    static inline bool withVolleys = false;
    static inline bool withTabs = false;      // the port window open at its tabs in turn
    static inline int tabsDrawn = 0;          // passes seen drawing a tab of the port window
    static inline bool withSettings = false;  // the settings window open over the sea
    static inline bool settingsDrawn = false;
    static inline bool withTutorial = false;  // the tutorial's card on the HUD
    static inline bool tutorialDrawn = false;
    static inline size_t puffs = 0;  // the most puffs seen alive
    static inline int dockAt = -1;   // ≥ 0: moored there after the welcome, in the town view
    static inline bool inTown = false;
    static inline bool withSocial = false;   // the career and social windows open in turn
    static inline int socialDrawn = 0;       // passes seen drawing one of them
    static inline bool withAuction = false;  // in the town with the auction's tab open
    static inline bool auctionDrawn = false;
    static inline std::string hover;
    SeaClient* client = nullptr;
    std::vector<uint8_t> snapshot, volley, hits;
    uint32_t volleyId = 0;
    int frame = 0;
};

class FrameAllocations : public ::testing::TestWithParam<std::vector<std::string>> {
  protected:
    void SetUp() override {
        setenv("KORDAVEA_SECURE_STORE", "file", 1);
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder now, not inside the first counted allocation
        Probe::done = false;
        SeaFeed::withVolleys = false;
        SeaFeed::withSettings = false;
        SeaFeed::withTutorial = false;
        SeaFeed::withTabs = false;
        SeaFeed::tabsDrawn = 0;
        SeaFeed::puffs = 0;
        SeaFeed::withAuction = false;
        SeaFeed::withSocial = false;
        SeaFeed::socialDrawn = 0;
        NetPanel::Shown = false;  // the script view opens it; the views after it start without
    }
    void TearDown() override {
        StopCounting();
        unsetenv("KORDAVEA_FRAME_CLOCK");
        plat::App::SetOptions(plat::Options{});
    }
    test::TempDir tmp{"kordavea-alloc"};
};

TEST_P(FrameAllocations, SteadyHeadlessFramesAllocateNothing) {
    const bool volleys = !GetParam().empty() && GetParam()[0] == "{volleys}";
    Probe::kWarmUp = volleys ? Probe::kVolleyWarmUp : Probe::kQuickWarmUp;
    // Volleys come every so many frames and puffs live for game seconds: on the real clock a run of
    // fast frames after slow ones keeps more puffs alive than the warm-up ever did, and the sphere
    // pool grows inside the counted frames. Frames of one fixed length make the load the same in both.
    if (volleys) setenv("KORDAVEA_FRAME_CLOCK", "0.0166667", 1);
    std::vector<std::string> argv = {"kordavea",
                                     "--headless",
                                     "-nologin",
                                     "--data-dir",
                                     tmp.str(),
                                     "--frames",
                                     std::to_string(Probe::kWarmUp + Probe::kCounted + 1)};
    bool atSea = false;
    SeaFeed::dockAt = -1;
    std::unique_ptr<test::HarbourModels> models;
    for (std::string a : GetParam()) {
        if (a == "{sea}" || a == "{volleys}" || a == "{settings}" || a == "{tutorial}" || a == "{social}") {
            atSea = true;
            SeaFeed::withSocial = a == "{social}";
            SeaFeed::withVolleys = a == "{volleys}";
            SeaFeed::withSettings = a == "{settings}";
            SeaFeed::withTutorial = a == "{tutorial}";
            continue;
        }
        if (a == "{town}" || a == "{auction}" || a == "{tabs}") {
            atSea = true;
            SeaFeed::dockAt = 1;
            SeaFeed::withAuction = a == "{auction}";
            SeaFeed::withTabs = a == "{tabs}";
            models = std::make_unique<test::HarbourModels>(std::vector<std::string>{}, 8.0f);
            continue;
        }
        // A running input script that has opened the network panel: the script's steady frames and
        // the panel's must not allocate either.
        if (a == "{script}") {
            a = tmp / "script.txt";
            std::FILE* f = std::fopen(a.c_str(), "w");
            ASSERT_TRUE(f);
            std::fputs("tap F2\nwait 60\n", f);
            std::fclose(f);
        }
        argv.push_back(a);
    }
    std::string error;
    const auto options = plat::ParseCommandLine(argv, error);
    ASSERT_TRUE(options) << error;
    GameSceneSetup setup;
    const int code = plat::RunEngine(*options, [&](plat::Scene& scene) {
        BuildGameScene(scene, *options, setup);
        scene.CreateObject("probe")->AddComponent<Probe>();
        if (atSea) scene.CreateObject("море")->AddComponent<SeaFeed>();
    });
    StopCounting();
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(Probe::done) << "the counted frames never ran";
    if (atSea) {
        EXPECT_EQ(SeaFeed::views, size_t(SeaFeed::kShips)) << "the snapshots made no views";
        if (SeaFeed::dockAt < 0) {
            EXPECT_TRUE(SeaFeed::minimap) << "the minimap was not drawn";
        }
        if (SeaFeed::withTabs) {
            EXPECT_GT(SeaFeed::tabsDrawn, 10) << "the port window's tabs were not drawn";
        }
    }
    if (SeaFeed::withSocial) {
        EXPECT_GT(SeaFeed::socialDrawn, 10) << "the social windows were not drawn";
    }
    if (SeaFeed::withVolleys) {
        EXPECT_GT(SeaFeed::puffs, 100u) << "the volleys made few puffs";
    }
    if (SeaFeed::withTutorial) {
        EXPECT_TRUE(SeaFeed::tutorialDrawn) << "the tutorial's card was not drawn";
    }
    if (SeaFeed::withSettings) {
        EXPECT_TRUE(SeaFeed::settingsDrawn) << "the settings window was not drawn";
    }
    if (SeaFeed::dockAt >= 0) {
        EXPECT_TRUE(SeaFeed::inTown) << "the town view never opened";
        if (!SeaFeed::withAuction && !SeaFeed::withTabs) {
            EXPECT_EQ(SeaFeed::hover, "Рынок") << "the pointer is over the market's door";
        }
    }
    if (SeaFeed::withAuction) {
        EXPECT_TRUE(SeaFeed::auctionDrawn) << "the auction's floor was not drawn";
    }

    const Count c = Collect();
    EXPECT_EQ(c.total, 0) << "per frame: " << double(c.total) / Probe::kCounted << c.report;
}

struct View {
    const char* name;
    std::vector<std::string> args;
};
const View kViews[] = {
    {"Login", {}},  // the login window over the sea
    {"Preview", {"--preview-world", "6000,4700"}},
    {"ScriptAndNetPanel", {"--input-script", "{script}"}},
    {"AtSeaWith300Ships", {"{sea}"}},
    {"AtSeaWithVolleysAndPuffs", {"{volleys}"}},
    {"InTheTownView", {"{town}"}},
    {"AtTheAuctionWith300Lots", {"{auction}"}},
    {"InThePortTabsWithLongLists", {"{tabs}"}},
    {"AtSeaWithTheSettingsOpen", {"{settings}"}},
    {"AtSeaWithTheTutorialCard", {"{tutorial}"}},
    {"AtSeaWithTheSocialWindowsInTurn", {"{social}"}},
};
std::string ViewName(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
    return kViews[info.index].name;
}
std::vector<std::vector<std::string>> ViewArgs() {
    std::vector<std::vector<std::string>> all;
    for (const View& v : kViews) all.push_back(v.args);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Views, FrameAllocations, ::testing::ValuesIn(ViewArgs()), ViewName);

// The mixer as the audio callback runs it: the music stream's reader, a full set of overlapping
// one-shots resampled from 44100 Hz, volume glides and one-shots ending and being replaced.
TEST(AudioMixer, MixingTheMusicAndEffectsAllocatesNothing) {
    plat::Audio::Shutdown();
    plat::Audio::SetHeadless(true);
    {
        auto gen = std::make_shared<MusicGen>();
        auto music = plat::AudioClip::CreateStream(
            "sea-music", 441000, 1, MusicGen::Rate, [gen](float* out, int frames) {
                SeaClient::OnMusicRead(gen.get(), {out, size_t(frames)});
            });
        plat::AudioSource musicSource, fx;
        musicSource.SetVolume(0.3f);
        musicSource.Play(music);
        const AudioClipPtr clips[] = {SeaSound::Cannon(), SeaSound::Hit(), SeaSound::Splash(),
                                      SeaSound::Bell()};
        for (int i = 0; i < plat::Audio::kMaxOneShots; ++i) fx.PlayOneShot(clips[i % 4], 0.05f);
        std::vector<float> out(2 * 1024);
        plat::Audio::MixForTest(out.data(), 1024);  // warm: the first reads
        void* warm[4];
        backtrace(warm, 4);
        StartCounting();
        for (int block = 0; block < 200; ++block) {  // 4.3 s at 48000
            musicSource.SetVolume(block % 2 ? 0.3f : 0.2f);
            plat::Audio::MixForTest(out.data(), 1024);
        }
        StopCounting();
        EXPECT_GT(gen->Position(), 4 * MusicGen::Rate);
        EXPECT_TRUE(musicSource.isPlaying());
    }
    plat::Audio::Shutdown();
    const Count c = Collect();
    EXPECT_EQ(c.total, 0) << c.report;
}

// The counter itself: what the probe's window would see.
TEST(AllocationCounter, SeesEveryKindOfAllocationAndNamesItsOwner) {
    void* warm[4];
    backtrace(warm, 4);
    StartCounting();
    // Kept in volatile pointers, so the optimiser cannot drop the allocations.
    std::vector<int>* volatile v = new std::vector<int>(100);  // operator new twice
    void* volatile p = std::malloc(64);
    StopCounting();
    std::free(p);
    delete v;
    const Count c = Collect();
    EXPECT_EQ(c.total, 3);
    EXPECT_NE(c.report.find("allocation in"), std::string::npos);
}

}  // namespace
