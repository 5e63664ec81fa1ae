#include "platform/secure_store.h"

// Two back ends:
//  - libsecret (the Secret Service on the session bus). Items carry the attributes "key" and
//    "data-dir", so a run with another data folder (a test, a second profile) never sees the
//    token of the player's real one.
//  - "secrets.json" in the data folder, created 0600 whatever the umask, written through a
//    temporary file and a rename. Chosen when no Secret Service answers quickly, or forced with
//    KORDAVEA_SECURE_STORE=file.
// Values are never logged, not even in parse errors (a JSON parser's message quotes the input).
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "platform/engine_detail.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/private_files.h"
#include "platform/shared_library.h"

namespace plat {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Backend { File, Secret };

struct State {
    Backend backend = Backend::File;
    std::string dataDir;  // absolute, as used in the "data-dir" attribute
    std::string file;     // the secrets file of the file back end
    bool open = false;
};

State& S() {
    static State s;
    return s;
}

// ---- libsecret -------------------------------------------------------------------------------

// libsecret and the GLib calls around it, bound the first time the Secret Service is tried (see
// shared_library.h): runs with the file back end, or without a session bus, never load them.
#define KORDAVEA_SECRET_FUNCTIONS(X)      \
    X(secret_password_lookup)             \
    X(secret_password_lookup_finish)      \
    X(secret_password_lookup_sync)        \
    X(secret_password_store_sync)         \
    X(secret_password_clear_sync)         \
    X(secret_password_free)               \
    X(g_clear_error)                      \
    X(g_main_context_new)                 \
    X(g_main_context_push_thread_default) \
    X(g_main_context_pop_thread_default)  \
    X(g_main_context_iteration)           \
    X(g_main_context_unref)               \
    X(g_cancellable_new)                  \
    X(g_cancellable_cancel)               \
    X(g_get_monotonic_time)               \
    X(g_usleep)                           \
    X(g_object_unref)

// Members carry a leading underscore: GLib defines some of these names as macros.
struct SecretApi {
#define KORDAVEA_SECRET_MEMBER(f) decltype(&::f) _##f = nullptr;
    KORDAVEA_SECRET_FUNCTIONS(KORDAVEA_SECRET_MEMBER)
#undef KORDAVEA_SECRET_MEMBER
};

// nullptr when the library cannot be loaded (the reason goes to why).
const SecretApi* Secret(std::string& why) {
    static SecretApi api;
    static bool ok = false;
    static std::string error;
    static std::once_flag once;
    std::call_once(once, [] {
        static SharedLibrary lib;
        ok = lib.Open({"libsecret-1.so.0"}, error);
#define KORDAVEA_SECRET_BIND(f) ok = ok && lib.Find(api._##f, #f, error);
        KORDAVEA_SECRET_FUNCTIONS(KORDAVEA_SECRET_BIND)
#undef KORDAVEA_SECRET_BIND
        if (!ok) error = "нет библиотеки libsecret (" + error + ")";
    });
    if (!ok) why = error;
    return ok ? &api : nullptr;
}

// Only called once the probe has loaded the library.
const SecretApi& K() {
    std::string unused;
    return *Secret(unused);
}

const SecretSchema* Schema() {
    static SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "ru.kordavea.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "key";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "data-dir";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

std::string TakeError(GError*& error) {
    std::string text = error && error->message ? error->message : "неизвестная ошибка";
    K()._g_clear_error(&error);
    return text;
}

struct Probe {
    bool done = false;
    bool ok = false;
    std::string error;
};

// One lookup on a private main context, cancelled after timeoutMs: a bus without a Secret
// Service, or one that never answers, must not hold the client's start for D-Bus's 25 s.
bool ProbeSecretService(const std::string& dataDir, int timeoutMs, std::string& why) {
    if (!Secret(why)) return false;
    GMainContext* ctx = K()._g_main_context_new();
    K()._g_main_context_push_thread_default(ctx);
    GCancellable* cancel = K()._g_cancellable_new();
    Probe probe;

    K()._secret_password_lookup(
        Schema(), cancel,
        [](GObject*, GAsyncResult* res, gpointer data) {
            auto* p = static_cast<Probe*>(data);
            GError* error = nullptr;
            gchar* value = K()._secret_password_lookup_finish(res, &error);
            if (value) K()._secret_password_free(value);
            p->ok = error == nullptr;
            if (error) p->error = TakeError(error);
            p->done = true;
        },
        &probe, "key", "probe", "data-dir", dataDir.c_str(), nullptr);

    const gint64 deadline = K()._g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    bool timedOut = false;
    while (!probe.done) {
        if (!timedOut && K()._g_get_monotonic_time() >= deadline) {
            timedOut = true;
            K()._g_cancellable_cancel(cancel);  // the callback still runs, with a cancelled error
        }
        if (!K()._g_main_context_iteration(ctx, FALSE)) K()._g_usleep(2000);
    }
    // Let the cancelled or finished operation release what it holds on this context.
    while (K()._g_main_context_iteration(ctx, FALSE)) {
    }

    K()._g_object_unref(cancel);
    K()._g_main_context_pop_thread_default(ctx);
    K()._g_main_context_unref(ctx);
    why = timedOut ? "служба не ответила вовремя" : probe.error;
    return probe.ok && !timedOut;
}

bool SecretGet(const std::string& key, std::string& out) {
    GError* error = nullptr;
    gchar* value = K()._secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(), "data-dir",
                                                    S().dataDir.c_str(), nullptr);
    if (error) {
        log::Warn("Защищённое хранилище не выдало " + key + ": " + TakeError(error));
        return false;
    }
    out = value ? value : "";
    if (value) K()._secret_password_free(value);
    return true;
}

bool SecretSet(const std::string& key, const std::string& value) {
    GError* error = nullptr;
    const std::string label = "Kordavea: " + key + " (" + S().dataDir + ")";
    gboolean ok = K()._secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                  value.c_str(), nullptr, &error, "key", key.c_str(),
                                                  "data-dir", S().dataDir.c_str(), nullptr);
    if (!ok || error) {
        log::Warn("Защищённое хранилище не сохранило " + key + ": " + TakeError(error));
        return false;
    }
    return true;
}

