// The server's shell: one TLS port (Beast over Asio, two I/O threads, a strand per connection). An
// HTTP request is the account API (accounts.cpp: hashing on threads of its own behind a bounded
// queue, RateBuckets per address, SignInGuard per login); an upgrade at /ws is checked (version, then
// the token's hash under the sessions' lock) and becomes a WsSession. A revoked token ends its
// sessions with 4001.
//
// What one peer can cost is bounded here: 512 connections, 32 per address (a Slot kept from accept
// until the socket closes), 2 s for the first byte and 10 s for the handshake, 4 KiB messages at 200
// a second, one refusal line of a kind in 5 s. A load test on loopback lifts the per-address limits.
#include "server/server.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "net/protocol.h"
#include "server/data_dir.h"
#include "server/database.h"
#include "server/game_loop.h"
#include "server/log_text.h"
#include "server/rate_limit.h"
#include "server/tls_cert.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;

namespace {

constexpr const char* kServerName = "kordavea-server/" KORDAVEA_VERSION;

// Gives -1 for a character that is no hex digit, so PercentDecode can use it both as the test and
// as the conversion.
int FromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "%2F" becomes 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it,
        // as in "5%" or "%zz", is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size() && FromHex(s[i + 1]) >= 0 && FromHex(s[i + 2]) >= 0) {
            out += static_cast<char>(FromHex(s[i + 1]) * 16 + FromHex(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The value of one query parameter; none when absent.
std::optional<std::string> QueryParam(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        const size_t eq = part.find('=');
        // The name is compared undecoded and the first match wins. In "v=1&t=ab" the first part is
        // "v=1" with eq 1. A name without "=" counts as present with an empty value.
        if (part.substr(0, eq) == name)
            return PercentDecode(eq == std::string_view::npos ? "" : part.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// An IPv6 address gets brackets, so that its own colons stay apart from the one before the port.
std::string PeerName(const tcp::endpoint& ep) {
    const auto a = ep.address();
    return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(ep.port());
}

asio::ip::address Unmapped(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

// The lines of one kind of refusal: a flood of them would bury the rest of the log, so at most one
// line per few seconds, the next one saying how many were left out in between.
class RefusalLog {
  public:
    // Whether this refusal gets its line; skipped is then how many were left out since the last one.
    bool Pass(uint64_t& skipped) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (wrote_ && now - last_ < kEvery) {
            ++skipped_;
            return false;
        }
        wrote_ = true;
        last_ = now;
        skipped = std::exchange(skipped_, 0);
        return true;
    }
    // The refusals left out since the last line, now counted as told.
    uint64_t TakeSkipped() {
        std::lock_guard lock(mutex_);
        return std::exchange(skipped_, 0);
    }

  private:
    static constexpr std::chrono::seconds kEvery{5};
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    bool wrote_ = false;
    uint64_t skipped_ = 0;
};

std::string AndMore(uint64_t skipped) {
    return skipped ? " (and " + std::to_string(skipped) + " more since the last such line)" : "";
}

}  // namespace

std::string ClientAddress(const std::string& address) {
    beast::error_code ec;
    const auto a = asio::ip::make_address(address, ec);
    return ec ? address : Unmapped(a).to_string();
}

// ---- shared state ---------------------------------------------------------------------------------------

class WsSession;

struct Server::Impl {
    ServerConfig config;
    std::unique_ptr<Sea> sea;  // until the game loop takes it
    std::string dataDir;
    CertFiles certs;
    std::shared_ptr<spdlog::logger> log;
    std::unique_ptr<Database> db;
    std::unique_ptr<Accounts> accounts;
    std::unique_ptr<GameLoop> loop;

    std::atomic<uint64_t> nextConn{1};

    // Open connections in all and per client address, from accept until the socket closes.
    std::mutex countsMutex;
    int connections = 0;
    std::unordered_map<std::string, int> perAddress;
    enum class Admitted { Yes, ServerFull, AddressFull };
    RefusalLog refusedFull, refusedAddress, refusedRequests;

    // Guards the map below. Stop waits on the condition until the map is empty, and Forget signals
    // it.
    std::mutex sessionsMutex;
    std::condition_variable sessionsGone;
    // Weak pointers, so the map does not keep a session alive; its pending handlers do that.
    std::map<uint64_t, std::weak_ptr<WsSession>> sessions;

    std::unique_ptr<RateBuckets> buckets;  // account requests per address
    std::atomic<int> hashJobs{0};          // account requests posted to the hashing threads, not done

    // Connections whose mailboxes the game has filled, waiting for an I/O thread to take each to its
    // strand: a step's hand-off costs the game thread a lock and a push per connection, and a post
    // only when the list was empty.
    std::mutex readyMutex;
    std::vector<std::shared_ptr<WsSession>> ready;  // under readyMutex
    bool readyPosted = false;                       // under readyMutex: a TakeReady is on its way

    // Declared after what the connections use (a session forgets itself in the map above when the
    // context's shutdown destroys it), so it goes first.
    asio::io_context ioc;
    ssl::context tls{ssl::context::tls_server};
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::thread_pool> hashPool;
    std::vector<std::thread> threads;
    uint16_t port = 0;
    bool started = false, stopped = false;
    int lockFd = -1;

    // Gives up the folder lock when Start failed after taking it. After a normal Stop the
    // descriptor is already -1.
    ~Impl() {
        if (lockFd >= 0) ::close(lockFd);
    }

    void Accept();
    Admitted Admit(const std::string& address);
    void Release(const std::string& address);
    bool Allow(const std::string& address);
    void Forget(uint64_t conn);
    // From the game thread: this connection has mail. On an I/O thread: a share of the waiting ones
    // to their strands.
    void Ready(std::shared_ptr<WsSession> session);
    void TakeReady();
    // Ends the game connections opened with a revoked token (every one of the account's when empty).
    void Revoke(int64_t accountId, const std::string& tokenHash);
};

// A connection's place in the counts. Whoever holds the socket holds it too, declared before the
// socket so that the place is given back only once the socket is closed.
class Slot {
  public:
    Slot(Server::Impl& s, std::string address) : s_(s), address_(std::move(address)) {}
    ~Slot() { s_.Release(address_); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

  private:
    Server::Impl& s_;
    std::string address_;
};

// ---- the game's WebSocket --------------------------------------------------------------------------------

// The TLS stream under a game WebSocket, which gathers what the WebSocket writes: from Gather to Flush
// every write (whole frames: the game's messages, and any ping, pong or close of the WebSocket's own)
// is kept in one buffer and reported done at once, and Flush sends it all in one TLS write instead of
// a record and a system call per message. A write outside a gathering is sent the same way, behind a
// flush under way, so two writes never overlap on the TLS stream.
class GatherStream {
  public:
    using executor_type = TlsStream::executor_type;
    using next_layer_type = TlsStream;

    explicit GatherStream(TlsStream&& next) : next_(std::move(next)) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    TlsStream& next_layer() noexcept { return next_; }
    const TlsStream& next_layer() const noexcept { return next_; }
    // The flushes keep their owner (the connection holding the stream) alive until they end.
    void SetOwner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }

    void Gather() { gathering_ = true; }
    // Ends the gathering; done(ec) once everything kept is written (or the stream has failed).
    void Flush(std::function<void(beast::error_code)> done) {
        gathering_ = false;
        done_ = std::move(done);
        if (!flushing_) Send();
    }
    // Runs then when nothing is kept or being written (the TLS shutdown must not overlap a write).
    void AfterFlush(std::function<void()> then) {
        if (!flushing_ && held_.empty()) return then();
        afterFlush_ = std::move(then);
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto h, const ConstBuffers& b) {
                size_t n = 0;
                if (!failed_) {
                    n = asio::buffer_size(b);
                    const size_t at = held_.size();
                    held_.resize(at + n);
                    asio::buffer_copy(asio::buffer(held_.data() + at, n), b);
                }
                asio::post(get_executor(), beast::bind_front_handler(std::move(h), failed_, n));
                if (!gathering_ && !flushing_) Send();
            },
            handler, buffers);
    }

  private:
    void Send() {
        if (held_.empty() || failed_) {
            if (done_)
                asio::post(get_executor(), [d = std::exchange(done_, nullptr), ec = failed_] { d(ec); });
            if (afterFlush_) asio::post(get_executor(), std::exchange(afterFlush_, nullptr));
            return;
        }
        auto keep = owner_.lock();
        if (!keep) return;  // the connection is going: nothing waits for this
        flushing_ = true;
        sending_.swap(held_);
        held_.clear();
        asio::async_write(next_, asio::buffer(sending_), [this, keep](beast::error_code ec, size_t) {
            flushing_ = false;
            sending_.clear();
            if (ec) failed_ = ec;
            if (!gathering_) Send();
        });
    }

    TlsStream next_;
    std::weak_ptr<void> owner_;
    std::vector<uint8_t> held_, sending_;
    bool gathering_ = false, flushing_ = false;
    beast::error_code failed_;
    std::function<void(beast::error_code)> done_;
    std::function<void()> afterFlush_;
};

// The WebSocket's close ends with the TLS shutdown, after the last flush.
template <class Handler>
void async_teardown(beast::role_type role, GatherStream& s, Handler&& handler) {
    auto h = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
    s.AfterFlush([&s, role, h] {
        using beast::async_teardown;
        async_teardown(role, s.next_layer(), std::move(*h));
    });
}

void teardown(beast::role_type role, GatherStream& s, beast::error_code& ec) {
    using beast::teardown;
    teardown(role, s.next_layer(), ec);
}

class WsSession : public GameLoop::Peer, public std::enable_shared_from_this<WsSession> {
  public:
    WsSession(Server::Impl& s, std::unique_ptr<Slot> slot, TlsStream&& stream, uint64_t conn,
              std::string peer, int64_t accountId, std::string tokenHash)
        : s_(s),
          slot_(std::move(slot)),
          ws_(std::move(stream)),
          conn_(conn),
          peer_(std::move(peer)),
          accountId_(accountId),
          tokenHash_(std::move(tokenHash)) {}

    ~WsSession() override {
        if (joined_) s_.loop->Leave(conn_);
        s_.Forget(conn_);
    }

    // Accepts the upgrade; with refuseCode the connection is closed with it at once.
    void Start(Request req, uint16_t refuseCode, std::string refuseWhy) {
        ws_.next_layer().SetOwner(shared_from_this());
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(5);
        t.idle_timeout = s_.config.idleTimeout;
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        // Beast's own limit is a backstop against memory use; the game's limit is checked per message so
        // that a refusal is logged (Beast's failure is lost in the TLS teardown that follows it).
        ws_.read_message_max(std::max<size_t>(s_.config.maxMessageBytes, 64 * 1024));
        ws_.binary(true);
        ws_.async_accept(req, [self = shared_from_this(), refuseCode, refuseWhy](beast::error_code ec) {
            if (ec) {
                self->s_.log->info("connection {} from {}: the WebSocket handshake failed: {}", self->conn_,
                                   self->peer_, ec.message());
                return;
            }
            self->accepted_ = true;
            if (refuseCode || self->revoked_) {
                if (refuseCode)
                    self->CloseWith(refuseCode, refuseWhy);
                else
                    self->EndRevoked();
                self->Read();  // the close handshake completes through the read
                return;
            }
            self->joined_ = true;
            self->s_.loop->Join(self->conn_, self->accountId_, self);
            self->Read();
        });
    }

    // Into the mailbox, in order; the connection is named to the I/O threads only when it held nothing
    // yet, so a step's hand-off allocates nothing and posts nothing of its own per connection.
    void Deliver(GameLoop::Batch messages) override {
        bool first;
        {
            std::lock_guard lock(mailMutex_);
            mailbox_.push_back(std::move(messages));
            first = !mailNamed_;
            mailNamed_ = true;
        }
        if (first) s_.Ready(shared_from_this());
    }

    void Kick(uint16_t code, std::string reason) override {
        // What was delivered before the kick goes out before the close.
        asio::post(ws_.get_executor(), [self = shared_from_this(), code, r = std::move(reason)] {
            self->TakeMail();
            self->CloseWith(code, r);
        });
    }

    // On the strand: the mailbox's batches to the write queue, in the order they came.
    void TakeMail() {
        {
            std::lock_guard lock(mailMutex_);
            taken_.swap(mailbox_);
            mailNamed_ = false;
        }
        for (auto& b : taken_) Enqueue(std::move(b));
        taken_.clear();
    }

    // The token it was opened with is no longer valid: closed with 4001, and its captain leaves the
    // game at once (whatever it sends meanwhile is not played).
    void Revoke() {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->revoked_ = true;
            if (self->accepted_) self->EndRevoked();  // else once the handshake is done
        });
    }

