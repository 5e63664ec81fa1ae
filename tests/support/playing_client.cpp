/*
 * Drives a client by hand, either alone with its outgoing packets recorded or against a loopback
 * server. In the second case the test thread plays the engine: the client advances only while
 * Frame or Step runs, and the server works on its own thread. Waiting for the client therefore
 * goes through Until, which keeps running frames, and a blocking wait on the server comes only
 * after the client has done its part. Game time moves only by the dt passed in, while wait limits
 * use the real clock.
 */
#include "support/playing_client.h"

#include <thread>

#include "net/wire.h"
#include "platform/app.h"
#include "platform/http.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/websocket.h"
#include "ships/camera_follow.h"
#include "support/sea_peer.h"

namespace test {

using namespace std::chrono_literals;

// ---- the client alone -------------------------------------------------------------------------------------

PlayingClient::PlayingClient() {
    // The bytes are copied, so a record stays valid after the packet's own storage is gone. The
    // tap captures this object's address and writes to its list.
    client.sendTap = [this](Packet p, const std::string& what) {
        sent.push_back({std::vector<uint8_t>(p.begin(), p.end()), what});
    };
}

void PlayingClient::AtSea(uint32_t id, float x, float y) {
    client.account.screen = Screen_::Playing;
    client.own.myId = id;
    client.own.myX = x;
    client.own.myY = y;
}

void PlayingClient::NeverOpenConnection() {
    // A connection object exists but is never told to connect, which differs from having none at
    // all.
    client.conn.ws = std::make_shared<plat::WebSocket>();
}

void PlayingClient::Receive(const std::vector<uint8_t>& packet) {
    client.OnPacket(Packet(packet));
}

void PlayingClient::Receive(const PacketWriter& w) {
    client.OnPacket(w.packet());
}

std::vector<SentPacket> PlayingClient::SentAs(const std::string& what) const {
    std::vector<SentPacket> out;
    for (const auto& s : sent)
        if (s.what == what) out.push_back(s);
    return out;
}

std::vector<std::string> PlayingClient::Labels() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.what);
    return out;
}

// ---- against a loopback server ----------------------------------------------------------------------------

void LoopbackClient::SetUp() {
    ClientEnv::SetUp();
    plat::Options o;
    o.caFile = server.CaFile();
    plat::App::SetOptions(o);
    plat::Http::SetCaFile(server.CaFile());
    plat::Scene::Active().Clear();
    client.config.host = server.Host();
    client.account.screen = Screen_::Playing;
}

void LoopbackClient::TearDown() {
    // The client closes while the server, a member of the fixture, still exists.
    client.CloseOnQuit();
    plat::Http::SetCaFile("");
    plat::Scene::Active().Clear();
    // The camera component belonged to the scene just cleared, and Step would call through the old
    // pointer.
    follow = nullptr;
    ClientEnv::TearDown();
}

void LoopbackClient::Frame(double dt) {
    // The clock moves first, so BeginFrame sees the new time. With dt 0 time stands still and only
    // the network and routines progress.
    plat::Time::AdvanceManual(dt);
    plat::Time::BeginFrame(plat::Time::ManualNow(), float(dt));
    plat::Http::Poll();
    client.UpdateBody();
    plat::Routines::Tick();
    plat::Scene::Active().FlushDestroyed();
}

void LoopbackClient::Step(double dt) {
    plat::Time::AdvanceManual(dt);
    plat::Time::BeginFrame(plat::Time::ManualNow(), float(dt));
    plat::Http::Poll();
    // Fixed time is set to the frame time, so exactly one fixed step runs per call and the two
    // clocks do not drift apart.
    plat::Time::SetFixedTime(plat::Time::time());
    client.FixedStep();
    client.UpdateBody();
    // The camera follows after the update, so it sees the ship where this frame left it.
    if (follow) follow->Follow(float(dt));
    plat::Routines::Tick();
    plat::Scene::Active().FlushDestroyed();
}

bool LoopbackClient::Until(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    return Until(cond, {}, limit);
}

bool LoopbackClient::Until(const std::function<bool()>& cond, const std::function<void()>& each,
                           std::chrono::milliseconds limit) {
    // The manual clock is frozen in this loop, so a limit measured on it would never expire.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the first frame: if it already holds, no frame runs and each
    // is not called.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Frame();
        if (each) each();
        // Gives the server's thread time to work instead of spinning.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool LoopbackClient::IsOpen() const {
    return client.conn.ws && client.conn.ws->IsOpen();
}

std::shared_ptr<GamePeer> LoopbackClient::Open(const std::string& token) {
    client.Connect(token);
    // WaitConnection blocks without running frames, so the client's side of the handshake has to
    // be finished first.
    if (!Until([&] { return IsOpen(); })) return nullptr;
    return server.WaitConnection(5s);
}

std::shared_ptr<GamePeer> LoopbackClient::Welcome(uint32_t id, float x, float y) {
    if (!Until([&] { return IsOpen(); })) return nullptr;
    auto peer = server.WaitConnection(5s);
    if (!peer) return nullptr;
    peer->Send(WelcomeAt(id, x, y));
    if (!Until([&] { return client.own.myId == id; })) return nullptr;
    return peer;
}

std::shared_ptr<GamePeer> LoopbackClient::Start(uint32_t id, float x, float y, const std::string& token) {
    client.Connect(token);
    return Welcome(id, x, y);
}

bool LoopbackClient::Dock(GamePeer& peer, int port) {
    peer.Send(PacketWriter(13).I16(static_cast<int16_t>(port)).Take());
    return Until([&] { return client.dock.dockedAt == port; });
}

std::optional<std::vector<uint8_t>> LoopbackClient::Next(GamePeer& peer, std::chrono::milliseconds limit) {
    std::optional<std::vector<uint8_t>> got;
    // A zero timeout returns at once, so frames keep running between attempts. On timeout the last
    // attempt was empty, and so is the result.
    Until([&] { return (got = peer.Read(0ms)).has_value(); }, limit);
    return got;
}

void LoopbackClient::WithShipAndCamera() {
    plat::Scene& scene = plat::Scene::Active();
    // Objects from an earlier call go first, then the configuration and follow are pointed at the
    // new ones. From then on Step also updates the camera.
    scene.Clear();
    client.config.myShip = scene.CreateObject("Судно");
    plat::GameObject* cam = scene.CreateObject("Камера");
    follow = cam->AddComponent<CameraFollow>();
    client.config.cameraFollow = cam;
}

}  // namespace test
