/*
 * Runs a loopback TLS game server whose WebSocket connections a test drives from its own thread. A
 * socket enters through Accepted, is served as an account connection, and on an upgrade request
 * moves into a Ws, which publishes a GamePeer for WaitConnection to hand out. Received messages
 * flow from Ws into the peer's inbox, while sends, closes and drops flow back as queued
 * operations. Script changes how coming connections are treated, so it has to be set before the
 * client connects. Stop, also run by the destructor, ends the peers but leaves their unread
 * messages readable.
 */
#include "support/game_server.h"

// Threads: every socket lives on the server's I/O thread (the shared loopback base's). The test thread
// reaches a connection only through GamePeer::State: it queues an operation under the state's mutex and posts
// it to the I/O thread; received messages and the end of the connection come back the same way, with a
// condition variable. Stop() cuts the posting function first, so nothing reaches a context that is gone.
#include "support/loopback_tls.h"  // first: it brings Asio in the order Asio needs

#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>

namespace test {

namespace websocket = beast::websocket;

// ---- the test thread's view of one connection --------------------------------------------------------

struct GamePeer::State {
    struct SendOp {
        std::vector<uint8_t> bytes;
        bool text = false;
    };
    struct CloseOp {
        uint16_t code;
    };
    struct DropOp {};
    using Op = std::variant<SendOp, CloseOp, DropOp>;

    std::string target;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> inbox;
    bool closed = false;
    // Stays 0 when the connection ended without a close code, as after Drop.
    int closeCode = 0;
    size_t written = 0;            // messages of Send on the wire
    std::function<void(Op)> post;  // to the I/O thread; empty once the server stopped

    // The mutex is held across the call so Stop cannot clear post in the middle of it; post only
    // hands the operation to the I/O context and takes no lock of this state. After Stop the
    // operation is dropped silently.
    void Post(Op op) {
        std::lock_guard lock(mutex);
        if (post) post(std::move(op));
    }
    void Received(std::vector<uint8_t> bytes) {
        std::lock_guard lock(mutex);
        inbox.push_back(std::move(bytes));
        changed.notify_all();
    }
    void Wrote() {
        std::lock_guard lock(mutex);
        ++written;
        changed.notify_all();
    }
    // The first end wins: when a close with 1000 is followed by Stop's Ended(0), WaitClosed still
    // gives 1000.
    void Ended(int code) {
        std::lock_guard lock(mutex);
        if (!closed) {
            closed = true;
            closeCode = code;
        }
        changed.notify_all();
    }
};

GamePeer::GamePeer(std::shared_ptr<State> state) : state_(std::move(state)) {}
GamePeer::~GamePeer() = default;

const std::string& GamePeer::Target() const {
    return state_->target;
}

void GamePeer::Send(std::vector<uint8_t> bytes) {
    state_->Post(State::SendOp{std::move(bytes)});
}
void GamePeer::SendText(std::string text) {
    state_->Post(State::SendOp{std::vector<uint8_t>(text.begin(), text.end()), true});
}
void GamePeer::Close(uint16_t code) {
    state_->Post(State::CloseOp{code});
}
void GamePeer::Drop() {
    state_->Post(State::DropOp{});
}

std::optional<std::vector<uint8_t>> GamePeer::Read(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // The end of the connection wakes the wait too, but the inbox is looked at first, so messages
    // that came before the end are still delivered. nullopt means a timeout or an ended connection
    // with nothing left; Closed tells which.
    state_->changed.wait_for(lock, timeout, [&] { return !state_->inbox.empty() || state_->closed; });
    if (state_->inbox.empty()) return std::nullopt;
    auto bytes = std::move(state_->inbox.front());
    state_->inbox.pop_front();
    return bytes;
}

std::vector<std::vector<uint8_t>> GamePeer::Drain() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::vector<uint8_t>> out(std::make_move_iterator(state_->inbox.begin()),
                                          std::make_move_iterator(state_->inbox.end()));
    state_->inbox.clear();
    return out;
}

// n counts the messages written since the connection began, not since the last call: after two
// sends, wait for 2. An early end wakes the wait, and the second test then tells whether the count
// was reached.
bool GamePeer::WaitWritten(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->written >= n || state_->closed; }) &&
           state_->written >= n;
}

std::optional<int> GamePeer::WaitClosed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, timeout, [&] { return state_->closed; })) return std::nullopt;
    return state_->closeCode;
}

bool GamePeer::Closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

// ---- the server ------------------------------------------------------------------------------------------

struct GameServer::Impl {
    explicit Impl(const CertNames& names) : net("kordavea-game", names) {}
    LoopbackTls net;

