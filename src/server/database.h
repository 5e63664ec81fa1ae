#pragma once
// The server's database (SQLite, WAL): accounts, session tokens and reset codes (stored as their
// SHA-256, never in the clear), and the captains' lasting state. One connection behind a mutex:
// every call is one statement or one transaction, safe from any thread.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/sim/game.h"

namespace server {

struct AccountRow {
    int64_t id = 0;
    std::string login, email, nick, passwordHash;
};

class Database {
  public:
    // Opens (creating) the file and brings its schema up to date, each migration in a transaction.
    // Nothing on failure, with the reason in error.
    static std::unique_ptr<Database> Open(const std::string& path, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    static int LatestSchema();
    int SchemaVersion();

    enum class Created { Ok, LoginTaken, EmailTaken, NickTaken, Failed };
    // The account and its captain (with the captain's starting state), in one transaction.
    Created CreateAccount(const std::string& login, const std::string& email, const std::string& nick,
                          const std::string& passwordHash, const Captain& start, int64_t& id);
    // Logins compare without regard to ASCII case.
    std::optional<AccountRow> FindByLogin(const std::string& login);
    // By login, e-mail or captain name (the reset form takes any of them).
    std::optional<AccountRow> FindForReset(const std::string& who);
    std::optional<AccountRow> FindById(int64_t id);
    bool SetPasswordHash(int64_t id, const std::string& hash);

    bool AddSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt);
    // The account of a live session; none for an unknown, revoked or expired one.
    std::optional<int64_t> SessionAccount(const std::string& tokenHash, int64_t now);
    bool DropSession(const std::string& tokenHash);  // true when there was one
    void DropSessionsOf(int64_t accountId);

    enum class CodeAdded { Ok, Full, Failed };
    // A new code beside the account's live ones; none (Full) when `maxLive` are live already.
    CodeAdded AddResetCode(const std::string& codeHash, int64_t accountId, int64_t expiresAt, int64_t now,
                           int maxLive);
    void DropResetCodesOf(int64_t accountId);
    // Marks a live code used and returns its account; none for an unknown, used or expired code.
    std::optional<int64_t> TakeResetCode(const std::string& codeHash, int64_t now);

    std::optional<Captain> LoadCaptain(int64_t accountId);
    // All in one transaction, with the changed rows of the town services' shared state.
    bool SaveCaptains(const std::vector<Captain>& captains, const TownChanges& town = {});
    // The auction's lots and what is owed to captains, for the game at the start.
    TownWorld LoadTown();
    // Every captain as the rankings and the mail know him, friends, requests, letters and notices.
    SocietyWorld LoadSociety();
    // The brotherhoods' rows (brotherhoods, stances, ports held, sieges).
    std::vector<GuildRow> LoadGuild();
    // A new name and the gold left after its price, in one transaction, unless another account has
    // the name or a login like it.
    Renamed Rename(int64_t accountId, const std::string& nick, int64_t gold);

    // Forgets expired sessions and reset codes.
    void Prune(int64_t now);
    // A WAL checkpoint, for a clean stop.
    void Checkpoint();

  private:
    explicit Database(sqlite3* db);
    bool Exec(const char* sql, std::string* error = nullptr);
    bool Migrate(std::string& error);
    bool SaveTown(const TownChanges& town);  // inside a transaction
    bool SaveSociety(const SocietyChanges& changes);
    bool SaveGuild(const std::vector<GuildRow>& rows);  // inside a transaction

    sqlite3* db_;
    std::mutex mutex_;
};

}  // namespace server
