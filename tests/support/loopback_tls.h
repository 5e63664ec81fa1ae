#pragma once
// The part every loopback TLS test server shares: a fresh identity (CaFile() is the PEM a client
// must trust), a listener on 127.0.0.1 with an ephemeral port, one I/O thread that accepts and
// serves, the account handlers, and a shutdown that leaves nothing running.
//
// Threads: sockets live on the I/O thread. Stop() ends that thread first and only then closes what
// is left, so closing races with nothing.
#include <utility>  // before Asio: its coroutine header uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/account_requests.h"
#include "support/temp_dir.h"
#include "support/test_certs.h"

namespace test {

// The names every loopback server's source uses (this header is for those sources only).
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

class LoopbackTls {
  public:
    using Socket = boost::asio::ip::tcp::socket;
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    // Writes the identity into a fresh folder named after tempPrefix and starts listening; nothing
    // is accepted before Start.
    LoopbackTls(const std::string& tempPrefix, const CertNames& names);
    ~LoopbackTls();  // stops, if the owner did not
    LoopbackTls(const LoopbackTls&) = delete;
    LoopbackTls& operator=(const LoopbackTls&) = delete;

    // Starts the I/O thread; every accepted TCP connection is handed to accepted on it.
    void Start(std::function<void(Socket)> accepted);
    // Ends the I/O thread, closes the listener, then runs every closer given to AtStop. Once only.
    void Stop();
    bool Stopped() const { return stopped_; }
    // Something to close at Stop (on the I/O thread, or after it ended).
    void AtStop(std::function<void()> close) { closers_.push_back(std::move(close)); }

    boost::asio::io_context& Io() { return io_; }
    boost::asio::ssl::context& Tls() { return tls_; }
    uint16_t Port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& CaFile() const { return caFile_; }

    // Account requests: answered by the handler of their path (404 without one, 500 when it
    // throws), every one kept in arrival order. Safe from any thread.
    void On(const std::string& path, Handler handler);
    Response Answer(const Request& request);
    std::vector<Request> Requests() const;
    size_t RequestCount() const;

  private:
    void AcceptNext();

    TempDir dir_;
    std::string caFile_;
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    uint16_t port_ = 0;
    std::function<void(Socket)> accepted_;
    std::thread thread_;
    bool stopped_ = false;
    std::vector<std::function<void()>> closers_;

    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Request> requests_;
};

// One TLS connection that speaks HTTP/1.1 and answers account requests through the server's
// handlers, keep-alive as the client asks. An upgrade request goes to `upgrade` when set (it may
// take the stream away with TakeStream); without it, it is answered as any other request.
class HttpsConnection : public std::enable_shared_from_this<HttpsConnection> {
  public:
    using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
    using Upgrade = std::function<void(HttpsConnection&)>;

    HttpsConnection(LoopbackTls& server, LoopbackTls::Socket socket, Upgrade upgrade = {});
    void Start();  // the TLS handshake, then requests; closed at the server's Stop
    void Close();  // drops the TCP connection (nothing once the stream was taken)

    // For the upgrade hook: the request read, a plain answer that ends the connection, or the
    // stream itself.
    HttpRequest& LastRequest() { return req_; }
    void Refuse(unsigned status, const std::string& body);
    LoopbackTls::Stream TakeStream();

  private:
    void Read();
    void Handle();
    void Write();

    LoopbackTls& server_;
    LoopbackTls::Stream stream_;
    Upgrade upgrade_;
    boost::beast::flat_buffer buffer_;
    HttpRequest req_;
    boost::beast::http::response<boost::beast::http::string_body> res_;
    boost::asio::steady_timer timer_;
    bool taken_ = false;
};

}  // namespace test
