// kordavea_swarm: puts a crowd of captains on a local kordavea-server to see how it bears the load.
// Each one signs up through the account API (or signs in, when the name is taken from an earlier
// run), opens the game connection and then, every fixed step, sends steering that changes now and
// then and fires a broadside at random. A few dozen sign-ups go at once (fewer than the server's
// hashing queue holds; a busy answer is asked again), the crowd is spread over a few I/O threads, and
// each captain reads from the moment it is at sea; once everyone is there, they all sail for the given
// time, and the tool says what each captain received in it.
// It talks to loopback only, with bounded counts and time, and stops by itself, closing every
// connection.
//
// Two hostile checks of the account service instead of the crowd: --wrong-burst N sends N wrong
// sign-ins at once (unknown logins, each from its own loopback address when the host is 127.0.0.1)
// and times one real sign-in behind them; --reset-flood N asks N reset codes for one captain's
// public name. Each prints what the server answered.
//
//   kordavea_swarm --port 4443 [--host 127.0.0.1|::1] [--clients 20] [--seconds 60] [--seed 1]
//                  [--threads 4] [--ca loopback-ca.pem] [--wrong-burst N | --reset-flood N]
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "net/wire.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr int MaxClients = 2000;
constexpr int MaxThreads = 16;
// Sign-ups at once: the server hashes a couple at a time and holds 32 more waiting; this many keeps
// its threads busy without filling the queue for anyone else.
constexpr int SignUpsAtOnce = 24;
// The longest one captain's sign-up may take, busy answers and waits included.
constexpr auto SignUpTime = std::chrono::seconds(120);
constexpr int MaxBurst = 500;
constexpr int MaxSeconds = 600;
constexpr auto StepTime = std::chrono::milliseconds(20);
// The server admits a few dozen connections from one address: over IPv4 the crowd comes from
// 127.0.0.1, 127.0.0.2 … in groups of this many, all of them this machine.
constexpr int CaptainsPerAddress = 16;

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    int clients = 20;
    int seconds = 60;
    uint32_t seed = 1;
    int threads = 4;
    std::string ca;  // verify the server against this; without it the loopback peer is taken as is
    int wrongBurst = 0, resetFlood = 0;
};

std::optional<int> Int(const std::string& s, int lo, int hi) {
    try {
        size_t used = 0;
        const long v = std::stol(s, &used);
        if (used != s.size() || v < lo || v > hi) return std::nullopt;
        return static_cast<int>(v);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string v = hasValue ? argv[i + 1] : "";
        std::optional<int> n;
        if (a == "--host" && hasValue) {
            o.host = v;
        } else if (a == "--port" && hasValue && (n = Int(v, 1, 65535))) {
            o.port = *n;
        } else if (a == "--clients" && hasValue && (n = Int(v, 1, MaxClients))) {
            o.clients = *n;
        } else if (a == "--seconds" && hasValue && (n = Int(v, 1, MaxSeconds))) {
            o.seconds = *n;
        } else if (a == "--seed" && hasValue && (n = Int(v, 0, 1 << 30))) {
            o.seed = static_cast<uint32_t>(*n);
        } else if (a == "--threads" && hasValue && (n = Int(v, 1, MaxThreads))) {
            o.threads = *n;
        } else if (a == "--ca" && hasValue) {
            o.ca = v;
        } else if (a == "--wrong-burst" && hasValue && (n = Int(v, 1, MaxBurst))) {
            o.wrongBurst = *n;
        } else if (a == "--reset-flood" && hasValue && (n = Int(v, 1, MaxBurst))) {
            o.resetFlood = *n;
        } else {
            std::fprintf(stderr, "Не понял аргумент «%s» (или его значение вне границ)\n", a.c_str());
            return std::nullopt;
        }
        ++i;
    }
    if (o.port == 0) {
        std::fprintf(stderr, "Нужен --port: порт сервера на этой машине\n");
        return std::nullopt;
    }
    if (o.host != "127.0.0.1" && o.host != "::1") {
        std::fprintf(stderr, "Нагрузка идёт только на эту машину: --host 127.0.0.1 или ::1, не «%s»\n",
                     o.host.c_str());
        return std::nullopt;
    }
    // ::1 is one address, and the server admits 32 connections from one address.
    if (o.host == "::1" && o.clients > 32) {
        std::fprintf(stderr,
                     "С ::1 сервер примет не больше 32 соединений: --clients до 32 или --host 127.0.0.1\n");
        return std::nullopt;
    }
    return o;
}

