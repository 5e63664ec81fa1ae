/*
 * Keeps accounts, sessions, reset codes, captains and the shared game world in one SQLite database
 * over one connection. Open sets the connection up and brings the schema forward before it hands
 * the object out; from then on the methods that read or write take the mutex, prepare a Stmt,
 * bind, step and copy the rows out. SaveTown, SaveGuild and SaveSociety are the exception: they
 * take no lock and open no transaction, because SaveCaptains holds both around them. A batch of
 * captains, auction, brotherhood and society changes is therefore stored whole or not at all.
 */
#include "server/database.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>

#include "server/text_rules.h"

namespace server {

namespace {

// Versioned migrations, applied in order; a database records the last one it has.
const std::vector<std::pair<int, const char*>> kMigrations = {
    {1, R"sql(
        CREATE TABLE accounts (
            id INTEGER PRIMARY KEY,
            login TEXT NOT NULL UNIQUE COLLATE NOCASE,
            email TEXT NOT NULL UNIQUE COLLATE NOCASE,
            nick TEXT NOT NULL,
            nick_key TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')));
        CREATE TABLE sessions (
            token_hash BLOB PRIMARY KEY,
            account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            expires_at INTEGER NOT NULL) WITHOUT ROWID;
        CREATE INDEX sessions_account ON sessions(account_id);
        CREATE TABLE reset_codes (
            code_hash BLOB PRIMARY KEY,
            account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            expires_at INTEGER NOT NULL,
            used INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
        CREATE TABLE captains (
            account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
            gold INTEGER NOT NULL,
            ship_class INTEGER NOT NULL,
            cannon INTEGER NOT NULL,
            cargo TEXT NOT NULL,
            tutorial_step INTEGER NOT NULL,
            last_port INTEGER NOT NULL,
            saved_at INTEGER NOT NULL DEFAULT (strftime('%s','now')));
    )sql"},
    // Experience, earned by trade.
    {2, R"sql(
        ALTER TABLE captains ADD COLUMN xp INTEGER NOT NULL DEFAULT 0;
    )sql"},
    // What a captain owns beyond purse and hold: the hull's state, the fleet, the slipways, and the
    // bank and warehouse of each port (server/sim/estate.h), stored with the captain's row.
    {3, R"sql(
        CREATE TABLE estates (
            account_id INTEGER PRIMARY KEY REFERENCES captains(account_id) ON DELETE CASCADE,
            state TEXT NOT NULL);
    )sql"},
    // The town services: a captain's part (crew, livery, flag, service, contracts, buildings, store)
    // as one JSON text; the auction's lots and orders; gold and goods owed to captains away.
    {4, R"sql(
        CREATE TABLE captain_town (
            account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
            state TEXT NOT NULL);
        CREATE TABLE auction_lots (
            id INTEGER PRIMARY KEY,
            port INTEGER NOT NULL,
            side INTEGER NOT NULL,
            owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            owner_nick TEXT NOT NULL,
            good INTEGER NOT NULL,
            qty INTEGER NOT NULL,
            price INTEGER NOT NULL);
        CREATE TABLE town_owed (
            id INTEGER PRIMARY KEY,
            account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            port INTEGER NOT NULL,
            good INTEGER NOT NULL,
            qty INTEGER NOT NULL,
            gold INTEGER NOT NULL);
    )sql"},
    // Ships and guns at the auction: what a lot or an owed row is about (0 goods, 1 a ship, 2 a gun),
    // and the ship itself as a JSON text where one goes with it.
    {5, R"sql(
        ALTER TABLE auction_lots ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE auction_lots ADD COLUMN ship TEXT NOT NULL DEFAULT '';
        ALTER TABLE town_owed ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE town_owed ADD COLUMN ship TEXT NOT NULL DEFAULT '';
    )sql"},
    // The society: a captain's career (statistics, skills, achievements, tokens, the daily reward) as
    // one JSON text; friends (the lower account first) and friend requests; letters between two
    // captains; the notices the server writes.
    {7, R"sql(
        CREATE TABLE captain_career (
            account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
            state TEXT NOT NULL);
        CREATE TABLE friends (
            a INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            b INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            PRIMARY KEY (a, b)) WITHOUT ROWID;
        CREATE TABLE friend_requests (
            asking INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            asked INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            PRIMARY KEY (asking, asked)) WITHOUT ROWID;
        CREATE TABLE letters (
            id INTEGER PRIMARY KEY,
            sender INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            addressee INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            text TEXT NOT NULL,
            at INTEGER NOT NULL,
            read INTEGER NOT NULL);
        CREATE TABLE notices (
            id INTEGER PRIMARY KEY,
            account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            text TEXT NOT NULL,
            at INTEGER NOT NULL,
            read INTEGER NOT NULL);
    )sql"},
    // The brotherhoods: each with its members, invitations, applications and treasury as one JSON
    // text; the stance between two of them (the lower id first); the ports held or rested after a
    // siege; the sieges under way or won and not yet claimed.
    {8, R"sql(
        CREATE TABLE brotherhoods (id INTEGER PRIMARY KEY, state TEXT NOT NULL);
        CREATE TABLE bh_relations (
            a INTEGER NOT NULL, b INTEGER NOT NULL, state TEXT NOT NULL,
            PRIMARY KEY (a, b)) WITHOUT ROWID;
        CREATE TABLE held_ports (port INTEGER PRIMARY KEY, state TEXT NOT NULL);
        CREATE TABLE sieges (port INTEGER PRIMARY KEY, state TEXT NOT NULL);
    )sql"},
};

// The ship columns are NOT NULL, so an empty text stands for "no ship"; KindOf reads it back the
// same way.
std::string ShipText(const std::optional<FleetShip>& ship) {
    return ship ? FleetShipText(*ship) : std::string();
}
// A kind this build does not know, or a ship lot whose ship cannot be read, is left where it is: it is
// not loaded, so nothing of it is handed out or lost.
bool KindOf(int64_t stored, const std::string& shipText, LotKind& kind, std::optional<FleetShip>& ship) {
    // Gun must stay the last LotKind for this range check to hold. With 0 for goods, 1 for a ship
    // and 2 for a gun, a stored 3 is refused before the cast.
    if (stored < 0 || stored > static_cast<int64_t>(LotKind::Gun)) return false;
    kind = static_cast<LotKind>(stored);
    if (!shipText.empty()) ship = FleetShipOf(shipText);
    // A ship row with an empty text is accepted and leaves `ship` unset; one with a text that gave
    // no ship is refused. For the other kinds the ship does not decide.
    return kind != LotKind::Ship || shipText.empty() || ship.has_value();
}

// One prepared statement, finalized when it goes out of scope. Parameters count from 1 and columns
// from 0. Errors of preparing are not raised where they happen: they show up as a Step that is
// neither SQLITE_ROW nor SQLITE_DONE, so callers compare Step with the code they expect.
class Stmt {
  public:
    // On failure s_ stays null. Binding to a null statement only returns an error code, Step turns
    // it into SQLITE_ERROR, and finalizing null does nothing.
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return s_ != nullptr; }
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers bind temporaries such as
        // CargoText(...) or ShipText(...), which are gone before Step runs.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // For the SHA-256 keys. SQLite does not treat a TEXT value and a BLOB as equal even when their
    // bytes match, so a hash must be bound with Blob both when it is stored and when it is looked
    // up.
    Stmt& Blob(int i, const std::string& v) {
        sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
    std::string Text(int col) const {
        // sqlite3_column_text comes first, as it may convert the value, and the byte count is that
        // of the converted text. A NULL, such as the state of a missing LEFT JOIN row, reads as an
        // empty string.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }

  private:
    sqlite3_stmt* s_ = nullptr;
};

// Makes the key kept in accounts.nick_key. Sign-up and renaming compare new names with stored
// keys, so a change to the folding would need the stored keys rebuilt.
std::string FoldCase(const std::string& text) {
    return TextRules::FoldCase(text);
}

// The SELECT must list id, login, email, nick, password_hash in this order, which is also the
// order of AccountRow's fields.
AccountRow ReadAccount(const Stmt& s) {
    return AccountRow{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
}

// JSON keys are strings, so the number of a good is written as text, and goods with nothing left
// are dropped: {3: 10, 5: 0} is stored as {"3":10}.
std::string CargoText(const std::map<int, int>& cargo) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [good, amount] : cargo)
        if (amount != 0) j[std::to_string(good)] = amount;
    return j.dump();
}

std::map<int, int> CargoOf(const std::string& text) {
    std::map<int, int> cargo;
    // Text that is not a JSON object gives an empty hold instead of an exception.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return cargo;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // The try is inside the loop, so a key that std::stoi refuses costs that one entry and the
        // rest of the cargo still loads.
        try {
            if (it.value().is_number_integer()) cargo[std::stoi(it.key())] = it.value().get<int>();
        } catch (const std::exception&) {
        }
    }
    return cargo;
}

}  // namespace

// Returns a database that is set up and migrated, or null with the reason in `error`. A missing
// file is created, but not a missing folder.
std::unique_ptr<Database> Database::Open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message and has
        // to be closed; closing a null one does nothing.
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    // From here `d` owns the handle, so the early return below closes it as well.
    std::unique_ptr<Database> d(new Database(db));
    // Foreign keys are off by default in SQLite and set per connection, so this runs at each
    // opening; the ON DELETE CASCADE clauses of the schema depend on it. It also has no effect
    // inside a transaction, so it stays ahead of Migrate.
    if (!d->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", &error) ||
        !d->Migrate(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return d;
}

Database::Database(sqlite3* db) : db_(db) {}

Database::~Database() {
    // sqlite3_close refuses while a statement is still open. The Stmt objects here are locals of
    // the methods, so none outlives its call.
    sqlite3_close(db_);
}

// Runs one or more statements separated by semicolons and stops at the first that fails; those
// before it keep their effect unless the caller opened a transaction. `error` may be null, as it
// is for ROLLBACK. The message is SQLite's own allocation and is freed here, after being copied.
bool Database::Exec(const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    if (error) *error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
}

int Database::LatestSchema() {
    // The list must stay in ascending order: the last entry is taken as the newest, and Migrate
    // stops at the first one above a database's version.
    return kMigrations.back().first;
}

int Database::SchemaVersion() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT version FROM schema_version");
    // A missing table makes the statement fail to prepare, which reads as version 0.
    return s.Step() == SQLITE_ROW ? static_cast<int>(s.Int(0)) : 0;
}

// Each migration is applied once, whatever its number: one merged later with a lower number than one
// a database already has is still applied. A database from before the list of applied ones had every
// migration up to its version.
bool Database::Migrate(std::string& error) {
    // Must be found out before the CREATE TABLE IF NOT EXISTS below, after which the table is
    // there in any case. The inner block finalizes the query before the schema is changed.
    bool listed = false;
    {
        Stmt t(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_applied'");
        listed = t.Step() == SQLITE_ROW;
    }
    if (!Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
              "INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
              "CREATE TABLE IF NOT EXISTS schema_applied (version INTEGER PRIMARY KEY);",
              &error))
        return false;
    const int have = SchemaVersion();
    // An older server would work on tables whose newer rules it does not know, so it does not
    // start on them.
    if (have > LatestSchema()) {
        error = "the database is of a newer server (schema " + std::to_string(have) + ")";
        return false;
    }
    // Marks without running. A database at version 5 that has no list gets 1 to 5 marked here, and
    // the loop below then applies 7 and 8. A new one is at version 0, so nothing is marked and the
    // whole list is run.
    if (!listed)
        for (const auto& [version, sql] : kMigrations) {
            if (version > have) break;
            const std::string mark =
                "INSERT OR IGNORE INTO schema_applied VALUES (" + std::to_string(version) + ")";
            if (!Exec(mark.c_str(), &error)) return false;
        }
    for (const auto& [version, sql] : kMigrations) {
        {
            // The block finalizes this read before the transaction starts.
            Stmt a(db_, "SELECT 1 FROM schema_applied WHERE version = ?1");
            a.Bind(1, version);
            if (a.Step() == SQLITE_ROW) continue;
        }
        // Changes to the schema are transactional in SQLite. The migration and its mark are
        // committed together, so one that fails leaves no half-made tables and is tried again at
        // the next start.
        if (!Exec("BEGIN IMMEDIATE", &error)) return false;
        const std::string v = std::to_string(version);
        // max() keeps the version from going back: a migration 6 added later and run on a database
        // at 8 leaves it at 8.
        const std::string mark = "INSERT INTO schema_applied VALUES (" + v + ");" +
                                 "UPDATE schema_version SET version = max(version, " + v + ")";
        if (!Exec(sql, &error) || !Exec(mark.c_str(), &error)) {
            Exec("ROLLBACK");
            error = "migration " + v + ": " + error;
            return false;
        }
        if (!Exec("COMMIT", &error)) return false;
    }
    return true;
}

Database::Created Database::CreateAccount(const std::string& login, const std::string& email,
                                          const std::string& nick, const std::string& passwordHash,
                                          const Captain& start, int64_t& id) {
    // Held from the checks to the commit, so two sign-ups in this process cannot both find the
    // same login free. `id` has a meaning only when the result is Ok, since it is set before the
    // captain's row is written.
    std::lock_guard lock(mutex_);
    // An error in the query reads as "not taken"; the UNIQUE columns still stand behind the
    // INSERT.
    auto taken = [&](const char* sql, const std::string& value) {
        Stmt s(db_, sql);
        s.Bind(1, value);
        return s.Step() == SQLITE_ROW;
    };
    if (taken("SELECT 1 FROM accounts WHERE login = ?1", login)) return Created::LoginTaken;
    if (taken("SELECT 1 FROM accounts WHERE email = ?1", email)) return Created::EmailTaken;
    // A name must differ from the logins of others as well as from their names. It is compared by
    // its folded key, and the login column ignores ASCII case, so "BOB" clashes with the login
    // "Bob".
    if (taken("SELECT 1 FROM accounts WHERE nick_key = ?1 OR login = ?1", FoldCase(nick)))
        return Created::NickTaken;
    if (!Exec("BEGIN IMMEDIATE")) return Created::Failed;
    {
        Stmt s(
            db_,
            "INSERT INTO accounts (login, email, nick, nick_key, password_hash) VALUES (?1, ?2, ?3, ?4, ?5)");
        s.Bind(1, login).Bind(2, email).Bind(3, nick).Bind(4, FoldCase(nick)).Bind(5, passwordHash);
        const int rc = s.Step();
        if (rc != SQLITE_DONE) {
            Exec("ROLLBACK");
            // A clash that the checks did not see, for instance a row written by another
            // connection before BEGIN IMMEDIATE took the write lock.
            return rc == SQLITE_CONSTRAINT ? Created::LoginTaken : Created::Failed;
        }
    }
    // This is the last insert on the connection, so it must be read before the captain's INSERT
    // and under the mutex.
    id = sqlite3_last_insert_rowid(db_);
    // xp takes the column's default of 0, and no estate, town or career row is made yet:
    // LoadCaptain reads a captain without them, and the first SaveCaptains writes them.
    Stmt c(db_,
           "INSERT INTO captains (account_id, gold, ship_class, cannon, cargo, tutorial_step, last_port) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    c.Bind(1, id)
        .Bind(2, start.gold)
        .Bind(3, start.shipClass)
        .Bind(4, start.cannon)
        .Bind(5, CargoText(start.cargo));
    c.Bind(6, start.tutorialStep).Bind(7, start.lastPort);
    // If the captain's row or the COMMIT fails the account goes too, so no account is left without
    // its captain. ROLLBACK also ends a transaction that a failed COMMIT left open, which would
    // make the next BEGIN fail.
    if (c.Step() != SQLITE_DONE || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return Created::Failed;
    }
    return Created::Ok;
}

// The column is NOCASE, so "bob" finds "Bob"; the row returned has the login as it was registered.
std::optional<AccountRow> Database::FindByLogin(const std::string& login) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, login, email, nick, password_hash FROM accounts WHERE login = ?1");
    s.Bind(1, login);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(s);
}

// One text may match several accounts. The order puts a match by login first, then one by name,
// then one by e-mail: for "anna" the account with that login wins over the captain named so. Login
// and e-mail ignore ASCII case, the name must match exactly.
std::optional<AccountRow> Database::FindForReset(const std::string& who) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT id, login, email, nick, password_hash FROM accounts WHERE login = ?1 OR email = ?1 OR "
           "nick = ?1 "
           "ORDER BY login = ?1 DESC, nick = ?1 DESC LIMIT 1");
    s.Bind(1, who);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(s);
}

