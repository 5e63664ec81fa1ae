#include "platform/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/private_files.h"

namespace plat {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Store {
    std::string path;
    json values = json::object();
    // The file on disk could not be read as preferences: copy it aside before the first
    // save replaces it, so a hand-edited file with a typo is never silently lost.
    bool keepBroken = false;
};

// Broken files kept aside, newest first by name: "prefs.json.broken-YYYYMMDD-HHMMSS[-N]".
constexpr size_t kKeptBroken = 5;

std::string BrokenName(const std::string& path) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + ".broken-" + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(name, ec); ++n) name = path + ".broken-" + stamp + "-" + std::to_string(n);
    return name;
}

// Only the newest kKeptBroken copies stay. Time stamps sort by name; a suffix "-N" within one
// second sorts after the plain name, as it was made later.
void PruneBroken(const std::string& path) {
    const fs::path p(path);
    const std::string prefix = p.filename().string() + ".broken-";
    std::vector<std::pair<std::string, fs::path>> copies;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(p.parent_path().empty() ? "." : p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // Pad the counter so "-10" sorts after "-9".
        std::string key = name.substr(prefix.size());
        const auto dash = key.find('-', 9);
        std::string n = dash == std::string::npos ? "" : key.substr(dash + 1);
        key = key.substr(0, dash) + "-" + std::string(n.size() < 6 ? 6 - n.size() : 0, '0') + n;
        copies.emplace_back(key, e.path());
    }
    if (copies.size() <= kKeptBroken) return;
    std::sort(copies.begin(), copies.end());
    for (size_t i = 0; i + kKeptBroken < copies.size(); ++i) fs::remove(copies[i].second, ec);
}

Store& S() {
    static Store s;
    return s;
}

const json* Find(const std::string& key) {
    auto& v = S().values;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

int ClampToInt(double d, int def) {
    if (!std::isfinite(d)) return def;
    d = std::nearbyint(d);  // default rounding mode: halves to even
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

// Whole-string number parse; false when anything but a number is there.
bool ParseNumber(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
    if (b == e) return false;
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

bool AsDouble(const json& v, double& out) {
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (v.is_string()) return ParseNumber(v.get_ref<const std::string&>(), out);
    return false;
}

std::string Errno() {
    return std::strerror(errno);
}

}  // namespace

void Prefs::Open(const std::string& path) {
    auto& s = S();
    s.path = path;
    s.values = json::object();
    s.keepBroken = false;

    std::error_code ec;
    if (!fs::exists(path, ec)) return;  // first run: nothing stored yet

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::Warn("Не прочитал файл настроек, начинаю с пустых: " + path + ": " + Errno());
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Too deep a nesting counts as broken: saving it would recurse once per level.
    std::optional<json> parsed = TryParseJsonText(text.str());
    if (!parsed || !parsed->is_object()) {
        log::Warn("Файл настроек испорчен, читаю его как пустой: " + path +
                  ". Перед первым сохранением он будет отложен в " + path + ".broken-…");
        s.keepBroken = true;
        return;
    }
    s.values = std::move(*parsed);
}

bool Prefs::HasKey(const std::string& key) {
    return Find(key) != nullptr;
}

float Prefs::GetFloat(const std::string& key, float def) {
    const json* v = Find(key);
    double d;
    if (!v || !AsDouble(*v, d) || !std::isfinite(d)) return def;
    return static_cast<float>(d);
}

int Prefs::GetInt(const std::string& key, int def) {
    const json* v = Find(key);
    if (!v) return def;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            auto u = v->get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
        }
        auto i = v->get<std::int64_t>();
        return i > INT_MAX ? INT_MAX : i < INT_MIN ? INT_MIN : static_cast<int>(i);
    }
    double d;
    if (!AsDouble(*v, d)) return def;
    return ClampToInt(d, def);
}

std::string Prefs::GetString(const std::string& key, const std::string& def) {
    const json* v = Find(key);
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return v->dump();
    return def;
}

bool Prefs::HasString(const std::string& key) {
    const json* v = Find(key);
    return v && v->is_string();
}

void Prefs::SetFloat(const std::string& key, float v) {
    // Store the shortest decimal that reads back as the same float, so 0.8f is "0.8" in the file
    // rather than its double expansion.
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    double d = static_cast<double>(v);
    if (ec == std::errc()) std::from_chars(buf, p, d);
    if (!std::isfinite(d)) d = 0;  // JSON has no infinities
    S().values[key] = d;
}

void Prefs::SetInt(const std::string& key, int v) {
    S().values[key] = v;
}

void Prefs::SetString(const std::string& key, const std::string& v) {
    S().values[key] = v;
}

void Prefs::DeleteKey(const std::string& key) {
    S().values.erase(key);
}

bool Prefs::Save() {
    auto& s = S();
    if (s.path.empty()) {
        log::Warn("Настройки не сохранены: файл настроек не открыт");
        return false;
    }
    const fs::path target(s.path);
    std::error_code ec;

    if (s.keepBroken) {
        // Each broken file gets a copy of its own, so a second breakage never replaces the first.
        const std::string copy = BrokenName(s.path);
        fs::copy_file(target, copy, ec);
        if (ec && fs::exists(target)) {
            log::Warn("Настройки не сохранены: не удалось отложить испорченный файл в " + copy + ": " +
                      ec.message());
            return false;
        }
        if (!ec) fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
        PruneBroken(s.path);
        s.keepBroken = false;
    }

    std::string text;
    try {
        text = s.values.dump(2) + "\n";
    } catch (const json::exception& e) {
        // Invalid UTF-8 in a stored string.
        log::Warn(std::string("Настройки не сохранены: ") + e.what());
        return false;
    }

    // Owner-only whatever the umask: the file holds the remembered login and host.
    std::string why;
    if (!ReplacePrivateFile(s.path, text, true, why)) {
        log::Warn("Настройки не сохранены: " + why);
        return false;
    }
    return true;
}

}  // namespace plat
