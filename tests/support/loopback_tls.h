#pragma once
// The server side shared by the loopback test peers: TLS from a written identity, and a listener
// on 127.0.0.1 with an ephemeral port.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "support/test_certs.h"

namespace test {

inline void UseServerIdentity(boost::asio::ssl::context& tls, const ServerFiles& files) {
    namespace ssl = boost::asio::ssl;
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    tls.use_certificate_chain_file(files.certFile);
    tls.use_private_key_file(files.keyFile, ssl::context::pem);
}

// Opens, binds and listens; returns the port the system chose.
inline uint16_t ListenOnLoopback(boost::asio::ip::tcp::acceptor& acceptor) {
    using boost::asio::ip::tcp;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
}

}  // namespace test
