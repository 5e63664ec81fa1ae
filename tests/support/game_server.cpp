#include "support/game_server.h"
#include "support/loopback_tls.h"

// Threads: every socket lives on the server's I/O thread. The test thread reaches a connection only
// through GamePeer::State: it queues an operation under the state's mutex and posts it to the I/O
// thread; received messages and the end of the connection come back the same way, with a condition
// variable. Stop() cuts the posting function first, so nothing reaches a context that is gone.
#include <utility>  // before Asio: its coroutine header uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "support/temp_dir.h"

namespace test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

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
    int closeCode = 0;
    size_t written = 0;            // messages of Send on the wire
    std::function<void(Op)> post;  // to the I/O thread; empty once the server stopped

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
    TempDir dir{"kordavea-game"};
    std::string caFile, certFile, keyFile;
    asio::io_context io;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
    std::thread thread;
    bool stopped = false;

    mutable std::mutex mutex;
    std::condition_variable accepted;
    std::map<std::string, Handler> handlers;
    std::vector<Request> requests;
    std::deque<Handshake> script;
    std::deque<std::shared_ptr<GamePeer>> ready;  // accepted, not yet taken by WaitConnection
    std::vector<std::shared_ptr<GamePeer::State>> peers;
    std::vector<std::string> targets;
    size_t upgrades = 0, tcpCount = 0;

    // Touched only on the I/O thread, or after it ended.
    std::vector<std::function<void()>> closers;  // drop every live socket at Stop
    std::vector<std::shared_ptr<tcp::socket>> stalled;

    using Tls = beast::ssl_stream<beast::tcp_stream>;

    // Takes the next script entry if it applies at this stage.
    std::optional<Handshake> Take(bool atTcp) {
        std::lock_guard lock(mutex);
        if (script.empty()) return std::nullopt;
        const bool noTls = script.front() == Handshake::NoTls;
        if (noTls != atTcp) return std::nullopt;
        const Handshake h = script.front();
        script.pop_front();
        return h;
    }

    Response Answer(const Request& r) {
        Handler h;
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            auto it = handlers.find(r.path);
            if (it != handlers.end()) h = it->second;
        }
        if (!h) return Response{404, R"({"ok":false,"error":"not found"})"};
        try {
            return h(r);
        } catch (const std::exception& e) {
            return Response{500, e.what()};
        }
    }

    // A WebSocket connection after the upgrade.
    struct Ws : std::enable_shared_from_this<Ws> {
        Impl& server;
        websocket::stream<Tls> ws;
        std::shared_ptr<GamePeer::State> state;
        beast::flat_buffer buffer;
        std::deque<GamePeer::State::Op> ops;
        bool busy = false;
        bool over = false;

        Ws(Impl& s, Tls&& stream, std::shared_ptr<GamePeer::State> st)
            : server(s), ws(std::move(stream)), state(std::move(st)) {}

        void Accept(http::request<http::string_body> req) {
            ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                          websocket::stream_base::none(), false});
            ws.read_message_max(64u << 20);
            ws.binary(true);
            auto self = shared_from_this();
            ws.async_accept(req, [self](error_code ec) {
                if (ec) return self->End(0);
                {
                    std::weak_ptr<Ws> weak = self;
                    asio::io_context& io = self->server.io;
                    std::lock_guard lock(self->state->mutex);
                    self->state->post = [weak, &io](GamePeer::State::Op op) {
                        asio::post(io, [weak, op = std::move(op)]() mutable {
                            if (auto s = weak.lock()) s->Queue(std::move(op));
                        });
                    };
                }
                {
                    std::lock_guard lock(self->server.mutex);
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
                self->buffer.consume(self->buffer.size());
                self->Read();
            });
        }

        void Queue(GamePeer::State::Op op) {
            ops.push_back(std::move(op));
            Next();
        }

        void Next() {
            if (busy || over || ops.empty()) return;
            auto op = std::move(ops.front());
            ops.pop_front();
            auto self = shared_from_this();
            if (auto* send = std::get_if<GamePeer::State::SendOp>(&op)) {
                busy = true;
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
            if (over) return;
            over = true;
            ops.clear();
            state->Ended(code);
        }
    };

    // A TLS connection before we know what it is: an account request or an upgrade.
    struct Conn : std::enable_shared_from_this<Conn> {
        Impl& server;
        Tls stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::response<http::string_body> res;
        asio::steady_timer timer;
        bool upgraded = false;  // the stream moved into a WebSocket

        Conn(Impl& s, tcp::socket socket) : server(s), stream(std::move(socket), s.tls), timer(s.io) {}

        void Start() {
            std::weak_ptr<Conn> weak = shared_from_this();
            server.closers.push_back([weak] {
                if (auto c = weak.lock()) c->Close();
            });
            stream.async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
                if (!ec) self->Read();
            });
        }

        void Read() {
            req = {};
            http::async_read(stream, buffer, req, [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec) return self->Close();
                if (websocket::is_upgrade(self->req)) return self->Upgrade();
                self->Handle();
            });
        }

        void Upgrade() {
            const std::string target(req.target());
            {
                std::lock_guard lock(server.mutex);
                ++server.upgrades;
                server.targets.push_back(target);
            }
            const Handshake mode = server.Take(false).value_or(Handshake::Accept);
            if (mode == Handshake::CloseMidHandshake) return Close();
            if (mode == Handshake::RefuseUpgrade) {
                res = {};
                res.version(req.version());
                res.result(http::status::forbidden);
                res.set(http::field::content_type, "text/plain");
                res.body() = "refused";
                res.keep_alive(false);
                res.prepare_payload();
                http::async_write(stream, res,
                                  [self = shared_from_this()](error_code, std::size_t) { self->Close(); });
                return;
            }
            auto state = std::make_shared<GamePeer::State>();
            state->target = target;
            {
                std::lock_guard lock(server.mutex);
                server.peers.push_back(state);
            }
            upgraded = true;
            auto ws = std::make_shared<Ws>(server, std::move(stream), state);
            std::weak_ptr<Ws> weak = ws;
            server.closers.push_back([weak] {
                if (auto w = weak.lock()) {
                    w->Drop();
                    w->End(0);
                }
            });
            ws->Accept(std::move(req));
        }

        void Handle() {
            Request r;
            r.method = std::string(req.method_string());
            r.target = std::string(req.target());
            r.path = r.target.substr(0, r.target.find('?'));
            for (auto& f : req) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            r.body = req.body();
            Response answer = server.Answer(r);
            res = {};
            res.version(req.version());
            res.result(static_cast<unsigned>(answer.status));
            for (auto& [k, v] : answer.headers) res.set(k, v);
            res.body() = answer.body;
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            if (answer.delay.count() > 0) {
                timer.expires_after(answer.delay);
                timer.async_wait([self = shared_from_this()](error_code ec) {
                    if (!ec) self->Write();
                });
            } else {
                Write();
            }
        }

        void Write() {
            http::async_write(stream, res, [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec || !self->res.keep_alive()) return self->Close();
                self->Read();
            });
        }

        void Close() {
            if (upgraded) return;
            error_code ec;
            beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(stream).socket().close(ec);
        }
    };

    void AcceptNext() {
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            {
                std::lock_guard lock(mutex);
                ++tcpCount;
            }
            if (Take(true)) {
                stalled.push_back(std::make_shared<tcp::socket>(std::move(socket)));  // never answered
            } else {
                std::make_shared<Conn>(*this, std::move(socket))->Start();
            }
            AcceptNext();
        });
    }
};