std::string PercentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A blocking socket whose reads and writes give up after a while, so a silent server cannot hold
// the tool past its time.
void SetTimeouts(tcp::socket& s, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Connects from the loopback address of this captain's group (IPv4), or from ::1.
void Connect(tcp::socket& s, const Options& o, int captain) {
    const tcp::endpoint to(asio::ip::make_address(o.host), static_cast<uint16_t>(o.port));
    s.open(to.protocol());
    if (to.address().is_v4()) {
        asio::ip::address_v4::bytes_type from = {127, 0, 0,
                                                 static_cast<uint8_t>(1 + captain / CaptainsPerAddress)};
        s.bind(tcp::endpoint(asio::ip::address_v4(from), 0));
    }
    s.connect(to);
}

std::string HostHeader(const Options& o) {
    return (o.host == "::1" ? "[::1]" : o.host) + ":" + std::to_string(o.port);
}

// One account request on a connection of its own, opened (and from a chosen loopback address) before
// the request is sent, so that a burst can be made ready first and then sent at once.
struct Asker {
    Asker(asio::io_context& ioc, ssl::context& ctx) : stream(ioc, ctx) {}

    bool Open(const Options& o, const std::string& from = "") {
        try {
            auto& sock = stream.next_layer();
            const tcp::endpoint to(asio::ip::make_address(o.host), static_cast<uint16_t>(o.port));
            sock.open(to.protocol());
            if (!from.empty()) sock.bind(tcp::endpoint(asio::ip::make_address(from), 0));
            sock.connect(to);
            SetTimeouts(sock, 10);
            stream.handshake(ssl::stream_base::client);
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "соединение не открылось: %s\n", e.what());
            return false;
        }
    }

    // The reply's status and body; status 0 when the exchange failed.
    std::pair<int, std::string> Ask(const Options& o, const std::string& path, const std::string& body) {
        try {
            http::request<http::string_body> req{http::verb::post, path, 11};
            req.set(http::field::host, HostHeader(o));
            req.set(http::field::content_type, "application/json");
            req.body() = body;
            req.prepare_payload();
            http::write(stream, req);
            beast::flat_buffer buf;
            http::response<http::string_body> res;
            http::read(stream, buf, res);
            beast::error_code ec;
            stream.shutdown(ec);
            return {static_cast<int>(res.result_int()), res.body()};
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            return {0, ""};
        }
    }

    beast::ssl_stream<tcp::socket> stream;
};

// One JSON POST over HTTPS; the reply's body, or none when the exchange failed.
std::optional<std::string> Post(asio::io_context& ioc, ssl::context& ctx, const Options& o, int captain,
                                const std::string& path, const std::string& body) {
    Asker a(ioc, ctx);
    // Each group of captains from its own loopback address, as the crowd's game connections are.
    std::string from;
    if (asio::ip::make_address(o.host).is_v4())
        from = "127.0.0." + std::to_string(1 + captain / CaptainsPerAddress);
    if (!a.Open(o, from)) return std::nullopt;
    auto [status, reply] = a.Ask(o, path, body);
    if (status == 0) return std::nullopt;
    return reply;
}

std::optional<std::string> TokenOf(const std::optional<std::string>& reply) {
    if (!reply) return std::nullopt;
    const auto j = nlohmann::json::parse(*reply, nullptr, false);
    if (!j.is_object() || !j.value("ok", false)) return std::nullopt;
    const std::string token = j.value("token", std::string());
    if (token.empty()) return std::nullopt;
    return token;
}