bool SecretDelete(const std::string& key) {
    GError* error = nullptr;
    K()._secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), "data-dir",
                                    S().dataDir.c_str(), nullptr);
    if (error) {
        log::Warn("Защищённое хранилище не стёрло " + key + ": " + TakeError(error));
        return false;
    }
    return true;  // nothing to clear counts as cleared
}

// ---- the owner-only file ---------------------------------------------------------------------

std::string Errno() {
    return std::strerror(errno);
}

void SyncDir(const std::string& file) {
    const auto dir = fs::path(file).parent_path();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Files already reported as broken, so a broken file is reported once, not on every read.
std::set<std::string>& BrokenWarned() {
    static std::set<std::string> paths;
    return paths;
}

// Reads the file into out; a missing file is empty. Tightens a file readable by others.
bool ReadSecrets(const std::string& path, std::map<std::string, std::string>& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        log::Warn("Не открыл файл пропусков " + path + ": " + Errno());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log::Warn("Файл пропусков не является обычным файлом: " + path);
        ::close(fd);
        return false;
    }
    if ((st.st_mode & 0777) != 0600) {
        if (::fchmod(fd, 0600) == 0)
            log::Warn("Файл пропусков был доступен не только владельцу, права сужены до 0600: " + path);
        else
            log::Warn("Не сузил права файла пропусков до 0600: " + path + ": " + Errno());
    }
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log::Warn("Не прочитал файл пропусков " + path + ": " + Errno());
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);

    std::optional<json> found = TryParseJsonText(text);
    if (!found || !found->is_object()) {
        if (BrokenWarned().insert(path).second)
            log::Warn("Файл пропусков испорчен, читаю его как пустой: " + path);
        return true;
    }
    BrokenWarned().erase(path);
    for (auto& [k, v] : found->items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return true;
}

