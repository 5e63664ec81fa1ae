#include "platform/websocket.h"

// One socket is an Impl owned jointly by its facade and by the handlers it has pending on the shared
// I/O context, so a facade may go at any moment: it detaches (no more events, no more send-failure
// calls) and drops the connection; the pending handlers then see `finished` and return.
//
//   shared context ... the I/O context and the TLS context, PollAll, PollUntil
//   URL .............. ParseWsUrl
//   Impl ............. connect (resolve → TCP → TLS → upgrade, one deadline), read loop, write queue,
//                      close, the one place a socket ends (Finish)
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <utility>  // before Asio: its coroutine header uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>

#include "platform/app.h"
#include "platform/log.h"

namespace plat {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Handlers run per PollAll at most this many: a flood of messages cannot hold a frame forever, what
// is left waits for the next frame.
constexpr int kPollBudget = 4096;
constexpr size_t kReadPiece = 64 * 1024;

struct Shared {
    // Declared before the I/O context so it outlives the handlers that context still owns at exit.
    std::shared_ptr<ssl::context> tls;
    std::string tlsCaFile;
    asio::io_context io{1};
    long messagesRaised = 0;  // every message handed to a socket's owner, for the poll's budget
};

Shared& S() {
    static Shared s;
    return s;
}

// The client TLS context: system store plus the --ca-file CA, peers always verified. Rebuilt when the
// CA file changes (tests switch it); sockets keep the context they started with.
std::shared_ptr<ssl::context> ClientTls() {
    auto& s = S();
    const std::string& caFile = App::options().caFile;
    if (s.tls && s.tlsCaFile == caFile) return s.tls;
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec) log::Warn("Не нашёл системные сертификаты для игрового соединения: " + ec.message());
    if (!caFile.empty()) {
        ctx->load_verify_file(caFile, ec);
        if (ec)
            log::Error("Не прочитал сертификат центра из " + caFile +
                       " для игрового соединения: " + ec.message());
    }
    ctx->set_verify_mode(ssl::verify_peer);
    s.tls = ctx;
    s.tlsCaFile = caFile;
    return ctx;
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

// ---- URL -------------------------------------------------------------------------------------------

bool ParseWsUrl(const std::string& url, WsUrl& out) {
    static const std::string scheme = "wss://";
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;  // nothing that could split the request line

    const size_t start = scheme.size();
    const size_t end = url.find_first_of("/?#", start);
    const std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = end == std::string::npos ? "" : url.substr(end);
    if (const size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;

    WsUrl u;
    std::string portText;
    bool bracketed = false;
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        u.host = authority.substr(1, close - 1);
        bracketed = true;
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            portText = after.substr(1);
            if (portText.empty()) return false;
        }
    } else {
        const size_t colon = authority.find(':');
        if (colon != authority.rfind(':')) return false;  // an IPv6 literal needs brackets
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return false;
        }
    }
    if (u.host.empty()) return false;
    if (!portText.empty()) {
        if (!AllDigits(portText) || portText.size() > 5) return false;
        const int port = std::stoi(portText);
        if (port < 1 || port > 65535) return false;
        u.port = static_cast<uint16_t>(port);
    }
    error_code ec;
    const auto address = asio::ip::make_address(u.host, ec);
    u.hostIsIp = !ec;
    if (bracketed && (!u.hostIsIp || !address.is_v6())) return false;
    if (!u.hostIsIp) {
        for (unsigned char c : u.host)
            if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    u.target = rest.empty() ? "/" : rest[0] == '?' ? "/" + rest : rest;
    u.hostHeader =
        (bracketed ? "[" + u.host + "]" : u.host) + (u.port != 443 ? ":" + std::to_string(u.port) : "");
    out = u;
    return true;
}

// ---- a socket ----------------------------------------------------------------------------------------

struct WebSocket::Impl : std::enable_shared_from_this<Impl> {
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    explicit Impl(WebSocket* o, const Limits& l) : owner(o), limits(l) {}

    WebSocket* owner;  // null once the facade is gone
    Limits limits;
    std::shared_ptr<ssl::context> tls;
    tcp::resolver resolver{S().io};
    asio::steady_timer timer{S().io};
    std::unique_ptr<Stream> ws;
    beast::flat_buffer buffer;
    WsUrl url;

    State state = State::Closed;
    bool started = false;
    bool finished = false;
    int closeCode = kCloseNormal;
    std::string closeFailure;

