#pragma once
// A loopback HTTPS server for tests: Beast over Asio and OpenSSL on its own thread, listening on
// 127.0.0.1 with an ephemeral port. Its certificate comes from a CA made for this server only;
// CaFile() is the PEM a client must trust.
//
//   test::HttpsServer server;
//   server.On("/api/login", [](const test::Request& r) { return test::Response{200, R"({"ok":true})"}; });
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/account_requests.h"
#include "support/test_certs.h"

namespace test {

struct HttpsServerOptions {
    CertNames names;  // what the server certificate is valid for
};

class HttpsServer {
  public:
    HttpsServer();
    explicit HttpsServer(const HttpsServerOptions& options);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Answers requests for path (the target without its query). Unknown paths get 404.
    void On(const std::string& path, Handler handler);

    uint16_t Port() const;
    std::string Host() const;                        // "127.0.0.1:<port>"
    std::string Url(const std::string& path) const;  // "https://127.0.0.1:<port>" + path
    const std::string& CaFile() const;               // PEM of the CA that signed the server certificate

    std::vector<Request> Requests() const;  // every request so far, in arrival order
    size_t RequestCount() const;

    // Closes the listener and every connection; the port then refuses connections.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test
