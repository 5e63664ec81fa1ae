#pragma once
// The key-value preference store: one JSON file, "prefs.json", in the data folder.
// Changes live in memory until Save, which writes a temporary file and renames it over the old one,
// so a crash never leaves a broken file. A broken or missing file reads as empty (logged).
// Secrets never go here: see secure_store.h.
#include <string>

namespace plat {

struct Prefs {
    static void Open(const std::string& path);  // the engine opens DataDir()/prefs.json
    static bool HasKey(const std::string& key);
    static float GetFloat(const std::string& key, float def = 0);
    static int GetInt(const std::string& key, int def = 0);
    static std::string GetString(const std::string& key, const std::string& def = "");
    static bool HasString(const std::string& key);  // the key holds a text (not a number or other)
    static void SetFloat(const std::string& key, float v);
    static void SetInt(const std::string& key, int v);
    static void SetString(const std::string& key, const std::string& v);
    static void DeleteKey(const std::string& key);
    static bool Save();  // false (and a logged warning) when the file could not be written
};

}  // namespace plat
