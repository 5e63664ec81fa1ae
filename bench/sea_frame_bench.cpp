// A whole headless frame at sea: the real client loop (RunEngine, headless back end, the game scene
// with the world) welcomed without a server and handed a snapshot of 300 other ships every sixth
// frame. The clock is driven at 60 frames a second of game time and frames run back to back, so the
// process CPU time of a run is its work. The figure is the CPU time of a long run minus a short one,
// per frame: start-up and teardown cancel out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/game_scene.h"
#include "client/sea_client.h"
#include "net/wire.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {

constexpr int kShips = 300;
constexpr float kX = 9000, kY = 3000;

std::vector<uint8_t> Welcome() {
    PacketWriter w(1);
    w.U32(1).F32(kX).F32(kY).U16(0).U8(0).F32(25000).U8(0).U8(0).U16(100).U32(500).Str("Кэп");
    return w.Take();
}

std::vector<uint8_t> Snapshot() {
    PacketWriter w(2);
    w.U32(0).U32(0).U16(kShips + 1);
    for (int i = 0; i < kShips; ++i)
        w.U32(uint32_t(100 + i)).F32(kX).F32(kY).U16(0).U16(20).U16(100).U16(100).U8(uint8_t(i % 6)).U8(0);
    w.U32(1).F32(kX).F32(kY).U16(0).U16(0).U16(100).U16(100).U8(0).U8(0);
    return w.Take();
}

// Drives the clock and feeds the client: ships sailing in circles around the own one.
class SeaFeed : public plat::Behaviour {
  public:
    void Start() override {
        plat::GameObject* obj = plat::Scene::Active().Find("Клиент");
        client = obj ? obj->GetComponent<SeaClient>() : nullptr;
        if (!client) return;
        client->account.screen = Screen_::Playing;
        const auto welcome = Welcome();
        client->OnPacket(Packet(welcome));
        snapshot = Snapshot();
    }
    void Update() override {
        plat::Time::AdvanceManual(1.0 / 60);  // the next frame is 1/60 s later
        if (!client || frame++ % 6 != 0) return;
        const float t = float(frame) / 60;
        for (int i = 0; i < kShips; ++i) {
            const float a = t * 0.2f + float(i) * 0.021f, r = 150 + float(i % 30) * 40;
            const float xy[2] = {kX + r * std::cos(a), kY + r * std::sin(a)};
            std::memcpy(&snapshot[11 + 22 * size_t(i) + 4], xy, 8);
        }
        client->OnPacket(Packet(snapshot));
    }
    SeaClient* client = nullptr;
    std::vector<uint8_t> snapshot;
    int frame = 0;
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of one headless run of the given number of frames.
double Run(long frames, const std::string& dataDir) {
    plat::Options o;
    o.headless = true;
    o.nologin = true;
    o.dataDir = dataDir;
    o.frames = frames;
    plat::Time::SetManual(true);
    GameSceneSetup setup;
    const double start = ProcessCpuSeconds();
    plat::RunEngine(o, [&](plat::Scene& scene) {
        BuildGameScene(scene, o, setup);
        scene.CreateObject("море")->AddComponent<SeaFeed>();
    });
    const double cpu = ProcessCpuSeconds() - start;
    plat::Time::SetManual(false);
    return cpu;
}

void BM_SeaFrame300Ships(benchmark::State& state) {
    setenv("KORDAVEA_SECURE_STORE", "file", 1);
    const std::string dir = (std::filesystem::temp_directory_path() / "kordavea-sea-frame-bench").string();
    std::filesystem::create_directories(dir);
    plat::log::SetSink([](plat::log::Level, const std::string&) {});  // start-up lines, not figures
    constexpr long kShort = 60, kLong = 600;
    for (auto _ : state) {
        const double perFrame = (Run(kLong, dir) - Run(kShort, dir)) / double(kLong - kShort);
        state.SetIterationTime(perFrame);
    }
    plat::log::SetSink(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SeaFrame300Ships)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
