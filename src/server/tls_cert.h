#pragma once
// The server's own certificate authority and its server certificate for localhost, made with
// OpenSSL at first start in the data folder and reused afterwards. A client trusts the CA file.
#include <string>

namespace server {

struct CertFiles {
    std::string caFile, caKeyFile, certFile, keyFile;  // ca.pem, ca.key, server.pem, server.key
    bool madeCa = false;                               // this call made a new CA
    bool madeCert = false;                             // this call issued a new server certificate
};

// Makes whatever is missing: a CA (EC P-256, 10 years) when ca.pem or ca.key is missing or
// unreadable, and a server certificate signed by it (DNS:localhost, IP:127.0.0.1, IP:::1, 825 days)
// when server.pem or server.key is missing, unreadable, not from this CA or close to expiry.
// Keys are written 0600. False with a reason on failure.
bool EnsureCertificates(const std::string& dataDir, CertFiles& files, std::string& error);

}  // namespace server