GameServer::GameServer() : GameServer(GameServerOptions{}) {}

GameServer::GameServer(const GameServerOptions& options) : impl_(std::make_unique<Impl>()) {
    auto& m = *impl_;
    const ServerFiles files = WriteServerIdentity(m.dir.str(), options.names);
    m.caFile = files.caFile;
    m.certFile = files.certFile;
    m.keyFile = files.keyFile;
    UseServerIdentity(m.tls, files);
    m.port = ListenOnLoopback(m.acceptor);
    m.AcceptNext();
    m.thread = std::thread([&m] { m.io.run(); });
}

GameServer::~GameServer() {
    Stop();
}

void GameServer::On(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[path] = std::move(handler);
}

std::vector<Request> GameServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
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
    return impl_->port;
}

std::string GameServer::Host() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}

const std::string& GameServer::CaFile() const {
    return impl_->caFile;
}

void GameServer::Stop() {
    auto& m = *impl_;
    if (m.stopped) return;
    m.stopped = true;
    {
        std::lock_guard lock(m.mutex);
        for (auto& p : m.peers) {
            std::lock_guard peerLock(p->mutex);
            p->post = nullptr;
        }
    }
    m.io.stop();
    if (m.thread.joinable()) m.thread.join();
    // The I/O thread is gone: closing from here races with nothing.
    error_code ec;
    m.acceptor.close(ec);
    for (auto& close : m.closers) close();
    m.closers.clear();
    for (auto& s : m.stalled) s->close(ec);
    m.stalled.clear();
    std::lock_guard lock(m.mutex);
    for (auto& p : m.peers) p->Ended(0);
}

}  // namespace test
