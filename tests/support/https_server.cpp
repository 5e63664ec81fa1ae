/*
 * Puts an HTTPS front on a shared loopback TLS listener: sockets accepted on its I/O thread become
 * HttpsConnection objects that answer through the handlers registered here. No upgrade hook is
 * passed, so a WebSocket upgrade request gets an ordinary answer. Registration, the request log
 * and shutdown are forwarded to the listener.
 */
#include "support/https_server.h"

#include "support/loopback_tls.h"

namespace test {

struct HttpsServer::Impl {
    explicit Impl(const CertNames& names) : net("kordavea-https", names) {}
    LoopbackTls net;
};

HttpsServer::HttpsServer() : HttpsServer(HttpsServerOptions{}) {}

HttpsServer::HttpsServer(const HttpsServerOptions& options) : impl_(std::make_unique<Impl>(options.names)) {
    LoopbackTls& net = impl_->net;
    net.Start([&net](LoopbackTls::Socket socket) {
        // Nothing here keeps the connection: its pending asynchronous operations hold the shared
        // pointer.
        std::make_shared<HttpsConnection>(net, std::move(socket))->Start();
    });
}

HttpsServer::~HttpsServer() {
    Stop();
}

void HttpsServer::On(const std::string& path, Handler handler) {
    impl_->net.On(path, std::move(handler));
}

uint16_t HttpsServer::Port() const {
    return impl_->net.Port();
}
std::string HttpsServer::Host() const {
    return impl_->net.Host();
}
std::string HttpsServer::Url(const std::string& path) const {
    return "https://" + Host() + path;
}
const std::string& HttpsServer::CaFile() const {
    return impl_->net.CaFile();
}

std::vector<Request> HttpsServer::Requests() const {
    return impl_->net.Requests();
}

size_t HttpsServer::RequestCount() const {
    return impl_->net.RequestCount();
}

void HttpsServer::Stop() {
    impl_->net.Stop();
}

}  // namespace test