std::optional<AccountRow> Database::FindById(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, login, email, nick, password_hash FROM accounts WHERE id = ?1");
    s.Bind(1, id);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(s);
}

bool Database::SetPasswordHash(int64_t id, const std::string& hash) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1");
    s.Bind(1, id).Bind(2, hash);
    // An UPDATE that matches nothing also ends in SQLITE_DONE, so the count is what tells an
    // unknown id. It belongs to the connection's last change and is read under the same lock.
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

bool Database::AddSession(const std::string& tokenHash, int64_t accountId, int64_t expiresAt) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
    s.Blob(1, tokenHash).Bind(2, accountId).Bind(3, expiresAt);
    // False also for an account that does not exist, through the foreign key, and for a hash that
    // is already stored.
    return s.Step() == SQLITE_DONE;
}

// A session that expires at 1000 is live at 999 and no longer at 1000. Prune deletes with the
// opposite test, so it does not remove a live one.
std::optional<int64_t> Database::SessionAccount(const std::string& tokenHash, int64_t now) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
    s.Blob(1, tokenHash).Bind(2, now);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Int(0);
}

bool Database::DropSession(const std::string& tokenHash) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM sessions WHERE token_hash = ?1");
    s.Blob(1, tokenHash);
    // True only when this call removed the row; Logout uses that to raise its event once.
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

