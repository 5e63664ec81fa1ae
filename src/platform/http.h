#pragma once
// HTTPS client on curl's multi interface, polled once per frame by the engine loop.
// Certificates are always verified against the system store plus the --ca-file CA, host name included.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

struct HttpRequest {
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 0;  // 0: no timeout
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is given up: a server
    // that accepts and then trickles or never answers must not hold a request for ever.
    long lowSpeedBytes = 16;
    long lowSpeedSeconds = 15;  // 0: no low-speed limit
};

class HttpCall {
  public:
    bool done() const { return done_; }
    // Transport worked and the status is below 400.
    bool succeeded() const { return done_ && transportOk_ && status_ > 0 && status_ < 400; }
    long status() const { return status_; }
    const std::string& body() const { return body_; }
    // Curl's message for a transport failure, or "HTTP/1.1 <status>" for an error status.
    const std::string& error() const { return error_; }

  private:
    friend struct Http;
    friend struct HttpImpl;
    bool done_ = false;
    bool transportOk_ = false;
    long status_ = 0;
    std::string body_;
    std::string error_;
};

struct Http {
    static std::shared_ptr<HttpCall> Post(const HttpRequest& req);
    static void Poll();  // advances every running request; completes calls
    static void SetCaFile(const std::string& path);
    static void Shutdown();  // aborts running requests (their calls complete with an error)
    static int Running();
};

}  // namespace plat
