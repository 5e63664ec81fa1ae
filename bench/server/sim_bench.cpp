// The server's combat and computer captains, one fixed step at a time, on a sea of thirty
// harbour islands: the captains think, every ship moves, combat runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/table_rows.h"
#include "server/sim/bots.h"
#include "server/sim/combat.h"
#include "ships/motion.h"
#include "world/land.h"

namespace {

// Clears land and fills it with a 6 by 5 grid of islands, with ids 1 to 30 running up each column
// in turn. Centres go from (2500, 2500) to (22500, 22500). The returned ports carry the same ids
// and positions as the islands.
std::vector<server::BotPort> Islands(Land& land) {
    land = {};
    std::vector<server::BotPort> ports;
    int id = 1;
    for (int gx = 0; gx < 6; ++gx)
        for (int gy = 0; gy < 5; ++gy) {
            Land::Island is;
            is.portId = id;
            is.cx = 2500 + gx * 4000.0f;
            is.cy = 2500 + gy * 5000.0f;
            is.radius = 900;
            // Circles are in world coordinates and must stay within radius: the second reaches
            // furthest, about 361 + 500 = 861 of 900.
            is.blobs = {
                {is.cx, is.cy, 700}, {is.cx + 300, is.cy + 200, 500}, {is.cx - 250, is.cy - 300, 450}};
            // The angle grows with the id, so the bays face different ways; the port lies 250 from
            // the centre along it.
            is.bayAngle = 0.7f * static_cast<float>(id);
            is.bayHalfWidth = 0.25f;
            is.portX = is.cx + 250 * std::cos(is.bayAngle);
            is.portY = is.cy + 250 * std::sin(is.bayAngle);
            land.islands.push_back(is);
            ports.push_back({id, is.portX, is.portY, id % 8});
            ++id;
        }
    return ports;
}

// The values are matched by position, so their order must follow the fields of MotionClass.
MotionClass ClassOf(int cls) {
    const TableRows::Ship& r = TableRows::ShipOf(cls);
    return {r.maxSpeed, r.accel, r.decel, r.maxTurnRate, r.radius};
}

// state.range(0) computer ships, state.range(1) players sailing about and firing when ready.
void BM_ServerSeaStep(benchmark::State& state) {
    Land land;
    const auto ports = Islands(land);
    std::vector<server::SimShip> ships;
    server::Bots bots(static_cast<int>(state.range(0)), 3, land);
    bots.Spawn(ships, ports);
    for (int i = 0; i < state.range(1); ++i) {
        server::SimShip s;
        s.id = static_cast<uint32_t>(i + 1);
        s.cls = i % 6;
        // Scatters the players the same way in every run: i = 14 gives x = 600 + 24262 % 23000 =
        // 1862.
        s.x = 600 + static_cast<float>((i * 1733) % 23000);
        s.y = 600 + static_cast<float>((i * 2909) % 23000);
        if (land.IsLand(s.x, s.y, 40)) s.x += 1500;
        s.maxHp = s.hp = server::Combat::ClassHp(s.cls);
        s.gunsPort = s.gunsStarboard = TableRows::ShipOf(s.cls).gunsPerSide;
        s.throttle = 0.7f;
        // Rudders of -0.2, 0 and 0.2 in turn, set once and not changed by the loops below.
        s.rudder = (i % 3 - 1) * 0.2f;
        s.fire = i % 4 == 0;
        ships.push_back(s);
    }
    server::Combat combat(9);
    server::CombatOut out;
    MotionWorld world;
    world.land = &land;
    // At this step the 500 warm-up rounds cover 10 s of sea time.
    const float dt = 0.02f;
    // Warm up past the first plans, into the steady sea.
    for (int k = 0; k < 500; ++k) {
        bots.Think(ships, dt);
        for (auto& s : ships)
            if (!s.sinking)
                Motion::Step(s.x, s.y, s.heading, s.speed, s.throttle, s.rudder, dt, ClassOf(s.cls), world);
        out.Clear();
        combat.Step(ships, land, dt, out);
    }
    // Carries on from the warmed-up sea, so the ships' state runs on from one iteration to the
    // next. Combat comes after the movement and so sees this step's positions.
    for (auto _ : state) {
        bots.Think(ships, dt);
        for (auto& s : ships)
            if (!s.sinking)
                Motion::Step(s.x, s.y, s.heading, s.speed, s.throttle, s.rudder, dt, ClassOf(s.cls), world);
        out.Clear();
        combat.Step(ships, land, dt, out);
        benchmark::DoNotOptimize(out.broadcast.data());
    }
    // A single reading after the last step, not a mean.
    state.counters["balls"] = static_cast<double>(combat.BallsInFlight());
}
BENCHMARK(BM_ServerSeaStep)->Args({24, 0})->Args({24, 100})->Args({100, 200})->Unit(benchmark::kMicrosecond);

// A merchant's route across the whole sea, round every island in the way.
void BM_ServerRoute(benchmark::State& state) {
    Land land;
    Islands(land);
    for (auto _ : state) {
        // Both ends lie in open water outside the grid, whose islands span 1600 to 23400 on each
        // axis.
        auto path = server::Bots::Route(land, 600, 600, 24400, 24400, 52);
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_ServerRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