void Database::DropSessionsOf(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM sessions WHERE account_id = ?1");
    s.Bind(1, accountId).Step();
}

// Dead codes are deleted first, so the count that follows is of live ones. With maxLive 3 and
// three live codes the result is Full and nothing is added; once one of them is used or expires,
// the next request clears it and there is room again. The lock covers the count and the INSERT, so
// two requests cannot both take the last place.
Database::CodeAdded Database::AddResetCode(const std::string& codeHash, int64_t accountId, int64_t expiresAt,
                                           int64_t now, int maxLive) {
    std::lock_guard lock(mutex_);
    // Live codes stay: anyone can ask for a code by the public captain name.
    Stmt d(db_, "DELETE FROM reset_codes WHERE account_id = ?1 AND (used = 1 OR expires_at <= ?2)");
    d.Bind(1, accountId).Bind(2, now).Step();
    Stmt n(db_, "SELECT count(*) FROM reset_codes WHERE account_id = ?1");
    n.Bind(1, accountId);
    if (n.Step() != SQLITE_ROW) return CodeAdded::Failed;
    if (n.Int(0) >= maxLive) return CodeAdded::Full;
    Stmt s(db_, "INSERT INTO reset_codes (code_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
    s.Blob(1, codeHash).Bind(2, accountId).Bind(3, expiresAt);
    return s.Step() == SQLITE_DONE ? CodeAdded::Ok : CodeAdded::Failed;
}

void Database::DropResetCodesOf(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM reset_codes WHERE account_id = ?1");
    s.Bind(1, accountId).Step();
}

// Checking and marking are one statement, so of two requests with the same code only one gets the
// account. Unknown, used and expired codes look the same to the caller.
std::optional<int64_t> Database::TakeResetCode(const std::string& codeHash, int64_t now) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "UPDATE reset_codes SET used = 1 WHERE code_hash = ?1 AND used = 0 AND expires_at > ?2 "
           "RETURNING account_id");
    s.Blob(1, codeHash).Bind(2, now);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    const int64_t id = s.Int(0);
    // The first Step gave the RETURNING row; this one runs the statement to its end.
    s.Step();
    return id;
}

