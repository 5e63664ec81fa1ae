// The maps: drawing the land of the committed world into the maps' texture (once per world build, in
// the first frame that shows a map), and working out every row of the world map's port list (each
// frame while the map is open).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "client/sea_client.h"
#include "platform/log.h"
#include "platform/resource_path.h"
#include "ui/world_map.h"
#include "world/world_builder.h"
#include "world/world_land.h"

namespace {

bool LoadCommittedWorld() {
    setenv("KORDAVEA_RESOURCES", KORDAVEA_BUILD_RESOURCES, 0);  // a folder given outside wins
    plat::log::SetSink([](plat::log::Level, const std::string&) {});
    const auto text = plat::Resources::LoadText("world");
    WorldBuilder::WorldData w;
    if (!text || !WorldBuilder::Read(*text, w)) return false;
    WorldBuilder::FillLand(w);
    WorldBuilder::FillPorts(w);
    return true;
}

void BM_IslandPixels(benchmark::State& state) {
    if (!LoadCommittedWorld()) {
        state.SkipWithError("no world file");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SeaClient::IslandPixels(n, 25000));
    state.counters["islands"] = static_cast<double>(WorldLand::Get().islands.size());
}
BENCHMARK(BM_IslandPixels)->Arg(512)->Arg(1024)->ArgNames({"texels"})->Unit(benchmark::kMillisecond);

void BM_PortListRows(benchmark::State& state) {
    if (!LoadCommittedWorld()) {
        state.SkipWithError("no world file");
        return;
    }
    SeaClient c;
    for (const WorldBuilder::PortRef& p : WorldBuilder::Ports) {
        MapPort m;
        m.id = p.id;
        m.owner = "Испания";
        m.surplus = std::vector<std::string>{"Ром", "Сахар"};
        m.deficit = std::vector<std::string>{"Сукно"};
        m.windowOpen = p.id % 3 == 0;
        m.taxPercent = 10;
        c.recv.mapPorts[p.id] = m;
        FortInfo f;
        f.id = p.id;
        f.hp = 50;
        f.maxHp = 100;
        c.recv.forts[p.id] = f;
    }
    const ScreenContext ctx = c.Screens();
    for (auto _ : state)
        for (const WorldBuilder::PortRef& p : WorldBuilder::Ports)
            benchmark::DoNotOptimize(WorldMapScreen::PortRow(ctx, p.id, p.name, p.x, p.y));
    state.counters["ports"] = static_cast<double>(WorldBuilder::Ports.size());
}
BENCHMARK(BM_PortListRows)->Unit(benchmark::kMicrosecond);

}  // namespace