    struct Out {
        std::vector<uint8_t> bytes;
        std::function<void(const std::string&)> onFailure;
    };
    std::deque<Out> outbox;  // the front one is on the wire while `writing`
    bool writing = false;

    // Text frames are not messages: the game protocol is binary only. They are dropped, and said so
    // at most once per kTextWarnEvery with the count since the last warning.
    static constexpr auto kTextWarnEvery = std::chrono::seconds(10);
    int textDropped = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTextWarn;
    void DropText(size_t bytes) {
        ++textDropped;
        const auto now = std::chrono::steady_clock::now();
        if (lastTextWarn && now - *lastTextWarn < kTextWarnEvery) return;
        lastTextWarn = now;
        log::Warn("Сервер прислал текстовый кадр (" + std::to_string(bytes) +
                  " байт): игра говорит только двоичными, кадр пропущен. Пропущено текстовых кадров: " +
                  std::to_string(textDropped));
        textDropped = 0;
    }

    // ---- events: raised only while attached; a throwing handler never breaks the socket's loop ----
    template <class F>
    void Raise(F&& call) {
        if (!owner) return;
        try {
            call(*owner);
        } catch (...) {
        }
    }
    void RaiseOpen() {
        Raise([](WebSocket& w) {
            if (auto f = w.onOpen) f();
        });
    }
    void RaiseError(const std::string& text) {
        Raise([&](WebSocket& w) {
            if (auto f = w.onError) f(text);
        });
    }
    void RaiseClose(int code) {
        Raise([&](WebSocket& w) {
            if (auto f = w.onClose) f(code);
        });
    }
    void RaiseMessage(std::span<const uint8_t> bytes) {
        if (owner) ++S().messagesRaised;
        Raise([&](WebSocket& w) {
            if (auto f = w.onMessage) f(bytes);
        });
    }
    void SendFailed(Out& out, const std::string& why) {
        if (!owner || !out.onFailure) return;
        auto f = std::move(out.onFailure);
        try {
            f(why);
        } catch (...) {
        }
    }