// None when the account or its captains row is missing. Town and career come by LEFT JOIN, so a
// captain without them still loads and their FromJson gets an empty text. The numbers passed to
// Int and Text follow the SELECT list, where 8 is the town and 9 the career.
std::optional<Captain> Database::LoadCaptain(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT a.nick, c.gold, c.ship_class, c.cannon, c.cargo, c.tutorial_step, c.last_port, c.xp, "
           "t.state, "
           "k.state FROM accounts a JOIN captains c ON c.account_id = a.id "
           "LEFT JOIN captain_town t ON t.account_id = a.id "
           "LEFT JOIN captain_career k ON k.account_id = a.id WHERE a.id = ?1");
    s.Bind(1, accountId);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    Captain c;
    c.accountId = accountId;
    c.nick = s.Text(0);
    c.gold = s.Int(1);
    c.shipClass = static_cast<int>(s.Int(2));
    c.cannon = static_cast<int>(s.Int(3));
    c.cargo = CargoOf(s.Text(4));
    c.tutorialStep = static_cast<int>(s.Int(5));
    c.lastPort = static_cast<int>(s.Int(6));
    c.xp = s.Int(7);
    c.town = Town::FromJson(s.Text(8));
    c.career = Career::FromJson(s.Text(9));
    Stmt e(db_, "SELECT state FROM estates WHERE account_id = ?1");
    e.Bind(1, accountId);
    // Without a stored row the estate stays as a new Captain has it.
    if (e.Step() == SQLITE_ROW) c.estate = EstateOf(e.Text(0));
    return c;
}