// One captain of the crowd, driven from the single I/O thread.
struct Captain : std::enable_shared_from_this<Captain> {
    using Ws = websocket::stream<beast::ssl_stream<tcp::socket>>;
    Captain(asio::io_context& ioc, ssl::context& ctx, uint32_t seed) : ws(ioc, ctx), timer(ioc), rng(seed) {}

    Ws ws;
    asio::steady_timer timer;
    beast::flat_buffer in;
    std::vector<uint8_t> out;
    std::mt19937 rng;
    bool writing = false, open = false, closing = false;
    bool lost = false;  // ended by the server (or the network) before it was closed here
    uint32_t seq = 0;
    int fireSteps = 0, side = 0, steerSteps = 0;
    float throttle = 0.7f, rudder = 0;
    std::atomic<uint64_t> received{0}, bytes{0}, sent{0};  // read by the main thread while it sails
    std::array<uint64_t, 256> byOpcode{};
    std::function<void()> onDone;  // once the connection has ended, for whatever reason

    void Ended() {
        if (!open) return;
        open = false;
        lost = !closing;
        timer.cancel();
        if (onDone) onDone();
    }

    // At sea: what the server sends is read from now on (a connection left unread would be dropped
    // as too slow), while the input waits for Sail, so that the crowd sails together.
    void Start() {
        open = true;
        Read();
    }
    void Sail() {
        if (open && !closing) Tick();
    }

    void Read() {
        ws.async_read(in, [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) {
                self->Ended();
                return;
            }
            self->received.fetch_add(1, std::memory_order_relaxed);
            self->bytes.fetch_add(n, std::memory_order_relaxed);
            const auto data = self->in.cdata();
            if (n > 0) self->byOpcode[*static_cast<const uint8_t*>(data.data())] += 1;
            self->in.consume(n);
            self->Read();
        });
    }

    void Tick() {
        timer.expires_after(StepTime);
        timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || !self->open || self->closing) return;
            self->Send();
            self->Tick();
        });
    }

    // One step's input: steering that changes every few seconds, a broadside now and then.
    void Send() {
        if (steerSteps-- <= 0) {
            std::uniform_real_distribution<float> t(0.35f, 1.0f), r(-1.0f, 1.0f);
            throttle = t(rng);
            rudder = r(rng) * r(rng);
            steerSteps = std::uniform_int_distribution<int>(50, 250)(rng);
        }
        if (fireSteps <= 0 && std::uniform_int_distribution<int>(0, 199)(rng) == 0) {
            fireSteps = 13;  // about a quarter second, as a key press holds it
            side = std::uniform_int_distribution<int>(0, 2)(rng);
        }
        const bool fire = fireSteps-- > 0;
        if (writing) return;  // the server is slow to take them: this step's input is dropped
        PacketWriter w(C2S_Input);
        w.U32(++seq).U8(0).U8(5);  // steering, not the waypoint; 5 × 4 ms
        w.I8(static_cast<int8_t>(throttle * 100)).I8(static_cast<int8_t>(rudder * 100));
        w.U8(fire ? 1 : 0).U8(static_cast<uint8_t>(side));
        for (int i = 0; i < 5; ++i) w.U8(0);
        out = w.Take();
        writing = true;
        ws.async_write(asio::buffer(out), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writing = false;
            if (ec) {
                self->Ended();
                return;
            }
            self->sent.fetch_add(1, std::memory_order_relaxed);
        });
    }

    void Close() {
        closing = true;
        timer.cancel();
        if (!open) return;
        ws.async_close(websocket::close_code::normal,
                       [self = shared_from_this()](beast::error_code) { self->Ended(); });
    }
};