    // ---- connect ----------------------------------------------------------------------------------------
    void Start(const std::string& text) {
        auto self = shared_from_this();
        if (started) {
            asio::post(S().io, [self] { self->RaiseError("сокет уже подключался"); });
            return;
        }
        started = true;
        state = State::Connecting;
        if (!ParseWsUrl(text, url)) {
            asio::post(S().io, [self] { self->Finish("неверный адрес соединения", kCloseAbnormal); });
            return;
        }
        tls = ClientTls();
        ws = std::make_unique<Stream>(S().io, *tls);

        // Name the server for SNI (never for an IP literal) and have OpenSSL check the certificate
        // against that name or address.
        SSL* native = ws->next_layer().native_handle();
        X509_VERIFY_PARAM* param = SSL_get0_param(native);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const bool named = url.hostIsIp ? X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()) == 1
                                        : SSL_set_tlsext_host_name(native, url.host.c_str()) == 1 &&
                                              X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0) == 1;
        if (!named) {
            asio::post(S().io, [self] {
                self->Finish("не задал имя сервера для проверки сертификата", kCloseAbnormal);
            });
            return;
        }

        timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limits.connectTimeoutSeconds)));
        timer.async_wait([self](error_code ec) {
            if (ec || self->finished || self->state != State::Connecting) return;
            self->Finish(
                "подключение не завершилось за " + Seconds(self->limits.connectTimeoutSeconds) + " с",
                kCloseAbnormal);
        });

        if (url.hostIsIp) {
            const tcp::endpoint endpoint(asio::ip::make_address(url.host), url.port);
            beast::get_lowest_layer(*ws).async_connect(endpoint, [self](error_code ec) { self->OnTcp(ec); });
            return;
        }
        resolver.async_resolve(
            url.host, std::to_string(url.port),
            [self](error_code ec, const tcp::resolver::results_type& results) {
                if (self->finished) return;
                if (ec) return self->Finish("не нашёл адрес сервера: " + ec.message(), kCloseAbnormal);
                beast::get_lowest_layer(*self->ws).async_connect(
                    results, [self](error_code ec2, const tcp::endpoint&) { self->OnTcp(ec2); });
            });
    }

    void OnTcp(error_code ec) {
        if (finished) return;
        if (ec) return Finish("не подключился к серверу: " + ec.message(), kCloseAbnormal);
        auto self = shared_from_this();
        ws->next_layer().async_handshake(ssl::stream_base::client,
                                         [self](error_code ec2) { self->OnTls(ec2); });
    }

    void OnTls(error_code ec) {
        if (finished) return;
        if (ec) {
            std::string why = ec.message();
            const long verify = SSL_get_verify_result(ws->next_layer().native_handle());
            if (verify != X509_V_OK) why += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
            return Finish("TLS не согласован: " + why, kCloseAbnormal);
        }
        websocket::stream_base::timeout opt{};
        opt.handshake_timeout = websocket::stream_base::none();  // our one deadline covers it
        opt.idle_timeout = websocket::stream_base::none();       // silence is the game's to judge
        opt.keep_alive_pings = false;
        ws->set_option(opt);
        ws->set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "Kordavea/" KORDAVEA_VERSION);
        }));
        ws->read_message_max(0);  // no limit of Beast's: Read checks the size itself
        ws->binary(true);
        auto self = shared_from_this();
        ws->async_handshake(url.hostHeader, url.target, [self](error_code ec2) { self->OnUpgrade(ec2); });
    }

    void OnUpgrade(error_code ec) {
        if (finished) return;
        if (ec) return Finish("WebSocket не открылся: " + ec.message(), kCloseAbnormal);
        timer.cancel();
        state = State::Open;
        // From now on a close handshake or a failing teardown is bounded too.
        websocket::stream_base::timeout opt{};
        opt.handshake_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limits.closeTimeoutSeconds));
        opt.idle_timeout = websocket::stream_base::none();
        opt.keep_alive_pings = false;
        ws->set_option(opt);
        RaiseOpen();
        if (finished) return;  // the open handler closed it
        Read();
        Pump();
    }

    // ---- read loop ----------------------------------------------------------------------------------------
    // Messages come in pieces so their size is checked as they grow: one oversized frame header
    // costs nothing, and the connection ends before more than a piece past the limit is held.
    void Read() {
        auto self = shared_from_this();
        ws->async_read_some(buffer, kReadPiece, [self](error_code ec, std::size_t) {
            if (self->finished) return;
            if (ec) return self->ReadFailed(ec);
            if (self->buffer.size() > self->limits.maxMessageBytes)
                return self->Finish(
                    "сообщение больше " + std::to_string(self->limits.maxMessageBytes) + " байт", 1009);
            if (self->ws->is_message_done()) {
                const auto data = self->buffer.cdata();
                if (self->ws->got_text())
                    self->DropText(data.size());
                else
                    self->RaiseMessage(
                        std::span<const uint8_t>(static_cast<const uint8_t*>(data.data()), data.size()));
                self->buffer.consume(self->buffer.size());
                if (self->finished) return;
            }
            self->Read();
        });
    }

    void ReadFailed(error_code ec) {
        if (ec == websocket::error::closed) {
            // A close frame: the peer's code, or ours when we started the close.
            const int code = ws->reason().code;
            if (state == State::Closing) return Finish("", code ? code : closeCode);
            return Finish("", code ? code : 1005);
        }
        if (state == State::Closing) closeFailure = ec.message();
        Finish("связь оборвалась: " + ec.message(), kCloseAbnormal);
    }

    // ---- write queue ------------------------------------------------------------------------------------
    void Queue(std::vector<uint8_t> bytes, std::function<void(const std::string&)> onFailure) {
        Out out{std::move(bytes), std::move(onFailure)};
        if (state != State::Open) {
            SendFailed(out, "соединение " + Name());
            return;
        }
        outbox.push_back(std::move(out));
        Pump();
    }

    void Pump() {
        if (writing || outbox.empty() || state != State::Open || finished) return;
        writing = true;
        auto self = shared_from_this();
        ws->async_write(asio::buffer(outbox.front().bytes), [self](error_code ec, std::size_t) {
            self->writing = false;
            Out done = std::move(self->outbox.front());
            self->outbox.pop_front();
            if (ec)
                self->SendFailed(done,
                                 ec == asio::error::operation_aborted ? "соединение закрыто" : ec.message());
            self->Pump();
        });
    }

    // ---- close ----------------------------------------------------------------------------------------
    void CloseWith(int code) {
        if (finished || state == State::Closing) return;
        closeCode = code;
        if (state != State::Open) {  // still connecting: just drop it
            // Events are raised only inside PollAll, never from the caller's Close.
            finished = true;
            state = State::Closed;
            Abort();
            FailQueued();
            asio::post(S().io, [self = shared_from_this(), code] { self->RaiseClose(code); });
            return;
        }
        state = State::Closing;
        auto self = shared_from_this();
        timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limits.closeTimeoutSeconds)));
        timer.async_wait([self](error_code ec) {
            if (ec || self->finished) return;
            self->closeFailure =
                "сервер не ответил на закрытие за " + Seconds(self->limits.closeTimeoutSeconds) + " с";
            self->Finish(self->closeFailure, kCloseAbnormal);
        });
        ws->async_close(websocket::close_reason(static_cast<uint16_t>(code)), [self](error_code ec) {
            if (self->finished) return;
            if (ec) {
                self->closeFailure = ec.message();
                return self->Finish("закрытие не удалось: " + ec.message(), kCloseAbnormal);
            }
            const int echoed = self->ws->reason().code;
            self->Finish("", echoed ? echoed : self->closeCode);
        });
    }

    // Drops the transport at once; pending handlers complete with errors and see `finished`.
    void Abort() {
        timer.cancel();
        resolver.cancel();
        if (ws) {
            error_code ignored;
            beast::get_lowest_layer(*ws).socket().close(ignored);
        }
    }

    // The one way a socket ends: error event (when there is a text), then the close event.
    void Finish(const std::string& error, int code) {
        if (finished) return;
        finished = true;
        state = State::Closed;
        Abort();
        FailQueued();
        if (!error.empty()) RaiseError(error);
        RaiseClose(code);
    }

    // Messages still waiting never went out; the one on the wire reports from its handler.
    void FailQueued() {
        for (size_t i = writing ? 1 : 0; i < outbox.size(); ++i) SendFailed(outbox[i], "соединение закрыто");
        if (writing) {
            outbox.erase(outbox.begin() + 1, outbox.end());
        } else {
            outbox.clear();
        }
    }

    void Detach() {
        owner = nullptr;
        for (auto& out : outbox) out.onFailure = nullptr;
        if (!finished) {
            finished = true;
            state = State::Closed;
            Abort();
        }
    }

    std::string Name() const {
        switch (state) {
            case State::Connecting:
                return "подключается";
            case State::Open:
                return "открыто";
            case State::Closing:
                return "закрывается";
            case State::Closed:
                return "закрыто";
        }
        return "закрыто";
    }
};

