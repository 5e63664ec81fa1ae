#pragma once
// WebSocket client over TLS for the game connection (Beast + OpenSSL behind this header).
//
// Every socket runs on one I/O context owned by the platform. Nothing happens in the background:
// PollAll() runs whatever is ready, and the events (open, error, close, message) are raised from
// inside that call, on the caller's thread, messages in the order they arrived. The game calls it
// once a frame with a budget: a message not handed over yet stays unread in its socket until the
// next call (the peer's sending then slows down with TCP's window), so nothing is lost or reordered.
//
// Certificates are verified against the system store plus the --ca-file CA, SNI is sent and the host
// name (or IP literal) is checked. There is no switch to turn that off. The connect (TCP, TLS and
// the WebSocket handshake together) is bounded by a timeout, and so is a message's size.
//
// Failures arrive as the error event followed by the close event; a close from the peer carries the
// peer's close code, a lost connection 1006. After the close event a socket raises nothing more.
// URLs are never logged by this layer: their query may hold a secret.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plat {

class WebSocket {
  public:
    enum class State { Connecting, Open, Closing, Closed };

    struct Limits {
        double connectTimeoutSeconds = 10;  // TCP connect + TLS handshake + WebSocket handshake
        double closeTimeoutSeconds = 3;     // a close handshake the peer never finishes
        size_t maxMessageBytes = 1 << 20;   // a bigger message is an error and ends the connection
    };

    static constexpr int kCloseNormal = 1000;
    static constexpr int kCloseAbnormal = 1006;  // the connection was lost without a close frame

    WebSocket();
    explicit WebSocket(const Limits& limits);
    // Drops the connection at once (no close handshake) and raises no further events.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Event handlers; set them before Connect.
    std::function<void()> onOpen;
    std::function<void(const std::string& text)> onError;
    std::function<void(int code)> onClose;
    std::function<void(std::span<const uint8_t> message)> onMessage;

    // Starts connecting to "wss://host[:port]/path?query" (a host may be an IPv6 literal in
    // brackets). A bad URL fails through the events like any other failure; a second call on the
    // same socket only raises an error.
    void Connect(const std::string& url);

    // Sends one binary message. Messages go out in the order of the calls; while a write is in flight
    // the next ones wait inside the socket. onFailure (optional) hears why a message did not go out.
    // Ignored (with onFailure) unless the socket is open.
    void Send(std::vector<uint8_t> bytes, std::function<void(const std::string& error)> onFailure = {});

    // Starts the close handshake with the code; the close event follows when it is done (or when
    // the peer does not answer within the close timeout). A socket still connecting is dropped.
    void Close(int code);

    State state() const;
    bool IsOpen() const { return state() == State::Open; }
    bool IsClosed() const { return state() == State::Closed; }
    // The state as the player-facing warning names it: "подключается", "открыто", "закрывается",
    // "закрыто".
    std::string StateName() const;
    // Why the last Close did not finish cleanly; empty when it did (or was never asked).
    std::string CloseFailure() const;

    // How much one PollAll may hand over: at most this many messages, and no more handlers once
    // this much time has gone by. What is left waits in order for the next call.
    struct PollBudget {
        int messages = 1 << 30;
        double seconds = 1e9;
    };
    // Runs every ready handler of every socket (never blocks), raising their events.
    static void PollAll();
    static void PollAll(const PollBudget& budget);
    // Polls, waiting a little between rounds, until done() is true or the time is up; true if done.
    // For the rare places that must wait for the network (the close on quit).
    static bool PollUntil(const std::function<bool()>& done, double maxSeconds);

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The parts of a "wss://" URL the socket needs; exposed for tests.
struct WsUrl {
    std::string host;  // without brackets for an IPv6 literal
    uint16_t port = 443;
    std::string target = "/";  // path and query
    bool hostIsIp = false;
    std::string hostHeader;  // host, bracketed for IPv6, with ":port" unless 443
};
// False for anything but a well-formed wss URL.
bool ParseWsUrl(const std::string& url, WsUrl& out);

}  // namespace plat