  private:
    void EndRevoked() {
        if (closing_) return;
        s_.log->info("connection {} from {} (account {}) closed: the token was revoked", conn_, peer_,
                     accountId_);
        if (joined_) {
            joined_ = false;
            s_.loop->Leave(conn_);
        }
        CloseWith(CloseAuth, "token revoked");
    }

    // At most one read is pending at a time: OnRead either starts the next one or ends the chain.
    // While a read is pending, its handler keeps the session alive.
    void Read() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                s_.log->warn("connection {} from {} closed: a message over {} bytes", conn_, peer_,
                             s_.config.maxMessageBytes);
            else if (ec == websocket::error::closed)
                s_.log->info("connection {} from {} closed by the client ({})", conn_, peer_,
                             static_cast<int>(ws_.reason().code));
            else if (!closing_)
                s_.log->info("connection {} from {} lost: {}", conn_, peer_, ec.message());
            return;  // the session ends when its last handler has run
        }
        if (closing_) {  // after our close frame only the peer's close matters
            buffer_.clear();
            Read();
            return;
        }
        if (!ws_.got_binary()) {
            s_.log->warn("connection {} from {} closed: a text frame (the game speaks binary only)", conn_,
                         peer_);
            CloseWith(static_cast<uint16_t>(websocket::close_code::unknown_data), "binary only");
            buffer_.clear();
            Read();
            return;
        }
        if (buffer_.size() > s_.config.maxMessageBytes) {
            s_.log->warn("connection {} from {} closed: a message over {} bytes", conn_, peer_,
                         s_.config.maxMessageBytes);
            CloseWith(static_cast<uint16_t>(websocket::close_code::too_big), "message too big");
            buffer_.clear();
            Read();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - windowStart_ >= std::chrono::seconds(1)) {
            windowStart_ = now;
            windowCount_ = 0;
        }
        if (++windowCount_ > s_.config.maxMessagesPerSecond) {
            s_.log->warn("connection {} from {} closed: more than {} messages a second", conn_, peer_,
                         s_.config.maxMessagesPerSecond);
            CloseWith(static_cast<uint16_t>(websocket::close_code::policy_error), "flood");
            buffer_.clear();
            Read();
            return;
        }
        const auto data = buffer_.data();
        const auto* p = static_cast<const uint8_t*>(data.data());
        s_.loop->Message(conn_, std::span<const uint8_t>(p, data.size()));
        buffer_.consume(buffer_.size());
        Read();
    }

    void Enqueue(GameLoop::Batch messages) {
        if (closing_ || messages.Empty()) return;
        queuedBytes_ += messages.PayloadBytes();
        if (queuedBytes_ > s_.config.maxQueuedBytes) {
            s_.log->warn("connection {} from {} closed: it does not keep up ({} bytes unsent)", conn_, peer_,
                         queuedBytes_);
            // It would not read them either: only what is being written goes on.
            queue_.clear();
            queuedBytes_ = sendingBytes_;
            CloseWith(static_cast<uint16_t>(websocket::close_code::try_again_later), "too slow");
            return;
        }
        queue_.push_back(std::move(messages));
        if (!writing_) WriteNext();
    }

    // Everything queued goes out together: the WebSocket frames them one by one into the gathering
    // stream, which sends them in one TLS write. A close goes out after what was queued before it, so
    // a stop's last replies reach the player.
    void WriteNext() {
        if (queue_.empty()) {
            writing_ = false;
            if (closeCode_ && !closeSent_) SendClose();
            return;
        }
        writing_ = true;
        sending_.clear();
        sendingBytes_ = 0;
        while (!queue_.empty() &&
               (sending_.empty() || sendingBytes_ + queue_.front().PayloadBytes() <= kGatherBytes)) {
            sendingBytes_ += queue_.front().PayloadBytes();
            sending_.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        ws_.next_layer().Gather();
        pieceBytes_ = 0;
        WriteGathered(0, 0);
    }

    // The message at (batch k, offset at) of what is being sent. A burst (a join's tables and names)
    // goes in pieces of a few TLS records, not one huge buffer.
    void WriteGathered(size_t k, size_t at) {
        while (k < sending_.size() && at >= sending_[k].Size()) {
            ++k;
            at = 0;
        }
        if (k == sending_.size()) {
            ws_.next_layer().Flush([self = shared_from_this()](beast::error_code ec) {
                self->queuedBytes_ -= self->sendingBytes_;
                self->sendingBytes_ = 0;
                for (auto& b : self->sending_) self->s_.loop->GiveBack(std::move(b));
                self->sending_.clear();
                if (ec) {
                    self->writing_ = false;
                    return;
                }
                self->WriteNext();
            });
            return;
        }
        if (pieceBytes_ >= kGatherBytes) {
            ws_.next_layer().Flush([self = shared_from_this(), k, at](beast::error_code ec) {
                if (ec) {
                    self->queuedBytes_ -= self->sendingBytes_;
                    self->sendingBytes_ = 0;
                    self->sending_.clear();
                    self->writing_ = false;
                    return;
                }
                self->ws_.next_layer().Gather();
                self->pieceBytes_ = 0;
                self->WriteGathered(k, at);
            });
            return;
        }
        const auto message = sending_[k].MessageAt(at);
        pieceBytes_ += message.size();
        ws_.async_write(asio::buffer(message.data(), message.size()),
                        [self = shared_from_this(), k, at](beast::error_code ec, size_t) {
                            if (ec) {
                                self->ws_.next_layer().Flush([self](beast::error_code) {
                                    self->queuedBytes_ -= self->sendingBytes_;
                                    self->sendingBytes_ = 0;
                                    self->sending_.clear();
                                    self->writing_ = false;
                                });
                                return;
                            }
                            self->WriteGathered(k, at);
                        });
    }

    // The first close wins and later codes are ignored. If a write is running, only the wish is
    // noted here, and WriteNext sends the close when that write ends.
    void CloseWith(uint16_t code, const std::string& reason) {
        if (closing_) return;
        closing_ = true;
        closeCode_ = code;
        closeReason_ = reason;
        if (!writing_) SendClose();
    }

    void SendClose() {
        closeSent_ = true;
        websocket::close_reason why(static_cast<websocket::close_code>(closeCode_), closeReason_);
        // The handler does nothing, but its pointer keeps the stream alive until the close is
        // done.
        ws_.async_close(why, [self = shared_from_this()](beast::error_code) {});
    }

    Server::Impl& s_;
    std::unique_ptr<Slot> slot_;
    static constexpr size_t kGatherBytes = 64 * 1024;
    websocket::stream<GatherStream> ws_;
    beast::flat_buffer buffer_;
    uint64_t conn_;
    std::string peer_;
    const int64_t accountId_;      // 0 for a refused connection
    const std::string tokenHash_;  // of the token it was opened with
    bool joined_ = false, accepted_ = false, revoked_ = false;
    std::mutex mailMutex_;
    std::vector<GameLoop::Batch> mailbox_;       // under mailMutex_: handed over, not yet on the strand
    bool mailNamed_ = false;                     // under mailMutex_: in the server's ready list
    std::vector<GameLoop::Batch> taken_;         // strand only: the mailbox's swap
    std::deque<GameLoop::Batch> queue_;          // not yet written
    std::vector<GameLoop::Batch> sending_;       // being written, gathered
    size_t queuedBytes_ = 0, sendingBytes_ = 0;  // of the messages themselves; queuedBytes_ counts both
    size_t pieceBytes_ = 0;                      // of the TLS write being gathered
    bool writing_ = false, closing_ = false, closeSent_ = false;
    // Zero means that no close was asked for.
    uint16_t closeCode_ = 0;
    std::string closeReason_;
    std::chrono::steady_clock::time_point windowStart_{};
    int windowCount_ = 0;

    friend struct Server::Impl;
};

