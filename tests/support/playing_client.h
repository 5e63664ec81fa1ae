#pragma once
// A whole client at sea for tests, driven frame by frame by hand as the engine drives it.
//
// test::PlayingClient is the client and what it sends, kept by its send tap (bytes and label). It
// mixes into any fixture (ClientEnv, GuiFrames): AtSea puts it at sea as after a welcome, and
// NeverOpenConnection gives it a connection object that never opens, so every packet stops at the
// tap and goes no further.
//
// test::LoopbackClient is a ClientEnv with that client and a test::GameServer over real TLS on
// 127.0.0.1: Start() signs in, connects and waits for the welcome, and returns the server's side of
// the connection; Frame, Step and Until run the client meanwhile. The clock is the manual one, so
// only waits for the network take real time, bounded, and nothing here measures durations.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "net/wire.h"
#include "ships/camera_follow.h"
#include "support/client_env.h"
#include "support/game_server.h"

namespace test {

// One packet the client sent.
struct SentPacket {
    std::vector<uint8_t> bytes;
    std::string what;  // the label the client gave it
};

class PlayingClient {
  public:
    PlayingClient();
    virtual ~PlayingClient() = default;

    // Signed in and at sea as after the welcome of ship id at (x, y).
    void AtSea(uint32_t id = 7, float x = 0, float y = 0);
    // A connection object that is never opened: the fixed step runs, sends stop at the tap.
    void NeverOpenConnection();
    // One message from the server, through the client's dispatcher.
    void Receive(const std::vector<uint8_t>& packet);
    void Receive(const PacketWriter& w);

    std::vector<SentPacket> SentAs(const std::string& what) const;  // in the order sent
    std::vector<std::string> Labels() const;                        // of every packet sent

    SeaClient client;
    std::vector<SentPacket> sent;
};

class LoopbackClient : public ClientEnv, public PlayingClient {
  public:
    // Where Start puts the own ship.
    static constexpr uint32_t kMyId = 42;
    static constexpr float kMeX = 12000, kMeY = 9000;

  protected:
    void SetUp() override;
    void TearDown() override;

    // One frame: dt advances the manual clock (0: the network only); HTTP, the client's update
    // (which polls the sockets), routines, and the destroyed objects gone, as the engine ends a frame.
    void Frame(double dt = 0);
    // The same with one fixed step of dt first, and the chase camera's late update after.
    void Step(double dt = 0.02);
    // Frames on a frozen clock until cond holds, calling each after every frame; false when it did
    // not hold within limit (a bound on the wait, not a speed check).
    bool Until(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool Until(const std::function<bool()>& cond, const std::function<void()>& each,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

    bool IsOpen() const;
    // Connects with the token; the server's side once the connection is open, else null.
    std::shared_ptr<GamePeer> Open(const std::string& token = "tok-1");
    // Waits for the connection the client opens (or reopens), welcomes ship id at (x, y) and waits
    // until the client took it; the server's side, or null.
    std::shared_ptr<GamePeer> Welcome(uint32_t id = kMyId, float x = kMeX, float y = kMeY);
    // Connects and welcomes.
    std::shared_ptr<GamePeer> Start(uint32_t id = kMyId, float x = kMeX, float y = kMeY,
                                    const std::string& token = "tok-1");
    // The server moors the ship in port; true once the client is in port.
    bool Dock(GamePeer& peer, int port);
    // The next message the client sent, running frames meanwhile.
    std::optional<std::vector<uint8_t>> Next(GamePeer& peer,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The own ship's scene object and the chase camera, as the game scene has them.
    void WithShipAndCamera();

    GameServer server;
    CameraFollow* follow = nullptr;
};

}  // namespace test