std::string Counts(const std::map<int, int>& byStatus) {
    std::string out;
    for (const auto& [status, n] : byStatus)
        out += (out.empty() ? "" : ", ") + std::to_string(status) + ": " + std::to_string(n);
    return out;
}

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// N wrong sign-ins at once, then the real captain's sign-in: how long it waits, and whether it is
// turned away (then it asks again every quarter second, at most a minute).
int WrongBurst(asio::io_context& ioc, ssl::context& ctx, const Options& o, const nlohmann::json& real) {
    std::vector<std::unique_ptr<Asker>> burst;
    for (int i = 0; i < o.wrongBurst; ++i) {
        burst.push_back(std::make_unique<Asker>(ioc, ctx));
        // Loopback has the whole 127/8 on this system's kind: a crowd of addresses, each within its
        // budget. On ::1 they all come from the one address.
        const std::string from =
            o.host == "127.0.0.1" ? "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250)
                                  : "";
        if (!burst.back()->Open(o, from)) return 1;
    }
    std::vector<std::thread> threads;
    std::vector<int> statuses(burst.size());
    std::atomic<bool> go{false};
    for (size_t i = 0; i < burst.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            const auto body =
                nlohmann::json{{"login", "nobody" + std::to_string(i)}, {"password", "wrong-pass"}}.dump();
            statuses[i] = burst[i]->Ask(o, "/api/login", body).first;
        });
    Asker mine(ioc, ctx);
    if (!mine.Open(o)) {
        go = true;
        for (auto& t : threads) t.join();
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the burst goes first
    const auto asked = std::chrono::steady_clock::now();
    const int first = mine.Ask(o, "/api/login", real.dump()).first;
    const double firstMs = MsSince(asked);
    int status = first, tries = 1;
    while (status != 200 && MsSince(asked) < 60'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Asker again(ioc, ctx);
        if (again.Open(o)) status = again.Ask(o, "/api/login", real.dump()).first;
        ++tries;
    }
    const double inMs = MsSince(asked);
    for (auto& t : threads) t.join();
    std::map<int, int> byStatus;
    for (const int s : statuses) ++byStatus[s];
    std::printf("Неверных входов разом: %d; ответы: %s; все за %.0f мс\n", o.wrongBurst,
                Counts(byStatus).c_str(), MsSince(started));
    std::printf("Настоящий вход: первый ответ %d за %.0f мс; вошёл: %s за %.0f мс, попыток %d\n", first,
                firstMs, status == 200 ? "да" : "нет", inMs, tries);
    return status == 200 ? 0 : 1;
}

// N reset requests for the captain's public name, one after another from this one address.
int ResetFlood(asio::io_context& ioc, ssl::context& ctx, const Options& o, const std::string& nick) {
    std::map<int, int> byStatus;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < o.resetFlood; ++i) {
        Asker a(ioc, ctx);
        if (!a.Open(o)) return 1;
        ++byStatus[a.Ask(o, "/api/reset/request", nlohmann::json{{"login", nick}}.dump()).first];
    }
    std::printf("Запросов кода для «%s»: %d; ответы: %s; за %.0f мс\n", nick.c_str(), o.resetFlood,
                Counts(byStatus).c_str(), MsSince(started));
    return 0;
}