// ---- HTTP: the account API and the upgrade
// ------------------------------------------------------------------

class HttpConn : public std::enable_shared_from_this<HttpConn> {
  public:
    HttpConn(Server::Impl& s, std::unique_ptr<Slot> slot, tcp::socket&& socket, std::string peer,
             std::string address)
        : s_(s),
          slot_(std::move(slot)),
          stream_(std::move(socket), s.tls),
          hello_(stream_.get_executor()),
          peer_(std::move(peer)),
          address_(std::move(address)) {}

    void Run() {
        // Until its first byte a client has only a moment: a socket that stays silent would hold its
        // place for the whole handshake's time.
        hello_.expires_after(s_.config.helloTimeout);
        hello_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->spoke_) return;
            self->s_.log->debug("connection from {} closed: nothing sent", self->peer_);
            beast::get_lowest_layer(self->stream_).close();
        });
        beast::get_lowest_layer(stream_).socket().async_wait(
            tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
                self->spoke_ = true;
                self->hello_.cancel();
                if (!ec) self->Handshake();
            });
    }

  private:
    void Handshake() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(10));
        stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                self->s_.log->debug("TLS handshake with {} failed: {}", self->peer_, ec.message());
                return;
            }
            self->ReadRequest();
        });
    }

    void ReadRequest() {
        // A parser reads one message only, so each request needs a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(s_.config.maxBodyBytes);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(15));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
    }

    void OnRequest(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == asio::ssl::error::stream_truncated) return Shutdown();
        if (ec == http::error::body_limit) {
            s_.log->warn("request from {} refused: a body over {} bytes", peer_, s_.config.maxBodyBytes);
            return Reply(413, R"({"ok":false,"error":"Слишком длинный запрос."})", false);
        }
        if (ec) {
            if (ec != beast::error::timeout)
                s_.log->debug("request from {} not read: {}", peer_, ec.message());
            return;
        }
        req_ = parser_->release();
        const std::string_view target(req_.target().data(), req_.target().size());
        const size_t q = target.find('?');
        const std::string_view path = target.substr(0, q);
        const std::string_view query =
            q == std::string_view::npos ? std::string_view() : target.substr(q + 1);

        if (websocket::is_upgrade(req_)) {
            if (path != "/ws") return Reply(404, R"({"ok":false,"error":"Нет такого адреса."})", false);
            return Upgrade(query);
        }
        if (path.substr(0, 5) != "/api/")
            return Reply(404, R"({"ok":false,"error":"Нет такого адреса."})", req_.keep_alive());
        using Call = ApiReply (Accounts::*)(const std::string&, const std::string&);
        static const std::map<std::string_view, Call> kRoutes = {
            {"/api/register", &Accounts::Register},
            {"/api/login", &Accounts::Login},
            {"/api/reset/request", &Accounts::ResetRequest},
            {"/api/reset/confirm", &Accounts::ResetConfirm},
            {"/api/logout", &Accounts::Logout},
        };
        const auto route = kRoutes.find(path);
        if (route == kRoutes.end())
            return Reply(404, R"({"ok":false,"error":"Нет такого запроса."})", req_.keep_alive());
        if (req_.method() != http::verb::post)
            return Reply(405, R"({"ok":false,"error":"Только POST."})", req_.keep_alive());
        if (!s_.Allow(address_)) {
            uint64_t skipped = 0;
            if (s_.refusedRequests.Pass(skipped))
                s_.log->warn("request {} from {} refused: too many requests{}", std::string(path), peer_,
                             AndMore(skipped));
            return Reply(429, R"({"ok":false,"error":"Слишком много попыток — подождите минуту."})",
                         req_.keep_alive());
        }
        // Hashing a password takes a while and much memory: it runs on its own threads, with a bounded
        // queue, so that a crowd of requests is told to come back instead of delaying every one. A
        // sign-out hashes nothing and revokes a token that may be stolen: it is never turned away.
        const int limit = std::max(1, s_.config.hashThreads) + std::max(0, s_.config.maxHashWaiting);
        if (++s_.hashJobs > limit && route->second != &Accounts::Logout) {
            --s_.hashJobs;
            s_.log->warn("request {} from {} refused: {} account requests are waiting already",
                         std::string(path), peer_, s_.config.maxHashWaiting);
            return Reply(503, R"({"ok":false,"error":"Сервер занят, попробуйте через минуту."})",
                         req_.keep_alive());
        }
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        asio::post(*s_.hashPool, [self = shared_from_this(), call = route->second] {
            struct Done {
                std::atomic<int>& jobs;
                ~Done() { --jobs; }
            } done{self->s_.hashJobs};
            ApiReply reply;
            try {
                reply = ((*self->s_.accounts).*call)(self->req_.body(), self->peer_);
            } catch (const std::exception& e) {
                self->s_.log->error("account request from {} failed: {}", self->peer_, e.what());
                reply = ApiReply{500, R"({"ok":false,"error":"Ошибка сервера."})"};
            }
            asio::post(self->stream_.get_executor(), [self, reply = std::move(reply)] {
                self->Reply(reply.status, reply.body, self->req_.keep_alive());
            });
        });
    }

    void Upgrade(std::string_view query) {
        const uint64_t conn = s_.nextConn++;
        const std::string version = QueryParam(query, "v").value_or("");
        const std::string token = QueryParam(query, "t").value_or("");
        uint16_t refuse = 0;
        std::string why;
        std::shared_ptr<WsSession> session;
        {
            // The token is checked and the session listed under one lock: a revocation either
            // comes first and the check fails, or finds the session in the list.
            std::lock_guard lock(s_.sessionsMutex);
            int64_t account = 0;
            if (version != "1") {
                refuse = CloseOldVersion;
                why = "protocol version";
                s_.log->info("connection {} from {} refused: protocol version {}", conn, peer_,
                             LogText(version, 16));
            } else if (const auto id = s_.accounts->CheckToken(token)) {
                account = *id;
                s_.log->info("connection {} from {}: account {}", conn, peer_, account);
            } else {
                refuse = CloseAuth;
                why = "bad token";
                s_.log->info("connection {} from {} refused: unknown or revoked token", conn, peer_);
            }
            session = std::make_shared<WsSession>(s_, std::move(slot_), std::move(stream_), conn, peer_,
                                                  account, account ? Accounts::Sha256(token) : std::string());
            s_.sessions[conn] = session;
        }
        session->Start(std::move(req_), refuse, why);
    }

    void Reply(int status, std::string body, bool keepAlive) {
        // The write refers to the response until it ends, so its handler shares ownership. 11 is
        // Beast's way to say HTTP/1.1.
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
        res->set(http::field::server, kServerName);
        res->set(http::field::content_type, "application/json; charset=utf-8");
        res->set(http::field::cache_control, "no-store");
        // The 99th kept reply still allows another request (99 < 100); the 100th closes the
        // connection. The counter moves only if the client wants to keep it.
        res->keep_alive(keepAlive && ++served_ < 100);
        res->body() = std::move(body);
        // Sets the content length from the body, so it has to come after the body is filled in.
        res->prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(15));
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec) return;
            // The next request is read only after this reply is out, so one connection never has
            // two in work.
            if (res->keep_alive()) return self->ReadRequest();
            self->Shutdown();
        });
    }

    void Shutdown() {
        // A client that never answers the TLS shutdown is let go after this time.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(3));
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

    Server::Impl& s_;
    std::unique_ptr<Slot> slot_;
    TlsStream stream_;
    asio::steady_timer hello_;
    bool spoke_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request req_;
    std::string peer_, address_;
    int served_ = 0;
};

