/*
 * Gives tests a blocking way to talk to the server over verified TLS, either with one POST per
 * connection or with a WebSocket that stays open. Both load the CA file into a TLS context first,
 * then build the stream on it, then connect and shake hands through the same helper. The WebSocket
 * side runs its reads asynchronously on a private io_context, which is what lets a read give up
 * after a timeout. Failures while connecting throw; after that, a failed read is recorded as a
 * closed connection with its close code.
 */
#pragma once
// A blocking TLS client for the server's tests: account requests and a WebSocket, trusting the
// server's own CA and checking the host name as the game does.
#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct HttpReply {
    int status = 0;
    std::string body;
};

// Must run before a stream is made from the context, because an SSL object copies the verify mode
// when it is created. A file that cannot be loaded throws.
inline void Trust(asio::ssl::context& tls, const std::string& caFile) {
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.load_verify_file(caFile);
}

// source: the local address to connect from (another loopback address, 127.0.0.2), else any.
template <class Stream>
void ConnectTls(asio::io_context& io, Stream& stream, const std::string& host, uint16_t port,
                const std::string& source = "") {
    tcp::resolver resolver(io);
    auto& tcpStream = beast::get_lowest_layer(stream);
    tcpStream.expires_after(std::chrono::seconds(10));
    if (source.empty()) {
        tcpStream.connect(resolver.resolve(host, std::to_string(port)));
    } else {
        // Here host must be a literal address, as make_address throws on a name. The socket has to
        // be open before it can be bound, and port 0 lets the system pick a free local port.
        const tcp::endpoint to(asio::ip::make_address(host), port);
        tcpStream.socket().open(to.protocol());
        tcpStream.socket().bind(tcp::endpoint(asio::ip::make_address(source), 0));
        tcpStream.connect(to);
    }
    // Checking the chain alone would accept any certificate the CA has signed; this ties it to the
    // host, and has to be set before the handshake.
    SSL_set1_host(stream.native_handle(), host.c_str());
    // The server name extension carries DNS names, not IP addresses, so it is left out for the
    // loopback literals.
    if (host != "127.0.0.1" && host != "::1") SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    stream.handshake(asio::ssl::stream_base::client);
}

// One POST on a fresh connection.
inline HttpReply Post(uint16_t port, const std::string& caFile, const std::string& path,
                      const std::string& body, const std::string& host = "127.0.0.1",
                      size_t declaredLength = 0, const std::string& source = "") {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    Trust(tls, caFile);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    ConnectTls(io, stream, host, port, source);
    http::request<http::string_body> req(http::verb::post, path, 11);
    req.set(http::field::host, host);
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    // Has to follow prepare_payload(), which sets the length from the real body. Zero keeps that
    // length; 100 with a 10-byte body leaves the server expecting 90 bytes more.
    if (declaredLength) req.content_length(declaredLength);  // a body announced longer than sent
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    // The reply is already read, so an error while closing TLS, such as the peer having gone
    // first, does not matter.
    beast::error_code ec;
    stream.shutdown(ec);
    return HttpReply{static_cast<int>(res.result_int()), res.body()};
}

// A WebSocket to the game. Read() gives the next message or, once the server closed, nothing with
// closeCode set.
class Ws {
  public:
    // The comma expression runs Trust before the stream is built from tls_.
    Ws(uint16_t port, const std::string& caFile, const std::string& target, const std::string& source = "")
        : tls_(asio::ssl::context::tls_client), ws_(io_, (Trust(tls_, caFile), tls_)) {
        ConnectTls(io_, ws_.next_layer(), "127.0.0.1", port, source);
        // Clears the deadline set while connecting; otherwise it would cut off a later
        // asynchronous read.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.handshake("127.0.0.1:" + std::to_string(port), target);
        ws_.binary(true);
    }

    void Send(const std::vector<uint8_t>& bytes) {
        ws_.binary(true);
        ws_.write(asio::buffer(bytes));
    }
    void SendText(const std::string& text) {
        // The message type is a setting of the stream, so it is put back to binary after the text
        // is sent.
        ws_.text(true);
        ws_.write(asio::buffer(text));
        ws_.binary(true);
    }
    // Sends without failing the test when the server has already closed.
    bool TrySend(const std::vector<uint8_t>& bytes) {
        beast::error_code ec;
        ws_.binary(true);
        ws_.write(asio::buffer(bytes), ec);
        return !ec;
    }

    std::optional<std::vector<uint8_t>> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // A timeout and a closed connection both return nothing; the closed flag tells them apart.
        if (closed) return std::nullopt;
        beast::flat_buffer buffer;
        beast::error_code ec;
        bool done = false;
        ws_.async_read(buffer, [&](beast::error_code e, size_t) {
            ec = e;
            done = true;
        });
        // A context that has run out of work stays stopped, and run_for would return at once
        // without this.
        io_.restart();
        io_.run_for(timeout);
        if (!done) {
            // The pending handler refers to locals of this call. Cancelling and then running the
            // context until it has finished keeps it from writing to them after the return.
            beast::get_lowest_layer(ws_).cancel();
            io_.restart();
            io_.run();
            return std::nullopt;
        }
        // Any read error counts as closed, and the code stays 0 if no close frame came.
        if (ec) {
            closed = true;
            closeCode = ws_.reason().code;
            return std::nullopt;
        }
        const auto d = buffer.data();
        const auto* p = static_cast<const uint8_t*>(d.data());
        return std::vector<uint8_t>(p, p + d.size());
    }

    // Reads until the server closes (or the time is up); the close code, 0 when none came.
    int WaitClose(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // The end is fixed once and each read gets only what is left, so a steady flow of
        // messages, which are discarded, cannot stretch the wait.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!closed && std::chrono::steady_clock::now() < end)
            Read(std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                       std::chrono::steady_clock::now()));
        return closed ? closeCode : 0;
    }

    // Errors are dropped, so calling this on a connection already gone does not throw. It leaves
    // closed and closeCode alone, as Read sets those.
    void Close() {
        beast::error_code ec;
        ws_.close(websocket::close_code::normal, ec);
    }

    bool closed = false;
    int closeCode = 0;

  private:
    // Order matters: ws_ is built from the two members above it, and is destroyed before them.
    asio::io_context io_;
    asio::ssl::context tls_;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
};

}  // namespace stest