// Every captain holds a socket: a soft limit below the crowd (often 1024) is raised as far as the
// hard limit allows.
void RaiseFileLimit(int clients) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    const rlim_t want = static_cast<rlim_t>(clients) + SignUpsAtOnce + 64;
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < want) {
        r.rlim_cur = r.rlim_max == RLIM_INFINITY ? want : std::min(want, r.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto opt = Parse(argc, argv);
    if (!opt) return 2;
    const Options& o = *opt;
    RaiseFileLimit(o.clients);

    asio::io_context ioc;
    ssl::context ctx(ssl::context::tls_client);
    if (!o.ca.empty()) {
        ctx.load_verify_file(o.ca);
        ctx.set_verify_mode(ssl::verify_peer);
    } else {
        ctx.set_verify_mode(ssl::verify_none);  // loopback only (checked above)
    }

    // Names of this run: the seed keeps a rerun on the same accounts.
    std::mt19937 names(o.seed);
    if (o.wrongBurst || o.resetFlood) {
        const std::string login = "swarm" + std::to_string(o.seed) + "_target";
        const std::string nick = "Цель " + std::to_string(o.seed);
        const std::string pass = "sw-" + std::to_string(names()) + "-" + std::to_string(names());
        const nlohmann::json in = {{"login", login}, {"password", pass}};
        if (!TokenOf(Post(ioc, ctx, o, 0, "/api/register",
                          nlohmann::json{{"login", login},
                                         {"password", pass},
                                         {"nick", nick},
                                         {"email", login + "@example.invalid"}}
                              .dump())) &&
            !TokenOf(Post(ioc, ctx, o, 0, "/api/login", in.dump()))) {
            std::fprintf(stderr, "%s: не получил пропуск\n", login.c_str());
            return 1;
        }
        return o.wrongBurst ? WrongBurst(ioc, ctx, o, in) : ResetFlood(ioc, ctx, o, nick);
    }
    // The crowd's I/O threads, running from the start: a captain reads from the moment it is at sea.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (int t = 0; t < std::min(o.threads, o.clients); ++t) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        guards.push_back(asio::make_work_guard(*contexts.back()));
    }
    std::vector<std::thread> io;
    for (auto& c : contexts) io.emplace_back([&c] { c->run(); });

    // Every captain's login, password and name, drawn before anyone signs up.
    struct Pass {
        std::string login, password, nick;
    };
    std::vector<Pass> passes;
    for (int i = 0; i < o.clients; ++i) {
        const std::string login = "swarm" + std::to_string(o.seed) + "_" + std::to_string(i);
        // A password of its own for every account, known only to this run's seed.
        const std::string pass = "sw-" + std::to_string(names()) + "-" + std::to_string(names());
        passes.push_back({login, pass, "Рой " + std::to_string(o.seed) + "-" + std::to_string(i)});
    }

    std::mutex crowdMutex;
    std::vector<std::shared_ptr<Captain>> crowd;
    std::atomic<int> next{0}, signedUp{0}, live{0};
    std::mutex doneMutex;
    std::condition_variable allDone;
    const auto began = std::chrono::steady_clock::now();
    double signUpSeconds = 0;
    std::mutex figuresMutex;
    // Each worker signs captains up one after another and puts each at sea at once.
    auto worker = [&] {
        asio::io_context mine;  // the blocking account requests and handshakes
        for (int i; (i = next++) < o.clients;) {
            const Pass& p = passes[static_cast<size_t>(i)];
            const nlohmann::json reg = {{"login", p.login},
                                        {"password", p.password},
                                        {"nick", p.nick},
                                        {"email", p.login + "@example.invalid"}};
            const nlohmann::json in = {{"login", p.login}, {"password", p.password}};
            // Told to wait (busy, or the address's budget spent on a server without --load-test): asked
            // again shortly, for a bounded while.
            std::optional<std::string> token;
            const auto giveUp = std::chrono::steady_clock::now() + SignUpTime;
            while (!token && std::chrono::steady_clock::now() < giveUp) {
                token = TokenOf(Post(mine, ctx, o, i, "/api/register", reg.dump()));
                if (!token) token = TokenOf(Post(mine, ctx, o, i, "/api/login", in.dump()));
                if (!token) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            if (!token) {
                std::fprintf(stderr, "%s: не получил пропуск\n", p.login.c_str());
                continue;
            }
            ++signedUp;
            {
                std::lock_guard lock(figuresMutex);
                signUpSeconds =
                    std::max(signUpSeconds,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
            }
            auto& home = *contexts[static_cast<size_t>(i) % contexts.size()];
            auto c = std::make_shared<Captain>(home, ctx, o.seed * 7919u + static_cast<uint32_t>(i));
            try {
                auto& sock = beast::get_lowest_layer(c->ws);
                Connect(sock, o, i);
                SetTimeouts(sock, 10);
                c->ws.next_layer().handshake(ssl::stream_base::client);
                c->ws.binary(true);
                c->ws.handshake(HostHeader(o), "/ws?t=" + PercentEncode(*token) + "&v=1");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: соединение не открылось: %s\n", p.login.c_str(), e.what());
                continue;
            }
            c->onDone = [&] {
                if (--live == 0) {
                    std::lock_guard lock(doneMutex);
                    allDone.notify_all();
                }
            };
            ++live;
            {
                std::lock_guard lock(crowdMutex);
                crowd.push_back(c);
            }
            asio::post(home, [c] { c->Start(); });
        }
    };
    std::vector<std::thread> workers;
    for (int k = 0; k < std::min(SignUpsAtOnce, o.clients); ++k) workers.emplace_back(worker);
    for (auto& w : workers) w.join();
    const int connected = static_cast<int>(crowd.size());
    const double atSeaSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("Пропуск получили %d из %d за %.1f с (%d разом); на связи %d за %.1f с; в море %d с\n",
                signedUp.load(), o.clients, signUpSeconds, std::min(SignUpsAtOnce, o.clients), connected,
                atSeaSeconds, o.seconds);
    std::fflush(stdout);

    // The time at sea, everyone sailing: what each captain received in it.
    auto totals = [&] {
        std::vector<uint64_t> b;
        for (auto& c : crowd) b.push_back(c->bytes.load(std::memory_order_relaxed));
        return b;
    };
    for (auto& c : crowd) asio::post(c->ws.get_executor(), [c] { c->Sail(); });
    const std::vector<uint64_t> before = totals();
    const auto sailFrom = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(doneMutex);
        allDone.wait_until(lock, sailFrom + std::chrono::seconds(o.seconds),
                           [&] { return live.load() == 0; });
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sailFrom).count();
    const std::vector<uint64_t> after = totals();
    double meanRate = 0, maxRate = 0;
    for (size_t k = 0; k < crowd.size(); ++k) {
        const double rate = static_cast<double>(after[k] - before[k]) / std::max(took, 1e-3);
        meanRate += rate / static_cast<double>(crowd.size());
        maxRate = std::max(maxRate, rate);
    }

    std::printf("Время в море вышло: %.1f с\n", took);
    std::fflush(stdout);

    // The end: every connection closed in order, and a hard stop a little later whatever happens.
    for (auto& c : crowd) asio::post(c->ws.get_executor(), [c] { c->Close(); });
    {
        std::unique_lock lock(doneMutex);
        allDone.wait_for(lock, std::chrono::seconds(5), [&] { return live.load() == 0; });
    }
    guards.clear();
    for (auto& c : contexts) c->stop();
    for (auto& t : io) t.join();

    uint64_t received = 0, bytes = 0, sent = 0;
    std::array<uint64_t, 256> ops{};
    int lost = 0;  // connections the server ended before the time was up
    for (auto& c : crowd) {
        received += c->received;
        bytes += c->bytes;
        sent += c->sent;
        if (c->lost) ++lost;
        for (size_t k = 0; k < ops.size(); ++k) ops[k] += c->byOpcode[k];
    }
    std::printf(
        "Капитанов: %d, с пропуском %d, на связи %d; за %.1f с отправлено %llu, получено %llu (%llu байт)\n",
        o.clients, signedUp.load(), connected, took, static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(received), static_cast<unsigned long long>(bytes));
    std::printf("Снимков %llu, залпов %llu, попаданий %llu, потоплений %llu\n",
                static_cast<unsigned long long>(ops[2]), static_cast<unsigned long long>(ops[3]),
                static_cast<unsigned long long>(ops[4]), static_cast<unsigned long long>(ops[5]));
    std::printf("В море получено на капитана: %.0f байт в секунду в среднем, %.0f наибольшее\n", meanRate,
                maxRate);
    if (lost > 0) std::printf("Сервер закрыл раньше срока: %d\n", lost);
    return connected == o.clients && lost == 0 ? 0 : 1;
}
