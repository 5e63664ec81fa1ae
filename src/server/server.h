#pragma once
// kordavea-server's network side: one TLS port with the account API over HTTP and the game's
// WebSocket at "/ws", the data folder (database, certificates, log) and the game's thread.
//
//   server::Server s(config, std::move(sea));
//   if (!s.Start(error)) ...;   // listening once it returns true
//   ...; s.Stop();              // every WebSocket closed with 1000, captains stored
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
    // Account requests per client address: a burst, then a steady rate; so many addresses remembered.
    double apiBurst = 30, apiPerSecond = 2;
    size_t apiAddresses = 10000;
    // Account requests waiting for a hashing thread; more are answered that the server is busy.
    int maxHashWaiting = 32;
    std::chrono::seconds idleTimeout{30};
    bool logToStderr = true;
};

class Server {
  public:
    Server(ServerConfig config, std::unique_ptr<Sea> sea);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The data folder, its log, certificates and database, the game thread and the listener.
    bool Start(std::string& error);
    // Closes every connection (WebSockets with 1000), stops the game, stores the captains and
    // closes the database. Idempotent.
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