// ---- the listener and the rest
// -----------------------------------------------------------------------------

void Server::Impl::Accept() {
    acceptor->async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec != asio::error::operation_aborted) {
                log->warn("accept failed: {}", ec.message());
                Accept();
            }
            return;
        }
        beast::error_code pe;
        const auto remote = socket.remote_endpoint(pe);
        if (pe) {  // gone again before it could be seen
            socket.close(pe);
            return Accept();
        }
        const auto address = Unmapped(remote.address());
        const std::string peer = PeerName(tcp::endpoint(address, remote.port()));
        const std::string key = address.to_string();
        uint64_t skipped = 0;
        switch (Admit(key)) {
            case Admitted::Yes:
                std::make_shared<HttpConn>(*this, std::make_unique<Slot>(*this, key), std::move(socket), peer,
                                           key)
                    ->Run();
                break;
            case Admitted::ServerFull:
                if (refusedFull.Pass(skipped))
                    log->warn("connection from {} refused: {} connections already{}", peer,
                              config.maxConnections, AndMore(skipped));
                socket.close(pe);
                break;
            case Admitted::AddressFull:
                if (refusedAddress.Pass(skipped))
                    log->warn("connection from {} refused: {} connections from its address already{}", peer,
                              config.maxConnectionsPerAddress, AndMore(skipped));
                socket.close(pe);
                break;
        }
        Accept();
    });
}

