// Reading packets in place, and the probe's text search over a 1 KiB packet.
#include <benchmark/benchmark.h>

#include "net/wire.h"

namespace {

// A snapshot-like packet: a header and twenty ship entries of id, position, heading, speed, hp.
std::vector<uint8_t> TypicalPacket() {
    PacketWriter w(2);
    w.U32(123456).U16(20);
    for (uint32_t i = 0; i < 20; ++i)
        w.U32(1000 + i).F32(812.5f * i).F32(9000.25f - i).Angle(0.3f * i).F32(4.5f).U16(900);
    w.Str("Капитан Немо");
    return w.Take();
}

void BM_ReadTypicalPacket(benchmark::State& state) {
    const auto bytes = TypicalPacket();
    const Packet p(bytes);
    for (auto _ : state) {
        size_t at = 1;
        uint32_t tick = Wire::U32(p, at);
        const int n = Wire::U16(p, at);
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            tick ^= Wire::U32(p, at);
            sum += Wire::F32(p, at) + Wire::F32(p, at) + Wire::Angle(p, at) + Wire::F32(p, at);
            sum += static_cast<float>(Wire::U16(p, at));
        }
        std::string nick = Wire::Str(p, at);
        benchmark::DoNotOptimize(tick);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(nick);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadTypicalPacket);

// 1 KiB: binary bytes with braces and quotes that lead nowhere, then a JSON object at the end; and a
// packet without any text, the probe's worst case.
std::vector<uint8_t> KiB(bool withJson) {
    std::vector<uint8_t> v{200};
    const std::string json = R"({"id":17,"name":"Остров Черепахи","goods":[1,2,3]})";
    const size_t tail = withJson ? json.size() : 0;
    for (size_t i = 1; v.size() < 1024 - tail; ++i)
        v.push_back(static_cast<uint8_t>(i % 7 == 0 ? '{' : i * 37));
    if (withJson) v.insert(v.end(), json.begin(), json.end());
    return v;
}

void BM_FindText(benchmark::State& state) {
    const auto bytes = KiB(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(Wire::FindText(Packet(bytes)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FindText)->Arg(1)->Arg(0);

}  // namespace
