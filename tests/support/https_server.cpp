/*
 * Runs a small HTTPS server on one background thread that answers requests through handlers looked
 * up by path and logs them for the test to read. An accepted socket becomes a Session, which
 * handshakes, then loops through Read, Handle and Write until an error or a response without
 * keep-alive ends it in Close. The pending asynchronous operation owns the session. The test's
 * thread shares the handler map and the log under one mutex, and Stop joins the server thread
 * before it touches the sockets.
 */
#include "support/https_server.h"
#include "support/loopback_tls.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"

namespace test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// The sizes are compared first so std::equal can't run past the end of b; the casts matter because
// tolower is undefined for negative chars.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string Request::Header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (SameName(k, name)) return v;
    return "";
}

// Members are destroyed in reverse order, so io comes before the acceptor that runs on it. The
// mutex guards only handlers and requests; port and the file paths are set before the thread
// starts and stay fixed.
struct HttpsServer::Impl {
    TempDir dir{"kordavea-https"};
    std::string caFile, certFile, keyFile;
    asio::io_context io;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
    std::thread thread;
    bool stopped = false;

    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::vector<Request> requests;

    struct Session;
    std::vector<std::weak_ptr<Session>> sessions;  // touched only on the server thread, or after it ended

    // Logs the request before the lookup, so a 404 or a throwing handler still counts. The handler
    // is copied and called after the lock is released, which lets it call On or Requests on this
    // server without deadlock.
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

    struct Session : std::enable_shared_from_this<Session> {
        Impl& server;
        ssl::stream<tcp::socket> stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::response<http::string_body> res;
        asio::steady_timer timer;

        Session(Impl& s, tcp::socket socket) : server(s), stream(std::move(socket), s.tls), timer(s.io) {}

        void Start() {
            stream.async_handshake(ssl::stream_base::server,
                                   [self = shared_from_this()](beast::error_code ec) {
                                       if (!ec) self->Read();
                                   });
        }

        void Read() {
            // Clears the previous request of a kept-alive connection; buffer is left alone because
            // it may already hold the first bytes of the next one.
            req = {};
            http::async_read(stream, buffer, req,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->Close();
                                 self->Handle();
                             });
        }

        void Handle() {
            Request r;
            r.method = std::string(req.method_string());
            r.target = std::string(req.target());
            // "/api/login?x=1" gives "/api/login"; with no '?' find returns npos and substr keeps
            // the whole target.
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

            // Waiting on a timer rather than sleeping keeps the single server thread free for
            // other connections.
            if (answer.delay.count() > 0) {
                timer.expires_after(answer.delay);
                timer.async_wait([self = shared_from_this()](beast::error_code ec) {
                    if (!ec) self->Write();
                });
            } else {
                Write();
            }
        }

        // res is a member because async_write reads from it until the completion handler runs.
        void Write() {
            http::async_write(stream, res, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec || !self->res.keep_alive()) return self->Close();
                self->Read();
            });
        }

        void Close() {
            beast::error_code ec;
            stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
            stream.lowest_layer().close(ec);
        }
    };

    void Accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            auto session = std::make_shared<Session>(*this, std::move(socket));
            sessions.push_back(session);
            session->Start();
            Accept();
        });
    }
};

HttpsServer::HttpsServer() : HttpsServer(HttpsServerOptions{}) {}

HttpsServer::HttpsServer(const HttpsServerOptions& options) : impl_(std::make_unique<Impl>()) {
    auto& m = *impl_;
    const ServerFiles files = WriteServerIdentity(m.dir.str(), options.names);
    m.caFile = files.caFile;
    m.certFile = files.certFile;
    m.keyFile = files.keyFile;
    UseServerIdentity(m.tls, files);
    m.port = ListenOnLoopback(m.acceptor);
    // The accept is queued before the thread starts, since io.run() returns at once when it has no
    // work. The certificate is loaded earlier still, as each TLS stream takes it from the context
    // when it is created.
    m.Accept();
    m.thread = std::thread([&m] { m.io.run(); });
}

HttpsServer::~HttpsServer() {
    Stop();
}

void HttpsServer::On(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[path] = std::move(handler);
}

uint16_t HttpsServer::Port() const {
    return impl_->port;
}
std::string HttpsServer::Host() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}
std::string HttpsServer::Url(const std::string& path) const {
    return "https://" + Host() + path;
}
const std::string& HttpsServer::CaFile() const {
    return impl_->caFile;
}

std::vector<Request> HttpsServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

size_t HttpsServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

// A second call does nothing, so the destructor may follow an explicit Stop. It must not be called
// from a handler, which would join its own thread.
void HttpsServer::Stop() {
    auto& m = *impl_;
    if (m.stopped) return;
    m.stopped = true;
    m.io.stop();
    if (m.thread.joinable()) m.thread.join();
    // The server thread is gone: closing from here races with nothing.
    beast::error_code ec;
    m.acceptor.close(ec);
    // stop() leaves pending handlers undelivered, and they still hold their sessions, so lock()
    // finds those connections.
    for (auto& weak : m.sessions)
        if (auto s = weak.lock()) s->Close();
    m.sessions.clear();
}

}  // namespace test