    mutable std::mutex mutex;
    std::condition_variable accepted;
    std::deque<Handshake> script;
    std::deque<std::shared_ptr<GamePeer>> ready;  // accepted, not yet taken by WaitConnection
    std::vector<std::shared_ptr<GamePeer::State>> peers;
    std::vector<std::string> targets;
    size_t upgrades = 0, tcpCount = 0;

    // Takes the next script entry if it applies at this stage.
    std::optional<Handshake> Take(bool atTcp) {
        std::lock_guard lock(mutex);
        if (script.empty()) return std::nullopt;
        // NoTls is used up when a TCP connection arrives, the other steps at the upgrade request;
        // a step for the other stage stays at the front. With {NoTls, RefuseUpgrade}, the first
        // connection hangs, the second gets its upgrade refused and a third is accepted.
        const bool noTls = script.front() == Handshake::NoTls;
        if (noTls != atTcp) return std::nullopt;
        const Handshake h = script.front();
        script.pop_front();
        return h;
    }

    // A WebSocket connection after the upgrade.
    struct Ws : std::enable_shared_from_this<Ws> {
        Impl& server;
        websocket::stream<LoopbackTls::Stream> ws;
        std::shared_ptr<GamePeer::State> state;
        beast::flat_buffer buffer;
        std::deque<GamePeer::State::Op> ops;
        // Beast allows one write at a time on a stream; busy is set while a write or close runs,
        // and further operations wait in ops.
        bool busy = false;
        bool over = false;

        Ws(Impl& s, LoopbackTls::Stream&& stream, std::shared_ptr<GamePeer::State> st)
            : server(s), ws(std::move(stream)), state(std::move(st)) {}

        void Accept(http::request<http::string_body> req) {
            // No timeouts and no keep-alive pings, so Beast does not end a connection that a test
            // leaves idle.
            ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                          websocket::stream_base::none(), false});
            // 64u << 20 is 67108864 bytes, 64 MiB; a larger message fails the read and ends the
            // connection.
            ws.read_message_max(64u << 20);
            ws.binary(true);
            auto self = shared_from_this();
            ws.async_accept(req, [self](error_code ec) {
                if (ec) return self->End(0);
                {
                    // A weak pointer, because this Ws owns the state and the state owns post: a
                    // strong one would form a ring that never frees either. Operations posted
                    // after the Ws is gone find nothing and vanish.
                    std::weak_ptr<Ws> weak = self;
                    asio::io_context& io = self->server.net.Io();
                    std::lock_guard lock(self->state->mutex);
                    self->state->post = [weak, &io](GamePeer::State::Op op) {
                        asio::post(io, [weak, op = std::move(op)]() mutable {
                            if (auto s = weak.lock()) s->Queue(std::move(op));
                        });
                    };
                }
                {
                    std::lock_guard lock(self->server.mutex);
                    // post is set before the peer becomes visible here, so a test can send as soon
                    // as WaitConnection returns. The two mutexes are taken one after the other,
                    // not nested; Stop does nest them, the server's first.
                    self->server.ready.push_back(std::make_shared<GamePeer>(self->state));
                }
                self->server.accepted.notify_all();
                self->Read();
            });
        }

        void Read() {
            auto self = shared_from_this();
            ws.async_read(buffer, [self](error_code ec, std::size_t) {
                if (ec) return self->End(ec == websocket::error::closed ? self->ws.reason().code : 0);
                const auto data = self->buffer.cdata();
                const auto* p = static_cast<const uint8_t*>(data.data());
                self->state->Received(std::vector<uint8_t>(p, p + data.size()));
                // Beast appends to buffer, so without this the next message would start with the
                // bytes of this one.
                self->buffer.consume(self->buffer.size());
                self->Read();
            });
        }

        void Queue(GamePeer::State::Op op) {
            ops.push_back(std::move(op));
            Next();
        }

        void Next() {
            // Operations run in the order queued, each after the one before has finished: a Drop
            // after a Send cuts the connection only once that write completes.
            if (busy || over || ops.empty()) return;
            auto op = std::move(ops.front());
            ops.pop_front();
            auto self = shared_from_this();
            if (auto* send = std::get_if<GamePeer::State::SendOp>(&op)) {
                busy = true;
                // async_write only refers to the bytes; the handler's copy of the pointer keeps
                // them alive until the write is done.
                auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(send->bytes));
                ws.text(send->text);
                ws.async_write(asio::buffer(*bytes), [self, bytes](error_code ec, std::size_t) {
                    if (!ec) self->state->Wrote();
                    self->busy = false;
                    self->Next();
                });
            } else if (auto* close = std::get_if<GamePeer::State::CloseOp>(&op)) {
                busy = true;
                ws.async_close(websocket::close_reason(close->code), [self](error_code) {
                    self->busy = false;
                    self->Drop();
                    self->End(self->ws.reason().code);
                });
            } else {
                Drop();
                End(0);
            }
        }

        void Drop() {
            error_code ignored;
            beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws).socket().close(ignored);
        }

        void End(int code) {
            // A read error, a close and a drop can each report the end of one connection; only the
            // first counts, and operations still waiting are thrown away.
            if (over) return;
            over = true;
            ops.clear();
            state->Ended(code);
        }
    };

    // An upgrade request on an account connection: what the script says, else a WebSocket.
    void Upgrade(HttpsConnection& conn) {
        const std::string target(conn.LastRequest().target());
        {
            std::lock_guard lock(mutex);
            // Counted before the script is asked, so refused and cut-off upgrades count too, with
            // one target for each.
            ++upgrades;
            targets.push_back(target);
        }
        const Handshake mode = Take(false).value_or(Handshake::Accept);
        if (mode == Handshake::CloseMidHandshake) return conn.Close();
        if (mode == Handshake::RefuseUpgrade) return conn.Refuse(403, "refused");
        auto state = std::make_shared<GamePeer::State>();
        state->target = target;
        {
            std::lock_guard lock(mutex);
            peers.push_back(state);
        }
        auto ws = std::make_shared<Ws>(*this, conn.TakeStream(), state);
        std::weak_ptr<Ws> weak = ws;
        net.AtStop([weak] {
            if (auto w = weak.lock()) {
                w->Drop();
                w->End(0);
            }
        });
        ws->Accept(std::move(conn.LastRequest()));
    }

    void Accepted(tcp::socket socket) {
        {
            std::lock_guard lock(mutex);
            ++tcpCount;
        }
        if (Take(true)) {
            // Never answered: the socket stays open, silent, until Stop.
            auto stalled = std::make_shared<tcp::socket>(std::move(socket));
            // The hook's copy of the pointer is what keeps the socket open after this function
            // returns.
            net.AtStop([stalled] {
                error_code ec;
                stalled->close(ec);
            });
            return;
        }
        std::make_shared<HttpsConnection>(net, std::move(socket), [this](HttpsConnection& c) {
            Upgrade(c);
        })->Start();
    }
};

