#pragma once
// Protected per-app storage for secrets (the session token).
// The Secret Service through libsecret when a session bus offers it; otherwise a file
// readable only by its owner (0600) in the data folder, with a warning logged once.
#include <string>

namespace plat {

struct SecureStore {
    // Chooses the back end for this data folder. KORDAVEA_SECURE_STORE=file forces the file.
    static void Open(const std::string& dataDir);
    static std::string Get(const std::string& key);  // empty when absent
    static bool Set(const std::string& key, const std::string& value);
    static bool Delete(const std::string& key);
    static const char* BackendName();  // "libsecret" or "file"
};

}  // namespace plat