// ---- facade ----------------------------------------------------------------------------------------

WebSocket::WebSocket() : WebSocket(Limits{}) {}

WebSocket::WebSocket(const Limits& limits) : impl_(std::make_shared<Impl>(this, limits)) {}

WebSocket::~WebSocket() {
    impl_->Detach();
}

void WebSocket::Connect(const std::string& url) {
    impl_->Start(url);
}

void WebSocket::Send(std::vector<uint8_t> bytes, std::function<void(const std::string&)> onFailure) {
    impl_->Queue(std::move(bytes), std::move(onFailure));
}

void WebSocket::Close(int code) {
    impl_->CloseWith(code);
}

WebSocket::State WebSocket::state() const {
    return impl_->state;
}

std::string WebSocket::StateName() const {
    return impl_->Name();
}

std::string WebSocket::CloseFailure() const {
    return impl_->closeFailure;
}

void WebSocket::PollAll() {
    PollAll(PollBudget{});
}

void WebSocket::PollAll(const PollBudget& budget) {
    auto& s = S();
    auto& io = s.io;
    if (io.stopped()) io.restart();
    // A read handler raises at most one message and starts the next read only after it: stopping
    // between handlers leaves the rest of the stream where it is.
    const long first = s.messagesRaised;
    const auto start = std::chrono::steady_clock::now();
    const auto allowed = std::chrono::duration<double>(budget.seconds);
    for (int i = 0; i < kPollBudget; ++i) {
        if (io.poll_one() == 0) break;
        if (io.stopped()) io.restart();
        if (s.messagesRaised - first >= budget.messages) break;
        if (std::chrono::steady_clock::now() - start >= allowed) break;
    }
}

bool WebSocket::PollUntil(const std::function<bool()>& done, double maxSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    for (;;) {
        PollAll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace plat
