#pragma once
// kordavea-server's network side: one TLS port with the account API over HTTP and the game's
// WebSocket at "/ws", the data folder (database, certificates, log) and the game's thread.
//
//   server::Server s(config, std::move(sea));
//   if (!s.Start(error)) ...;   // listening once it returns true
//   ...; s.Stop();              // the game's last replies sent, every WebSocket closed with 1000
#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/accounts.h"
#include "server/sea.h"

namespace server {

struct ServerConfig {
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 0;  // 0: a free port
    std::string dataDir;      // empty: DefaultDataDir()
    AccountLimits accounts;
    int ioThreads = 2;
    int hashThreads = 2;  // password hashing, off the I/O threads
    size_t maxMessageBytes = 4096;
    int maxMessagesPerSecond = 200;
    size_t maxBodyBytes = 16 * 1024;
    size_t maxQueuedBytes = 4 << 20;  // unsent messages of one slow connection before it is dropped
    int maxConnections = 512;
    // Open connections of one client address, whatever stage they are in: enough for a household or
    // a club behind one NAT, far too few for one address to fill the server.
    int maxConnectionsPerAddress = 32;
    // A client speaks first in TLS: a connection that has sent nothing by then is closed. The
    // handshake itself, once begun, has 10 s.
    std::chrono::milliseconds helloTimeout{2000};
    // Account requests per client address: a burst, then a steady rate; so many addresses remembered.
    double apiBurst = 30, apiPerSecond = 2;
    size_t apiAddresses = 10000;
    // Account requests waiting for a hashing thread; more are answered that the server is busy.
    int maxHashWaiting = 32;
    std::chrono::seconds idleTimeout{30};
    bool logToStderr = true;
    // For load tests on this machine: no per-address limits (connections, account requests, sign-in
    // waits); the server refuses to start with it on any but a loopback address.
    bool loadTest = false;
};

// The address a client is counted by: an IPv4 client on a dual-stack port (::ffff:a.b.c.d) is the
// same client as a.b.c.d. Text that is no address comes back unchanged.
std::string ClientAddress(const std::string& address);

class Server {
  public:
    Server(ServerConfig config, std::unique_ptr<Sea> sea);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The data folder, its log, certificates and database, the game thread and the listener.
    bool Start(std::string& error);
    // Stops the game (the messages it already took are answered and logged), stores the captains,
    // closes every connection (WebSockets with 1000, after what was queued for them) and closes the
    // database. Idempotent.
    void Stop();

    uint16_t Port() const;
    std::string Address() const;  // "127.0.0.1:PORT" ("[::1]:PORT" for IPv6)
    const std::string& DataDir() const;
    std::string CaFile() const;
    std::string LogFile() const;
    std::string DatabaseFile() const;
    std::shared_ptr<spdlog::logger> Log() const;
    size_t Sessions() const;  // captains at sea
    int HashJobs() const;     // account requests being served or waiting for a hashing thread

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