bool WriteSecrets(const std::string& path, const std::map<std::string, std::string>& values) {
    if (values.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            log::Warn("Не удалил файл пропусков " + path + ": " + Errno());
            return false;
        }
        SyncDir(path);
        return true;
    }
    json doc = json::object();
    for (auto& [k, v] : values) doc[k] = v;
    std::string text;
    try {
        text = doc.dump() + "\n";
    } catch (const json::exception&) {
        log::Warn("Пропуск не сохранён: значение не в UTF-8");
        return false;
    }

    std::string why;
    if (!ReplacePrivateFile(path, text, true, why)) {
        log::Warn("Пропуск не сохранён: " + why);
        return false;
    }
    return true;
}

void WarnFileBackend(const std::string& path) {
    static std::set<std::string> warned;
    if (!warned.insert(path).second) return;
    log::Warn("Защищённое хранилище недоступно — пропуск хранится в файле с доступом только для владельца: " +
              path);
}

// Secrets written while no Secret Service was around move into it once it is, so no stale
// token stays on disk.
void MigrateFileToSecretService() {
    std::map<std::string, std::string> values;
    std::error_code ec;
    const std::string path = (fs::path(S().dataDir) / "secrets.json").string();
    if (!fs::exists(path, ec) || !ReadSecrets(path, values)) return;
    for (auto it = values.begin(); it != values.end();) {
        if (SecretSet(it->first, it->second))
            it = values.erase(it);
        else
            ++it;
    }
    if (WriteSecrets(path, values) && values.empty())
        log::Info("Пропуски из файла перенесены в защищённое хранилище: " + path);
}

}  // namespace

void SecureStore::Open(const std::string& dataDir) {
    auto& s = S();
    std::error_code ec;
    fs::path dir = fs::absolute(dataDir.empty() ? fs::path(".") : fs::path(dataDir), ec);
    if (ec) dir = dataDir;
    fs::path canon = fs::weakly_canonical(dir, ec);
    s.dataDir = (ec ? dir : canon).string();
    s.file = (fs::path(s.dataDir) / "secrets.json").string();
    s.open = true;

    const char* force = std::getenv("KORDAVEA_SECURE_STORE");
    const bool forceFile = force && std::string(force) == "file";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string why = forceFile ? "выбран файл (KORDAVEA_SECURE_STORE=file)" : "нет сеансовой шины D-Bus";
    s.backend = Backend::File;
    if (!forceFile && bus && *bus && std::string_view(bus) != detail::kNoSessionBus) {
        if (ProbeSecretService(s.dataDir, 1500, why)) s.backend = Backend::Secret;
    }

    if (s.backend == Backend::Secret) {
        log::Info("Пропуски хранятся в защищённом хранилище (Secret Service)");
        MigrateFileToSecretService();
        return;
    }
    log::Info("Служба Secret Service не используется: " + why);
    WarnFileBackend(s.file);
    std::map<std::string, std::string> values;
    ReadSecrets(s.file, values);  // tightens a file left readable by others
}

std::string SecureStore::Get(const std::string& key) {
    auto& s = S();
    if (!s.open) return "";
    std::string value;
    if (s.backend == Backend::Secret) {
        SecretGet(key, value);
        return value;
    }
    std::map<std::string, std::string> values;
    if (!ReadSecrets(s.file, values)) return "";
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
}

bool SecureStore::Set(const std::string& key, const std::string& value) {
    auto& s = S();
    if (!s.open) {
        log::Warn("Защищённое хранилище не открыто, " + key + " не сохранён");
        return false;
    }
    if (s.backend == Backend::Secret) return SecretSet(key, value);
    std::map<std::string, std::string> values;
    if (!ReadSecrets(s.file, values)) return false;
    values[key] = value;
    return WriteSecrets(s.file, values);
}

bool SecureStore::Delete(const std::string& key) {
    auto& s = S();
    if (!s.open) return false;
    if (s.backend == Backend::Secret) return SecretDelete(key);
    std::map<std::string, std::string> values;
    if (!ReadSecrets(s.file, values)) return false;
    if (!values.erase(key)) return true;
    return WriteSecrets(s.file, values);
}

const char* SecureStore::BackendName() {
    return S().backend == Backend::Secret ? "libsecret" : "file";
}

}  // namespace plat
