#pragma once
// A scriptable loopback game server for tests: Beast WebSocket over TLS on 127.0.0.1 with an
// ephemeral port, on its own thread, with a certificate from a CA made for it (CaFile()). The same
// port answers plain HTTPS requests as the account service does ("/api/..."), because the client
// uses one host for both.
//
//   test::GameServer server;
//   server.On("/api/login", ...);                 // account requests, as test::HttpsServer
//   auto peer = server.WaitConnection(5s);        // the next accepted WebSocket connection
//   peer->Target();                               // "/ws?t=TOKEN&v=1"
//   peer->Send({1, ...}); auto got = peer->Read(2s);
//   peer->Close(4001);  peer->Drop();
//
// Hostile peers: Script() sets what the next connections meet (a refused upgrade, a close in the
// middle of the handshake, a TLS handshake never answered); a peer goes silent by sending nothing,
// and can send a message of any size.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/account_requests.h"
#include "support/test_certs.h"

namespace test {

enum class Handshake {
    Accept,             // a normal WebSocket connection
    RefuseUpgrade,      // answer the upgrade request with 403 and close
    CloseMidHandshake,  // read the upgrade request, then drop the TCP connection without an answer
    NoTls,              // accept TCP and never answer the TLS handshake
};

// One WebSocket connection as the server sees it. Calls are safe from the test thread.
class GamePeer {
  public:
    struct State;
    explicit GamePeer(std::shared_ptr<State> state);
    ~GamePeer();

    const std::string& Target() const;  // the request target: path and query

    void Send(std::vector<uint8_t> bytes);  // one binary message, in order with the other calls
    void SendText(std::string text);        // one text frame (the game never speaks text)
    void Close(uint16_t code);              // close handshake with that code
    void Drop();                            // drop the TCP connection at once, no close frame

    // The next message the client sent; none when nothing came within the timeout or the
    // connection is over and every message has been read.
    std::optional<std::vector<uint8_t>> Read(std::chrono::milliseconds timeout);
    // Messages received and not read yet, without waiting.
    std::vector<std::vector<uint8_t>> Drain();
    // Waits until at least n of the messages given to Send have gone onto the wire (or the
    // connection is over); false on timeout.
    bool WaitWritten(size_t n, std::chrono::milliseconds timeout);
    // Waits until the connection is over; the client's close code (0 when it just went away), or
    // none on timeout.
    std::optional<int> WaitClosed(std::chrono::milliseconds timeout);
    bool Closed() const;

  private:
    std::shared_ptr<State> state_;
};

struct GameServerOptions {
    CertNames names;  // what the server certificate is valid for
};

class GameServer {
  public:
    GameServer();
    explicit GameServer(const GameServerOptions& options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Account requests (anything that is not an upgrade), as test::HttpsServer::On.
    void On(const std::string& path, Handler handler);
    std::vector<Request> Requests() const;

    // What the next connections meet, in order; once the list is used up, Accept. A NoTls entry is
    // taken by the next TCP connection, the others by the next upgrade request, so account requests
    // in between use up nothing.
    void Script(std::vector<Handshake> steps);

    // The next accepted WebSocket connection, in arrival order; null on timeout.
    std::shared_ptr<GamePeer> WaitConnection(std::chrono::milliseconds timeout);
    size_t UpgradeRequests() const;            // upgrade requests seen, whatever they met
    size_t TcpConnections() const;             // TCP connections accepted
    std::vector<std::string> Targets() const;  // targets of every upgrade request

    uint16_t Port() const;
    std::string Host() const;           // "127.0.0.1:<port>"
    const std::string& CaFile() const;  // PEM of the CA that signed the server certificate

    void Stop();  // closes everything; peers report closed

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test