// Stores the captains and the world's changes in one transaction, so that what passes between a
// captain and the auction is not stored on one side alone. False means that nothing of the batch
// was stored, and the caller still has it to save.
bool Database::SaveCaptains(const std::vector<Captain>& captains, const TownChanges& town) {
    if (captains.empty() && town.empty()) return true;
    std::lock_guard lock(mutex_);
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = SaveTown(town);
    for (const Captain& c : captains) {
        Stmt s(db_,
               "UPDATE captains SET gold = ?2, ship_class = ?3, cannon = ?4, cargo = ?5, tutorial_step = ?6, "
               "last_port = ?7, xp = ?8, saved_at = strftime('%s','now') WHERE account_id = ?1");
        s.Bind(1, c.accountId)
            .Bind(2, c.gold)
            .Bind(3, c.shipClass)
            .Bind(4, c.cannon)
            .Bind(5, CargoText(c.cargo));
        s.Bind(6, c.tutorialStep).Bind(7, c.lastPort).Bind(8, c.xp);
        // Step stands left of &&, so it runs even after an earlier failure, and `ok` stays false
        // once something has failed. The same form is used in the Save methods below.
        ok = s.Step() == SQLITE_DONE && ok;
        // In the same transaction: gold paid into a bank or for a hull is never stored without it.
        Stmt e(db_,
               "INSERT INTO estates (account_id, state) SELECT ?1, ?2 "
               "WHERE EXISTS (SELECT 1 FROM captains WHERE account_id = ?1) "
               "ON CONFLICT (account_id) DO UPDATE SET state = excluded.state");
        // An estate refers to the captains row, so the WHERE EXISTS turns a captain without one
        // into no insert instead of a foreign key error that would fail the batch. An estate
        // already stored is updated in place.
        e.Bind(1, c.accountId).Bind(2, EstateText(c.estate));
        ok = e.Step() == SQLITE_DONE && ok;
        Stmt t(db_, "INSERT OR REPLACE INTO captain_town (account_id, state) VALUES (?1, ?2)");
        t.Bind(1, c.accountId).Bind(2, Town::ToJson(c.town).dump());
        ok = t.Step() == SQLITE_DONE && ok;
        Stmt k(db_, "INSERT OR REPLACE INTO captain_career (account_id, state) VALUES (?1, ?2)");
        k.Bind(1, c.accountId).Bind(2, Career::ToJson(c.career).dump());
        ok = k.Step() == SQLITE_DONE && ok;
    }
    // A single failed row undoes the batch. ROLLBACK is needed after a failed COMMIT too, as the
    // transaction may still be open.
    if (!ok || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return false;
    }
    return true;
}