Server::Impl::Admitted Server::Impl::Admit(const std::string& address) {
    std::lock_guard lock(countsMutex);
    if (connections >= config.maxConnections) return Admitted::ServerFull;
    const auto it = perAddress.find(address);
    if (!config.loadTest && (it == perAddress.end() ? 0 : it->second) >= config.maxConnectionsPerAddress)
        return Admitted::AddressFull;
    ++perAddress[address];
    connections++;
    return Admitted::Yes;
}

void Server::Impl::Release(const std::string& address) {
    std::lock_guard lock(countsMutex);
    connections--;
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

bool Server::Impl::Allow(const std::string& address) {
    return config.loadTest || buckets->Take(address, std::chrono::steady_clock::now());
}

void Server::Impl::Revoke(int64_t accountId, const std::string& tokenHash) {
    std::vector<std::shared_ptr<WsSession>> open;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto& [id, weak] : sessions)
            if (auto p = weak.lock()) open.push_back(std::move(p));
    }
    // Sorted out of the lock: the last reference to a session may go here, and it takes the lock.
    for (auto& p : open)
        if (p->accountId_ == accountId && (tokenHash.empty() || p->tokenHash_ == tokenHash)) p->Revoke();
}

void Server::Impl::Ready(std::shared_ptr<WsSession> session) {
    bool post;
    {
        std::lock_guard lock(readyMutex);
        ready.push_back(std::move(session));
        post = !readyPosted;
        readyPosted = true;
    }
    if (post) asio::post(ioc, [this] { TakeReady(); });
}

