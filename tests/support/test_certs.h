#pragma once
// Certificates made at test time with OpenSSL: a fresh CA and server certificates it signs.
// Shared by the loopback HTTPS server and the WebSocket test peer.
#include <memory>
#include <string>
#include <vector>

namespace test {

struct CertKey {
    std::string certPem;
    std::string keyPem;
};

// The names a server certificate is valid for (subject alternative names).
struct CertNames {
    std::string commonName = "localhost";
    std::vector<std::string> dnsNames = {"localhost"};
    std::vector<std::string> ips = {"127.0.0.1"};
};

class TestCa {
  public:
    explicit TestCa(const std::string& commonName = "Kordavea Test CA");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& certPem() const;
    // A server certificate (serverAuth, valid from an hour ago for two days) and its key.
    CertKey Issue(const CertNames& names) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes text to path, replacing the file; throws on failure.
void WriteTextFile(const std::string& path, const std::string& text);

// A loopback server's identity: a fresh CA, a server certificate it signs for the names, and the
// key, written as "ca.pem", "server.pem" and "server.key" into dir.
struct ServerFiles {
    std::string caFile, certFile, keyFile;
};
ServerFiles WriteServerIdentity(const std::string& dir, const CertNames& names);

}  // namespace test