// Rows written first, then the ones gone: a lot placed and bought in one batch ends deleted.
bool Database::SaveTown(const TownChanges& town) {
    // Runs inside the transaction of SaveCaptains, with the mutex held. Rows are replaced by id,
    // so the same lot may come again with a smaller quantity and the last one written stands.
    bool ok = true;
    for (const AuctionLot& l : town.lots) {
        Stmt s(db_,
               "INSERT OR REPLACE INTO auction_lots (id, port, side, owner, owner_nick, good, qty, price, "
               "kind, ship) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        s.Bind(1, l.id).Bind(2, l.port).Bind(3, l.side).Bind(4, l.owner).Bind(5, l.ownerNick);
        s.Bind(6, l.good).Bind(7, l.qty).Bind(8, l.price);
        s.Bind(9, static_cast<int64_t>(l.kind)).Bind(10, ShipText(l.ship));
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const Owed& o : town.owed) {
        Stmt s(db_,
               "INSERT OR REPLACE INTO town_owed (id, account_id, port, good, qty, gold, kind, ship) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        s.Bind(1, o.id).Bind(2, o.account).Bind(3, o.port).Bind(4, o.good).Bind(5, o.qty).Bind(6, o.gold);
        s.Bind(7, static_cast<int64_t>(o.kind)).Bind(8, ShipText(o.ship));
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const int id : town.lotsGone) {
        Stmt s(db_, "DELETE FROM auction_lots WHERE id = ?1");
        s.Bind(1, id);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const int64_t id : town.owedGone) {
        Stmt s(db_, "DELETE FROM town_owed WHERE id = ?1");
        s.Bind(1, id);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    ok = SaveGuild(town.guild) && ok;
    return SaveSociety(town.society) && ok;
}

// Each row as it stands last; an empty text deletes it.
bool Database::SaveGuild(const std::vector<GuildRow>& rows) {
    // Both arrays are indexed by GuildRow::kind, so their order must follow its constants:
    // brotherhood, relation, port, siege. A new kind needs an entry in each, a reader in LoadGuild
    // and the range check below moved on.
    static constexpr const char* kWrite[] = {
        "INSERT OR REPLACE INTO brotherhoods (id, state) VALUES (?1, ?3)",
        "INSERT OR REPLACE INTO bh_relations (a, b, state) VALUES (?1, ?2, ?3)",
        "INSERT OR REPLACE INTO held_ports (port, state) VALUES (?1, ?3)",
        "INSERT OR REPLACE INTO sieges (port, state) VALUES (?1, ?3)"};
    // "?2 = ?2" is true for the bound number and filters nothing. It gives the tables with a
    // single key a second parameter, so that one Bind line serves the four statements.
    static constexpr const char* kDrop[] = {"DELETE FROM brotherhoods WHERE id = ?1 AND ?2 = ?2",
                                            "DELETE FROM bh_relations WHERE a = ?1 AND b = ?2",
                                            "DELETE FROM held_ports WHERE port = ?1 AND ?2 = ?2",
                                            "DELETE FROM sieges WHERE port = ?1 AND ?2 = ?2"};
    bool ok = true;
    for (const GuildRow& r : rows) {
        // A kind outside the arrays is passed over and does not fail the batch.
        if (r.kind < 0 || r.kind > GuildRow::SiegeRow) continue;
        const auto k = static_cast<size_t>(r.kind);
        if (r.text.empty()) {
            Stmt s(db_, kDrop[k]);
            s.Bind(1, r.a).Bind(2, r.b);
            ok = s.Step() == SQLITE_DONE && ok;
        } else {
            Stmt s(db_, kWrite[k]);
            s.Bind(1, r.a).Bind(2, r.b).Bind(3, r.text);
            ok = s.Step() == SQLITE_DONE && ok;
        }
    }
    return ok;
}

std::vector<GuildRow> Database::LoadGuild() {
    std::lock_guard lock(mutex_);
    std::vector<GuildRow> rows;
    // Reads one table into rows of the shape that SaveGuild takes. For relations b is the second
    // column and the text the third; for the other tables b is 0 and the text is the second.
    const auto read = [&](int kind, const char* sql, bool pair) {
        Stmt s(db_, sql);
        while (s.Step() == SQLITE_ROW)
            rows.push_back({kind, s.Int(0), pair ? s.Int(1) : 0, s.Text(pair ? 2 : 1)});
    };
    read(GuildRow::Bh, "SELECT id, state FROM brotherhoods", false);
    read(GuildRow::Rel, "SELECT a, b, state FROM bh_relations", true);
    read(GuildRow::Port, "SELECT port, state FROM held_ports", false);
    read(GuildRow::SiegeRow, "SELECT port, state FROM sieges", false);
    return rows;
}

// Friends and requests in the order they happened; a letter or notice written and deleted ends deleted.
bool Database::SaveSociety(const SocietyChanges& ch) {
    // Like SaveTown, runs under the lock and transaction of SaveCaptains.
    bool ok = true;
    // The flag of a row chooses between adding and deleting, and the rows are applied in their
    // order: a pair added, removed and added again ends stored. OR IGNORE lets a pair that is
    // already there pass, and deleting a missing one is no error either.
    const auto pairs = [&](const char* made, const char* gone,
                           const std::vector<std::pair<AccountPair, bool>>& rows) {
        for (const auto& [p, there] : rows) {
            Stmt s(db_, there ? made : gone);
            s.Bind(1, p.first).Bind(2, p.second);
            ok = s.Step() == SQLITE_DONE && ok;
        }
    };
    pairs("INSERT OR IGNORE INTO friends (a, b) VALUES (?1, ?2)",
          "DELETE FROM friends WHERE a = ?1 AND b = ?2", ch.friends);
    pairs("INSERT OR IGNORE INTO friend_requests (asking, asked) VALUES (?1, ?2)",
          "DELETE FROM friend_requests WHERE asking = ?1 AND asked = ?2", ch.requests);
    // Replaced by id, so a letter that comes again with `read` set overwrites its earlier row. The
    // deletions have to stay after this loop, or a letter both written and deleted in one batch
    // would come back.
    for (const Letter& l : ch.letters) {
        Stmt s(db_,
               "INSERT OR REPLACE INTO letters (id, sender, addressee, text, at, read) VALUES (?1, ?2, ?3, "
               "?4, ?5, ?6)");
        s.Bind(1, l.id).Bind(2, l.from).Bind(3, l.to).Bind(4, l.text).Bind(5, l.at).Bind(6, l.read ? 1 : 0);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const int64_t id : ch.lettersGone) {
        Stmt s(db_, "DELETE FROM letters WHERE id = ?1");
        s.Bind(1, id);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const NoticeRow& n : ch.notices) {
        Stmt s(db_,
               "INSERT OR REPLACE INTO notices (id, account_id, text, at, read) VALUES (?1, ?2, ?3, ?4, ?5)");
        s.Bind(1, n.id).Bind(2, n.account).Bind(3, n.text).Bind(4, n.at).Bind(5, n.read ? 1 : 0);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    for (const int64_t id : ch.noticesGone) {
        Stmt s(db_, "DELETE FROM notices WHERE id = ?1");
        s.Bind(1, id);
        ok = s.Step() == SQLITE_DONE && ok;
    }
    return ok;
}

// Reads captains, friendships, requests, letters and notices under one hold of the lock, so no
// save from this process falls between the queries.
SocietyWorld Database::LoadSociety() {
    std::lock_guard lock(mutex_);
    SocietyWorld w;
    Stmt c(
        db_,
        "SELECT a.id, a.nick, c.gold, c.xp, k.state FROM accounts a JOIN captains c ON c.account_id = a.id "
        "LEFT JOIN captain_career k ON k.account_id = a.id");
    while (c.Step() == SQLITE_ROW) {
        // Only what is selected here is filled in; the other fields keep their defaults. If
        // Career::KnownOf comes to use another field, the SELECT must fetch it too.
        Captain cap;
        cap.accountId = c.Int(0);
        cap.nick = c.Text(1);
        cap.gold = c.Int(2);
        cap.xp = c.Int(3);
        cap.career = Career::FromJson(c.Text(4));
        w.Know(cap.accountId, Career::KnownOf(cap));
    }
    Stmt f(db_, "SELECT a, b FROM friends");
    while (f.Step() == SQLITE_ROW) w.AddFriends(PairOf(f.Int(0), f.Int(1)));
    Stmt r(db_, "SELECT asking, asked FROM friend_requests");
    while (r.Step() == SQLITE_ROW) w.AddRequest({r.Int(0), r.Int(1)});
    Stmt l(db_, "SELECT id, sender, addressee, text, at, read FROM letters");
    while (l.Step() == SQLITE_ROW)
        w.AddLetter(Letter{l.Int(0), l.Int(1), l.Int(2), l.Text(3), l.Int(4), l.Int(5) != 0});
    Stmt n(db_, "SELECT id, account_id, text, at, read FROM notices");
    while (n.Step() == SQLITE_ROW)
        w.AddNotice(NoticeRow{n.Int(0), n.Int(1), n.Text(2), n.Int(3), n.Int(4) != 0});
    return w;
}

// `gold` is the purse as it shall be after the renaming, not the price. It is stored in the same
// transaction as the name, so neither is kept without the other.
Renamed Database::Rename(int64_t accountId, const std::string& nick, int64_t gold) {
    std::lock_guard lock(mutex_);
    const std::string key = FoldCase(nick);
    if (!Exec("BEGIN IMMEDIATE")) return Renamed::Failed;
    // As at sign-up: another's name, or another's login, is taken.
    Stmt t(db_, "SELECT 1 FROM accounts WHERE (nick_key = ?1 OR login = ?1) AND id != ?2");
    // Leaving out the captain's own row lets them change only the case of their name or take their
    // own login as a name.
    t.Bind(1, key).Bind(2, accountId);
    if (t.Step() == SQLITE_ROW) {
        Exec("ROLLBACK");
        return Renamed::Taken;
    }
    Stmt a(db_, "UPDATE accounts SET nick = ?2, nick_key = ?3 WHERE id = ?1");
    a.Bind(1, accountId).Bind(2, nick).Bind(3, key);
    // An account that does not exist changes no row, and the renaming then ends as Failed. SQLite
    // counts a matched row even when its values stay the same.
    bool ok = a.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
    Stmt g(db_, "UPDATE captains SET gold = ?2 WHERE account_id = ?1");
    g.Bind(1, accountId).Bind(2, gold);
    ok = g.Step() == SQLITE_DONE && ok;
    if (!ok || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return Renamed::Failed;
    }
    return Renamed::Ok;
}

// Rebuilds the auction and the debts, with the next free number for each. Lots and owed rows are
// first read as goods without a ship; KindOf then puts in the real kind and ship.
TownWorld Database::LoadTown() {
    std::lock_guard lock(mutex_);
    TownWorld w;
    Stmt l(db_, "SELECT id, port, side, owner, owner_nick, good, qty, price, kind, ship FROM auction_lots");
    while (l.Step() == SQLITE_ROW) {
        AuctionLot lot{static_cast<int>(l.Int(0)),
                       static_cast<int>(l.Int(1)),
                       static_cast<int>(l.Int(2)),
                       l.Int(3),
                       l.Text(4),
                       static_cast<int>(l.Int(5)),
                       static_cast<int>(l.Int(6)),
                       l.Int(7),
                       LotKind::Goods,
                       std::nullopt};
        // Raised before KindOf decides, so a row left unloaded keeps its number. If lot 7 is one
        // the server cannot read, the next is 8; reusing 7 would let SaveTown's INSERT OR REPLACE
        // overwrite it.
        w.nextLot = std::max(w.nextLot, lot.id + 1);
        if (KindOf(l.Int(8), l.Text(9), lot.kind, lot.ship)) w.lots[lot.id] = std::move(lot);
    }
    Stmt o(db_, "SELECT id, account_id, port, good, qty, gold, kind, ship FROM town_owed");
    while (o.Step() == SQLITE_ROW) {
        Owed owed{o.Int(0),
                  o.Int(1),
                  static_cast<int>(o.Int(2)),
                  static_cast<int>(o.Int(3)),
                  static_cast<int>(o.Int(4)),
                  o.Int(5),
                  LotKind::Goods,
                  std::nullopt};
        // The same for owed rows: their numbers count even when the row is not loaded.
        w.nextOwed = std::max(w.nextOwed, owed.id + 1);
        if (KindOf(o.Int(6), o.Text(7), owed.kind, owed.ship)) w.owed[owed.id] = std::move(owed);
    }
    return w;
}

// Clears out what lookups already ignore, so when it runs makes no difference to sign-in or
// resets. `now` must come from the clock that set the expiry times.
void Database::Prune(int64_t now) {
    std::lock_guard lock(mutex_);
    Stmt a(db_, "DELETE FROM sessions WHERE expires_at <= ?1");
    a.Bind(1, now).Step();
    Stmt b(db_, "DELETE FROM reset_codes WHERE expires_at <= ?1 OR used = 1");
    b.Bind(1, now).Step();
}

void Database::Checkpoint() {
    std::lock_guard lock(mutex_);
    // Copies the write-ahead log into the main file and cuts the log to zero length. The result is
    // not looked at: if a reader is in the way, the log stays as it is and its content is still
    // part of the database.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace server
