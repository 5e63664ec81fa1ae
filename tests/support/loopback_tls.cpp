/*
 * Runs a TLS listener on one I/O thread and serves HTTP requests on the sockets it accepts. Each
 * connection loops through read, handle and write, each step started by the completion of the one
 * before, until the client ends keep-alive or an error closes it. Handlers and the request log are
 * shared with the test thread under a mutex, while sockets belong to the I/O thread until Stop has
 * joined it. An upgrade hook may take the stream out of this loop.
 */
#include "support/loopback_tls.h"

#include <algorithm>
#include <cctype>

namespace test {

// Names compare without regard to case, so "content-type" finds "Content-Type". The first match
// wins, and a missing header reads the same as an empty one.
std::string Request::Header(const std::string& name) const {
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values, which a plain char above 127 can
                   // be.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (auto& [k, v] : headers)
        if (same(k, name)) return v;
    return "";
}

// ---- the server -------------------------------------------------------------------------------------------

LoopbackTls::LoopbackTls(const std::string& tempPrefix, const CertNames& names) : dir_(tempPrefix) {
    const ServerFiles files = WriteServerIdentity(dir_.str(), names);
    caFile_ = files.caFile;
    tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    tls_.use_certificate_chain_file(files.certFile);
    tls_.use_private_key_file(files.keyFile, ssl::context::pem);
    // Port 0 lets the system pick a free port, read back once the socket is bound.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
}

LoopbackTls::~LoopbackTls() {
    Stop();
}

void LoopbackTls::Start(std::function<void(Socket)> accepted) {
    accepted_ = std::move(accepted);
    // An accept must be pending before the thread starts, since run() returns at once when it has
    // no work.
    AcceptNext();
    thread_ = std::thread([this] { io_.run(); });
}

void LoopbackTls::AcceptNext() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        // An error ends the accept loop, as nothing queues another accept.
        if (ec) return;
        accepted_(std::move(socket));
        AcceptNext();
    });
}

void LoopbackTls::Stop() {
    // The destructor calls this again after an explicit Stop, so the second call must do nothing.
    if (stopped_) return;
    stopped_ = true;
    // Handlers still pending are not run but keep holding their connections, so the closers below
    // can still reach them.
    io_.stop();
    if (thread_.joinable()) thread_.join();
    // The I/O thread is gone: closing from here races with nothing.
    error_code ec;
    acceptor_.close(ec);
    for (auto& close : closers_) close();
    closers_.clear();
}

void LoopbackTls::On(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

Response LoopbackTls::Answer(const Request& r) {
    // The handler is copied under the lock and called outside it, so it may itself call On or
    // Requests without a deadlock, and a slow one does not block the test thread.
    Handler h;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
        auto it = handlers_.find(r.path);
        if (it != handlers_.end()) h = it->second;
    }
    if (!h) return Response{404, R"({"ok":false,"error":"not found"})"};
    try {
        return h(r);
    } catch (const std::exception& e) {
        return Response{500, e.what()};
    }
}

std::vector<Request> LoopbackTls::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackTls::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// ---- one connection ---------------------------------------------------------------------------------------

HttpsConnection::HttpsConnection(LoopbackTls& server, LoopbackTls::Socket socket, Upgrade upgrade)
    : server_(server),
      stream_(std::move(socket), server.Tls()),
      upgrade_(std::move(upgrade)),
      timer_(server.Io()) {}

void HttpsConnection::Start() {
    // A weak pointer, so the closer list does not keep finished connections alive until Stop.
    std::weak_ptr<HttpsConnection> weak = shared_from_this();
    server_.AtStop([weak] {
        if (auto c = weak.lock()) c->Close();
    });
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
        if (!ec) self->Read();
    });
}

void HttpsConnection::Read() {
    // Only the request is reset: buffer_ may already hold the first bytes of the next one.
    req_ = {};
    http::async_read(stream_, buffer_, req_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec) return self->Close();
        if (self->upgrade_ && beast::websocket::is_upgrade(self->req_)) return self->upgrade_(*self);
        self->Handle();
    });
}

void HttpsConnection::Handle() {
    Request r;
    r.method = std::string(req_.method_string());
    r.target = std::string(req_.target());
    // Without a '?' find gives npos and substr keeps the whole target; "/api/login?v=1" becomes
    // "/api/login".
    r.path = r.target.substr(0, r.target.find('?'));
    for (auto& f : req_) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.body = req_.body();
    const Response answer = server_.Answer(r);
    // The response is a member because the asynchronous write refers to it until it completes.
    res_ = {};
    res_.version(req_.version());
    res_.result(static_cast<unsigned>(answer.status));
    for (auto& [k, v] : answer.headers) res_.set(k, v);
    res_.body() = answer.body;
    res_.keep_alive(req_.keep_alive());
    // Sets the length header from the body, so it must follow the body assignment.
    res_.prepare_payload();
    if (answer.delay.count() > 0) {
        // The delay waits on a timer rather than sleeping, which would stall the other connections
        // on this thread.
        timer_.expires_after(answer.delay);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->Write();
        });
    } else {
        Write();
    }
}

void HttpsConnection::Write() {
    http::async_write(stream_, res_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec || !self->res_.keep_alive()) return self->Close();
        self->Read();
    });
}

void HttpsConnection::Refuse(unsigned status, const std::string& body) {
    res_ = {};
    res_.version(req_.version());
    res_.result(status);
    res_.set(http::field::content_type, "text/plain");
    res_.body() = body;
    res_.keep_alive(false);
    res_.prepare_payload();
    http::async_write(stream_, res_, [self = shared_from_this()](error_code, std::size_t) { self->Close(); });
}

LoopbackTls::Stream HttpsConnection::TakeStream() {
    // From here Close does nothing, including the one registered for Stop, so the taker has to
    // close the stream.
    taken_ = true;
    return std::move(stream_);
}

void HttpsConnection::Close() {
    if (taken_) return;
    // The error code overloads keep a socket that is already closed from throwing.
    error_code ec;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream_).socket().close(ec);
}

}  // namespace test