GameServer::GameServer() : GameServer(GameServerOptions{}) {}

GameServer::GameServer(const GameServerOptions& options) : impl_(std::make_unique<Impl>(options.names)) {
    // The raw pointer is good for as long as the server runs: the destructor calls Stop before
    // impl_ is released.
    impl_->net.Start([m = impl_.get()](tcp::socket socket) { m->Accepted(std::move(socket)); });
}

GameServer::~GameServer() {
    Stop();
}

void GameServer::On(const std::string& path, Handler handler) {
    impl_->net.On(path, std::move(handler));
}

std::vector<Request> GameServer::Requests() const {
    return impl_->net.Requests();
}

void GameServer::Script(std::vector<Handshake> steps) {
    std::lock_guard lock(impl_->mutex);
    impl_->script.assign(steps.begin(), steps.end());
}

std::shared_ptr<GamePeer> GameServer::WaitConnection(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->accepted.wait_for(lock, timeout, [&] { return !impl_->ready.empty(); })) return nullptr;
    auto peer = impl_->ready.front();
    impl_->ready.pop_front();
    return peer;
}

size_t GameServer::UpgradeRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->upgrades;
}

size_t GameServer::TcpConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tcpCount;
}

std::vector<std::string> GameServer::Targets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets;
}

uint16_t GameServer::Port() const {
    return impl_->net.Port();
}

std::string GameServer::Host() const {
    return impl_->net.Host();
}

const std::string& GameServer::CaFile() const {
    return impl_->net.CaFile();
}

void GameServer::Stop() {
    auto& m = *impl_;
    if (m.net.Stopped()) return;
    {
        // Nothing the test thread does from here on may reach the I/O context.
        std::lock_guard lock(m.mutex);
        for (auto& p : m.peers) {
            std::lock_guard peerLock(p->mutex);
            p->post = nullptr;
        }
    }
    // Called without the server's mutex, since Accepted and Upgrade take it on the I/O thread and
    // must be able to finish.
    m.net.Stop();
    std::lock_guard lock(m.mutex);
    // Wakes waiters on peers whose end was not yet reported; codes already set stay.
    for (auto& p : m.peers) p->Ended(0);
}

}  // namespace test