void Server::Impl::TakeReady() {
    // A share at a time, the rest posted on at once: the I/O threads write the connections out side by side.
    constexpr size_t kShare = 32;
    std::vector<std::shared_ptr<WsSession>> share;
    bool more;
    {
        std::lock_guard lock(readyMutex);
        const size_t n = std::min(kShare, ready.size());
        share.assign(std::make_move_iterator(ready.end() - static_cast<std::ptrdiff_t>(n)),
                     std::make_move_iterator(ready.end()));
        ready.resize(ready.size() - n);
        more = readyPosted = !ready.empty();
    }
    if (more) asio::post(ioc, [this] { TakeReady(); });
    // Each on its own strand, at once when the strand is free.
    for (auto& session : share) {
        const auto executor = session->ws_.get_executor();
        asio::dispatch(executor, [self = std::move(session)] { self->TakeMail(); });
    }
}

void Server::Impl::Forget(uint64_t conn) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(conn);
    if (sessions.empty()) sessionsGone.notify_all();
}

Server::Server(ServerConfig config, std::unique_ptr<Sea> sea) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    impl_->sea = std::move(sea);
}

// Does nothing if the server never started or was already stopped.
Server::~Server() {
    Stop();
}

bool Server::Start(std::string& error) {
    Impl& s = *impl_;
    if (s.started) return true;
    // Without its per-address limits the server is open to any one peer's flood: only this machine
    // may be the peer.
    if (s.config.loadTest) {
        beast::error_code ec;
        const auto address = asio::ip::make_address(s.config.listenHost, ec);
        if (ec || !Unmapped(address).is_loopback()) {
            error =
                "--load-test lifts the limits that guard the server against one peer: it listens only "
                "on a loopback address (127.0.0.0/8 or ::1), not on " +
                s.config.listenHost;
            return false;
        }
        s.config.accounts.signInWaits = false;
    }
    s.dataDir = s.config.dataDir.empty() ? DefaultDataDir() : s.config.dataDir;
    if (!MakePrivateDir(s.dataDir, error)) return false;
    // One server per data folder: two would overwrite each other's captains.
    const std::string lockFile = (std::filesystem::path(s.dataDir) / "server.lock").string();
    s.lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s.lockFd < 0 || ::flock(s.lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = "another kordavea-server uses " + s.dataDir + " (or " + lockFile + " cannot be opened)";
        if (s.lockFd >= 0) ::close(s.lockFd);
        s.lockFd = -1;
        return false;
    }

    const std::string logFile = LogFile();
    try {
        std::vector<spdlog::sink_ptr> sinks;
        // 10 MB a file, the last three kept beside it (server.log.1 …).
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFile, 10 << 20, 3));
        if (s.config.logToStderr) sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        s.log = std::make_shared<spdlog::logger>("kordavea-server", sinks.begin(), sinks.end());
        s.log->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
        s.log->set_level(spdlog::level::info);
        s.log->flush_on(spdlog::level::info);
    } catch (const std::exception& e) {
        error = "cannot write the log " + logFile + ": " + e.what();
        return false;
    }
    NarrowFile(logFile);

    if (!EnsureCertificates(s.dataDir, s.certs, error)) return false;
    if (s.certs.madeCa) s.log->info("made a certificate authority: {}", s.certs.caFile);
    if (s.certs.madeCert) s.log->info("made the server certificate: {}", s.certs.certFile);

    s.db = Database::Open(DatabaseFile(), error);
    if (!s.db) return false;
    for (const char* suffix : {"", "-wal", "-shm"}) NarrowFile(DatabaseFile() + suffix);
    s.db->Prune(static_cast<int64_t>(std::time(nullptr)));

    if (!s.sea) {
        error = "no game to run";
        return false;
    }
    const Captain start = s.sea->StartingCaptain();
    s.loop = std::make_unique<GameLoop>(std::move(s.sea), *s.db, s.log);
    s.accounts = std::make_unique<Accounts>(*s.db, s.log, s.config.accounts);
    s.accounts->SetStartingCaptain(start);
    s.accounts->revoked = [&s](int64_t accountId, const std::string& tokenHash) {
        s.Revoke(accountId, tokenHash);
    };
    s.buckets =
        std::make_unique<RateBuckets>(s.config.apiBurst, s.config.apiPerSecond, s.config.apiAddresses);

    try {
        s.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                          ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                          ssl::context::single_dh_use);
        s.tls.use_certificate_chain_file(s.certs.certFile);
        s.tls.use_private_key_file(s.certs.keyFile, ssl::context::pem);

        beast::error_code ec;
        const auto address = asio::ip::make_address(s.config.listenHost, ec);
        if (ec) {
            error = "--listen: not an address: " + s.config.listenHost;
            return false;
        }
        const tcp::endpoint endpoint(address, s.config.listenPort);
        s.acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(s.ioc));
        s.acceptor->open(endpoint.protocol());
        s.acceptor->set_option(tcp::acceptor::reuse_address(true));
        s.acceptor->bind(endpoint);
        s.acceptor->listen(asio::socket_base::max_listen_connections);
        s.port = s.acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        error = "cannot listen on " + s.config.listenHost + ":" + std::to_string(s.config.listenPort) + ": " +
                e.what();
        return false;
    }

    s.loop->Start();
    s.hashPool = std::make_unique<asio::thread_pool>(std::max(1, s.config.hashThreads));
    s.Accept();
    for (int i = 0; i < std::max(1, s.config.ioThreads); ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    s.started = true;
    if (s.config.loadTest)
        s.log->warn(
            "LOAD TEST: the per-address limits are off (connections from one address, account requests, "
            "waits after failed sign-ins); for load tests on this machine only");
    s.log->info("listening on {} (data in {})", Address(), s.dataDir);
    return true;
}

void Server::Stop() {
    Impl& s = *impl_;
    if (!s.started || s.stopped) return;
    s.stopped = true;
    s.log->info("stopping: closing every connection");
    asio::post(s.acceptor->get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor->close(ec);
    });
    // The game first: what its last step said is in the connections' queues before they close.
    s.loop->Stop();  // every captain stored
    std::vector<std::shared_ptr<WsSession>> open;
    {
        std::lock_guard lock(s.sessionsMutex);
        for (auto& [id, weak] : s.sessions)
            if (auto p = weak.lock()) open.push_back(std::move(p));
    }
    for (auto& p : open) p->Kick(1000, "server stops");
    open.clear();
    {
        std::unique_lock lock(s.sessionsMutex);
        s.sessionsGone.wait_for(lock, std::chrono::seconds(5), [&s] { return s.sessions.empty(); });
    }
    s.hashPool->join();
    s.ioc.stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    {
        // Connections named after the last share was taken: gone with their sockets' context.
        std::vector<std::shared_ptr<WsSession>> left;
        {
            std::lock_guard lock(s.readyMutex);
            left.swap(s.ready);
        }
    }
    if (const uint64_t n = s.refusedFull.TakeSkipped())
        s.log->warn("{} more connections refused since the last such line: {} connections already", n,
                    s.config.maxConnections);
    if (const uint64_t n = s.refusedAddress.TakeSkipped())
        s.log->warn(
            "{} more connections refused since the last such line: {} connections from its address "
            "already",
            n, s.config.maxConnectionsPerAddress);
    if (const uint64_t n = s.refusedRequests.TakeSkipped())
        s.log->warn("{} more requests refused since the last such line: too many requests", n);
    s.db->Checkpoint();
    s.accounts.reset();
    s.db.reset();
    s.log->info("stopped; the database is closed");
    s.log->flush();
    ::close(s.lockFd);
    s.lockFd = -1;
}

uint16_t Server::Port() const {
    // Zero until Start has bound the socket.
    return impl_->port;
}

std::string Server::Address() const {
    const std::string& h = impl_->config.listenHost;
    // Host "::1" and port 4000 give "[::1]:4000"; a host without a colon gets no brackets.
    return (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port);
}

const std::string& Server::DataDir() const {
    return impl_->dataDir;
}

std::string Server::CaFile() const {
    return impl_->certs.caFile;
}

std::string Server::LogFile() const {
    return (std::filesystem::path(impl_->dataDir) / "server.log").string();
}

std::string Server::DatabaseFile() const {
    return (std::filesystem::path(impl_->dataDir) / "server.db").string();
}

std::shared_ptr<spdlog::logger> Server::Log() const {
    // Empty until Start has made the logger.
    return impl_->log;
}

int Server::HashJobs() const {
    return impl_->hashJobs.load();
}

size_t Server::Sessions() const {
    // The loop's own count, not the size of the session map, in which refused connections are
    // listed too until they end.
    return impl_->loop ? impl_->loop->Sessions() : 0;
}

}  // namespace server
