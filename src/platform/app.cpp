// The application: command line, data and resource folders, scene restart and quit flags.
#include "platform/app.h"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/engine_detail.h"
#include "platform/log.h"
#include "platform/scene_target.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Turns the program's arguments into an Options value and keeps the state shared by the whole
// application in one AppState reached through S(). ParseCommandLine touches none of that state: it
// returns Options or an error text, and the caller hands the result to App::SetOptions. DataDir
// and HasArg read the stored options, so SetOptions has to come before them; DataDir settles on a
// folder at its first call and keeps it until SetDataDir. Restart and quit are plain flags that
// one piece of code raises and another polls. The detail functions reset those flags and prepare
// the environment for D-Bus.
constexpr int kMaxWindowSide = 16384;
constexpr int kMinWindowSide = 16;
constexpr float kMaxDpi = 2000;
constexpr float kPreviewWorldSide = 25000;  // game units
// 3600 s × 44100 samples × 4 bytes of mono float is 635,040,000 bytes; a longer limit or a wider
// sample format has to be checked against WAV's 32-bit sizes again.
constexpr double kMaxExportSeconds = 3600;  // an hour of music: 635 MB, well inside WAV's 4 GB

// The only mutable state here. Nothing locks it, so calls from several threads need their own
// ordering. The two data folder flags are both false until a creation attempt, and then exactly
// one of them is set.
struct AppState {
    Options options;
    std::string dataDir;  // empty: not chosen yet
    // Records that the folder existed or was made at the last attempt; it is not checked again if
    // the folder is removed later.
    bool dataDirReady = false;
    bool dataDirFailed = false;  // logged once; later calls do not retry
    bool restart = false;
    bool quit = false;
};

// A function-local static is built at the first call, so code running during static initialization
// elsewhere can use it without depending on the order of files.
AppState& S() {
    static AppState s;
    return s;
}

// ---- value parsers: the whole text must be the number ----

bool ParseLong(const std::string& s, long& out) {
    // from_chars skips no leading space and takes no '+', and it stops at the first foreign
    // character. Comparing p with end is therefore what refuses "12px", where the number 12 parses
    // but two characters remain.
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// Goes through long, which may be wider than 32 bits, so the range is tested before narrowing:
// "4294967297" would otherwise become 1 where long has 64 bits. On failure out keeps its old
// value.
bool ParseInt(const std::string& s, int& out) {
    long v = 0;
    if (!ParseLong(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Reads a decimal point whatever the locale is. from_chars also accepts "inf" and "nan" as
// complete numbers, which is why isfinite is part of the test; in that case out has already been
// overwritten, so callers must not use it after a false result.
bool ParseFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// The same rules as ParseFloat, in double precision.
bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Splits at the first x of either case: "1280x800" gives 1280 and 800, while "1x2x3" fails because
// "2x3" is not a whole number. Signs and limits are left to the caller, so "-5x10" passes here.
bool ParseSize(const std::string& s, int& w, int& h) {
    const auto x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    return ParseInt(s.substr(0, x), w) && ParseInt(s.substr(x + 1), h);
}

// X,Y: two game-unit coordinates inside the world square.
bool ParsePoint(const std::string& s, float& x, float& y) {
    // The first comma separates the coordinates, so fractions need a point: "100.5,200" is read,
    // and "1,2,3" fails on "2,3". Both edges, 0 and 25000, are accepted. x may already be written
    // when y fails; the command line parser then drops the whole Options.
    const auto comma = s.find(',');
    if (comma == std::string::npos) return false;
    if (!ParseFloat(s.substr(0, comma), x) || !ParseFloat(s.substr(comma + 1), y)) return false;
    return x >= 0 && y >= 0 && x <= kPreviewWorldSide && y <= kPreviewWorldSide;
}

// Explicit ASCII ranges keep the locale out of the decision. Bytes of non-ASCII letters are
// refused, as are '/', '@', '?', '#', '%' and spaces, which have a meaning of their own in a URL.
bool HostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Port 0 is refused along with everything above 65535, and an empty text fails in ParseInt, so
// "host:" with nothing after the colon is not accepted.
bool ValidPort(const std::string& s) {
    int port = 0;
    return ParseInt(s, port) && port >= 1 && port <= 65535;
}

// HOST[:PORT], HOST a name or an address, "[v6]" for IPv6. The host ends up inside "wss://HOST/ws?…"
// and "https://HOST/api/…", so anything that could change what those addresses mean is refused.
bool HostShape(const std::string& s) {
    // Two forms are told apart by the first character: a bracketed IPv6 address, whose own colons
    // must not be taken for the port separator, and a plain name split at its first colon.
    if (s.empty()) return false;
    std::string name = s, port;
    if (s.front() == '[') {
        const auto close = s.find(']');
        // "[]" has its closing bracket at index 1, so requiring at least 2 leaves room for one
        // character between the brackets.
        if (close == std::string::npos || close < 2) return false;
        for (size_t i = 1; i < close; ++i) {
            const char c = s[i];
            // isxdigit is undefined for negative values other than EOF, and char may be signed,
            // hence the cast. This checks the characters only, not that they form a real IPv6
            // address.
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        if (close + 1 == s.size()) return true;
        // After the bracket only a colon and a port may follow: "[::1]:8443" passes, "[::1]8443"
        // does not.
        if (s[close + 1] != ':') return false;
        return ValidPort(s.substr(close + 2));
    }
    // An IPv6 address without brackets fails here: "::1" splits into an empty name and the port
    // ":1", which is not a number.
    const auto colon = s.find(':');
    if (colon != std::string::npos) {
        name = s.substr(0, colon);
        port = s.substr(colon + 1);
        if (!ValidPort(port)) return false;
    }
    // Refusing a leading '-' also catches a forgotten value: in "--host --headless" the second key
    // is taken as the host and rejected.
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    for (char c : name)
        if (!HostChar(c)) return false;
    return true;
}

// Creates dir and any missing parents; the folders made here are readable by their owner only.
bool MakeDirs(const fs::path& dir, std::string& error) {
    // Works from the deepest folder upwards: it recurses until it meets an existing folder, then
    // creates the missing ones on the way back. Existing folders keep their permissions.
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    const fs::path parent = dir.parent_path();
    // A relative single name has an empty parent, and the root is its own parent; both conditions
    // are needed to end the recursion.
    if (!parent.empty() && parent != dir && !MakeDirs(parent, error)) return false;
    // EEXIST is let through because another process may have created the folder since the check
    // above. It is also what a plain file of that name gives, so the next step looks again at what
    // is really there.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        error = "это не папка";
        return false;
    }
    return true;
}

std::string DefaultDataDir() {
    // SDL_GetPrefPath needs no SDL_Init; it honours XDG_DATA_HOME and makes the folder itself.
    if (char* p = SDL_GetPrefPath("Kordavea", "kordavea")) {
        // SDL allocates this string and the caller must release it with SDL_free, so it is copied
        // first. SDL ends the path with a separator, which is stripped below.
        std::string dir = p;
        SDL_free(p);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    // The fallback is relative to the current folder; DataDir makes it absolute before use.
    log::Warn(fmt::format("Нет папки данных пользователя ({}), беру ./kordavea-data", SDL_GetError()));
    return "kordavea-data";
}

std::string ExecutableDir() {
    std::error_code ec;
    // The link names the running binary itself, so the result does not depend on argv[0] or the
    // current folder. An unreadable link gives an empty text, which ResourceDir takes as "no such
    // place".
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

}  // namespace

// Gives callers elsewhere the same rule that --host is held to, so the two cannot drift apart.
bool ValidHost(const std::string& s) {
    return HostShape(s);
}

// ---- command line -----------------------------------------------------------------------------------

std::optional<Options> ParseCommandLine(const std::vector<std::string>& argv, std::string& error) {
    // Reads the arguments left to right into a local Options and stops at the first error with its
    // text in error and no result, so a half-read set is never returned. A repeated key takes its
    // last value. Nothing is printed or stored here.
    Options o;
    o.args = argv;
    error.clear();
    bool secondsGiven = false;
    // argv[0] is the program.
    for (size_t i = 1; i < argv.size(); ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;  // --key=value
        // Only keys with two dashes are split, at the first '=': "--data-dir=a=b" gives the key
        // "--data-dir" and the value "a=b". "-nologin" and "-h" have to match whole.
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Takes the text after '=' if there was one, otherwise the next argument, and moves i so
        // that the loop does not read it again as a key. "--data-dir=" counts as a given but empty
        // value, which is why the path keys test for emptiness themselves.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
            } else if (i + 1 < argv.size()) {
                out = argv[++i];
            } else {
                error = fmt::format("Ключу {} нужно значение", arg);
                return false;
            }
            return true;
        };
        // For keys that are switches: "--touch=1" is an error rather than a silently dropped
        // value.
        auto flag = [&]() {
            if (!inlineValue) return true;
            error = fmt::format("Ключ {} не принимает значения", arg);
            return false;
        };
        // Returns nullopt so that a branch can report and leave in one statement.
        auto bad = [&](const std::string& v, const std::string& what) {
            error = fmt::format("Неверное значение ключа {}: «{}» ({})", arg, v, what);
            return std::nullopt;
        };

        std::string v;
        if (arg == "--host") {
            if (!value(v)) return std::nullopt;
            if (!HostShape(v)) return bad(v, "нужно ХОСТ или ХОСТ:ПОРТ без пробелов, «/» и «@»");
            o.host = v;
        } else if (arg == "--ca-file") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к файлу PEM");
            o.caFile = v;
        } else if (arg == "--data-dir") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к папке");
            o.dataDir = v;
        } else if (arg == "--headless") {
            if (!flag()) return std::nullopt;
            o.headless = true;
        } else if (arg == "--size") {
            if (!value(v)) return std::nullopt;
            int w = 0, h = 0;
            // ParseSize runs first, so the limits are compared only once both numbers are known.
            // The sides are stored after every test has passed.
            if (!ParseSize(v, w, h) || w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide ||
                h > kMaxWindowSide)
                return bad(
                    v, fmt::format("нужно ШxВ, каждая сторона от {} до {}", kMinWindowSide, kMaxWindowSide));
            o.width = w;
            o.height = h;
        } else if (arg == "--touch") {
            if (!flag()) return std::nullopt;
            o.touch = true;
        } else if (arg == "--dpi") {
            if (!value(v)) return std::nullopt;
            float dpi = 0;
            if (!ParseFloat(v, dpi) || !(dpi > 0) || dpi > kMaxDpi) return bad(v, "нужно число больше нуля");
            o.dpi = dpi;
        } else if (arg == "--frames") {
            if (!value(v)) return std::nullopt;
            long n = 0;
            // Zero is a valid count here; only negative or non-whole values are refused.
            if (!ParseLong(v, n) || n < 0) return bad(v, "нужно целое число не меньше нуля");
            o.frames = n;
        } else if (arg == "--scene-scale") {
            if (!value(v)) return std::nullopt;
            float s = 0;
            // The lower limit comes from SceneScale, so the check and its message follow that
            // constant; the help text spells out 0.25 and must be changed by hand.
            if (!ParseFloat(v, s) || !(s >= SceneScale::Min && s <= 1))
                return bad(v, fmt::format("нужно число от {:g} до 1", SceneScale::Min));
            o.sceneScale = s;
        } else if (arg == "--screenshot") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к файлу PNG");
            o.screenshot = v;
        } else if (arg == "-nologin") {
            o.nologin = true;
        } else if (arg == "--probe-unknown") {
            if (!flag()) return std::nullopt;
            o.probeUnknown = true;
        } else if (arg == "--preview-world") {
            if (!value(v)) return std::nullopt;
            if (!ParsePoint(v, o.previewX, o.previewY))
                return bad(v, fmt::format("нужно X,Y в игровых единицах, от 0 до {:g}", kPreviewWorldSide));
            o.previewWorld = true;
        } else if (arg == "--preview-heading") {
            if (!value(v)) return std::nullopt;
            float h = 0;
            // The range is half open: 0 is accepted and 360 is not, since it would name the same
            // heading twice.
            if (!ParseFloat(v, h) || !(h >= 0 && h < 360))
                return bad(v, "нужен курс в градусах, от 0 до 360");
            o.previewHeading = h;
        } else if (arg == "--meter-log") {
            if (!flag()) return std::nullopt;
            o.meterLog = true;
        } else if (arg == "--input-script") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к файлу сценария");
            o.inputScript = v;
        } else if (arg == "--net-stats") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к файлу JSON");
            o.netStats = v;
        } else if (arg == "--dump-hud") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к файлу JSON");
            o.dumpHud = v;
        } else if (arg == "--export-audio") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) return bad(v, "нужен путь к папке");
            o.exportAudio = v;
        } else if (arg == "--seconds") {
            if (!value(v)) return std::nullopt;
            double s = 0;
            if (!ParseDouble(v, s) || !(s > 0 && s <= kMaxExportSeconds))
                return bad(v,
                           fmt::format("нужно число секунд больше нуля, не больше {:g}", kMaxExportSeconds));
            o.exportSeconds = s;
            // Remembered separately because exportSeconds alone cannot show whether the key was
            // typed or the default is in force.
            secondsGiven = true;
        } else if (arg == "--help" || arg == "-h") {
            if (!flag()) return std::nullopt;
            // Parsing goes on after --help, so a mistake in a later argument still ends in an
            // error instead of the help.
            o.help = true;
        } else if (!arg.empty() && arg.front() == '-') {
            // Quotes argv[i] rather than arg, which has lost everything from '=' on; the user sees
            // the argument as typed.
            error = fmt::format("Неизвестный ключ: {}", argv[i]);
            return std::nullopt;
        } else {
            error = fmt::format("Лишний аргумент: «{}»", argv[i]);
            return std::nullopt;
        }
    }
    // Keys that depend on each other are checked after the loop, so their order on the command
    // line does not matter.
    if (secondsGiven && o.exportAudio.empty()) {
        error = "Ключ --seconds действует только вместе с --export-audio";
        return std::nullopt;
    }
    if (o.previewHeading && !o.previewWorld) {
        error = "Ключ --preview-heading действует только вместе с --preview-world";
        return std::nullopt;
    }
    return o;
}

std::string HelpText() {
    // One string joined from adjacent literals, so each line needs its own \n. The defaults and
    // limits in it are plain text: a change to a key, its range or its default above has to be
    // repeated here.
    return "Кордавея — клиент сетевой морской игры эпохи парусного флота.\n"
           "\n"
           "Запуск: kordavea [ключи]\n"
           "\n"
           "Ключи:\n"
           "  --host ХОСТ[:ПОРТ]   сервер игры и учётных записей\n"
           "  --ca-file PEM        дополнительный доверенный сертификат центра (для своего сервера)\n"
           "  --data-dir ПАПКА     папка данных: настройки, файл ключа входа, журнал, дампы протокола\n"
           "                       (по умолчанию — папка данных пользователя)\n"
           "  --headless           без окна, графики и звука\n"
           "  --size ШxВ           размер окна в пикселях (по умолчанию 1280x800)\n"
           "  --touch              вести себя как устройство с сенсорным экраном\n"
           "                       (левая кнопка мыши — касание)\n"
           "  --dpi N              плотность экрана в точках на дюйм (по умолчанию — что сообщает дисплей)\n"
           "  --frames N           выйти после N кадров\n"
           "  --scene-scale F      разрешение трёхмерной сцены — доля окна, от 0.25 до 1; интерфейс\n"
           "                       всегда в полном (по умолчанию 1, а на программном рендерере 0.5)\n"
           "  --screenshot ФАЙЛ    сохранить последний кадр в PNG\n"
           "  -nologin             не входить сам, показать окно входа\n"
           "  --probe-unknown      сохранять пакеты с неизвестными опкодами в папку Protocol\n"
           "  --preview-world X,Y  показать мир сверху и сзади от точки X,Y (игровые единицы)\n"
           "                       без сервера и окна входа\n"
           "  --preview-heading H  смотреть на точку --preview-world из-за кормы корабля, идущего\n"
           "                       курсом H градусов (0 — вдоль X, 90 — вдоль Y; по умолчанию 270)\n"
           "  --meter-log          писать строку замера кадра в журнал каждые 5 секунд,\n"
           "                       не показывая её на экране\n"
           "  --input-script ФАЙЛ  выполнить сценарий ввода (см. ниже)\n"
           "  --net-stats ФАЙЛ     при выходе записать сетевые показатели за весь запуск (JSON)\n"
           "  --dump-hud ФАЙЛ      записать раскладку интерфейса первого кадра в море (JSON)\n"
           "  --export-audio ПАПКА записать в ПАПКУ звуки (cannon.wav, hit.wav, splash.wav, bell.wav)\n"
           "                       и начало музыки (music.wav) — WAV, моно, 44100 Гц, 32-битные\n"
           "                       числа с плавающей точкой — и выйти; без окна и сцены\n"
           "  --seconds N          сколько секунд музыки записать (по умолчанию 20)\n"
           "  --help               эта справка\n"
           "\n"
           "Сценарий ввода — одно действие в строке, по порядку с первого кадра; «#» начинает\n"
           "комментарий. Действия:\n"
           "  wait СЕКУНДЫ          подождать\n"
           "  await sea             ждать выхода в море (вход, приветствие сервера, не в порту)\n"
           "  await port            ждать швартовки в порту\n"
           "  await login           ждать окна входа\n"
           "  await text \"ТЕКСТ\"    ждать надписи или кнопки, в которой есть ТЕКСТ\n"
           "                        (каждое ожидание — не дольше 30 с)\n"
           "  tap КЛАВИША           нажать и отпустить (имена клавиш SDL: Up, Left, Space, E,\n"
           "                        F1, Escape, Return, …)\n"
           "  down КЛАВИША, up КЛАВИША   нажать / отпустить\n"
           "  hold КЛАВИША СЕКУНДЫ  держать нажатой\n"
           "  click X Y             щёлкнуть в точке (единицы интерфейса от левого верхнего угла)\n"
           "  button \"НАДПИСЬ\" [N]  щёлкнуть N-ю (по умолчанию первую) кнопку с этой надписью,\n"
           "                        нарисованную в последнем кадре\n"
           "  type \"ТЕКСТ\"          ввести текст в поле ввода, где сейчас фокус\n"
           "  wheel N               повернуть колесо мыши на N шагов (N > 0 — от себя)\n"
           "  shot ФАЙЛ             снимок следующего кадра в PNG\n"
           "  quit                  выйти\n"
           "Строка, которую не выполнить (неизвестное действие или клавиша, нет такой кнопки или она\n"
           "недоступна, нет поля в фокусе, ожидание не дождалось, снимок не записан), пишется\n"
           "в журнал с номером, и клиент выходит с кодом 3;\n"
           "сценарий с ошибкой не запускается вовсе. После последней строки клиент работает дальше.\n"
           "\n"
           "Переменные окружения:\n"
           "  KORDAVEA_LOGIN       логин для входа — только для автоматических запусков\n"
           "  KORDAVEA_PASSWORD    пароль для входа — только для автоматических запусков; не сохраняется\n"
           "  KORDAVEA_RESOURCES   папка ресурсов (по умолчанию resources рядом с программой)\n"
           "  KORDAVEA_SECURE_STORE=file   хранить ключ входа в файле папки данных, а не в Secret Service\n"
           "  KORDAVEA_AWAIT_SECONDS  предел ожиданий сценария в секундах вместо 30 (для тестов)\n";
}

// ---- App ----------------------------------------------------------------------------------------------

const Options& App::options() {
    // Hands out a reference into the shared state: a later SetOptions changes what holders of it
    // see.
    return S().options;
}

void App::SetOptions(Options o) {
    // Replaces the whole set. A data folder already chosen stays as it is, because DataDir reads
    // the option only while its own path is empty.
    S().options = std::move(o);
}

bool App::HasArg(const std::string& arg) {
    // Compares whole raw arguments, before any splitting: "--dpi=96" is found only under that full
    // text. The program name and the values of keys are compared too.
    for (const auto& a : S().options.args)
        if (a == arg) return true;
    return false;
}

// Chooses the folder on first use, makes it, and returns the path. The path is returned even when
// creation failed, so a caller still has to handle files that do not open. The reference points
// into the shared state and changes with SetDataDir.
const std::string& App::DataDir() {
    AppState& s = S();
    if (s.dataDir.empty()) {
        s.dataDir = !s.options.dataDir.empty() ? s.options.dataDir : DefaultDataDir();
        s.dataDirReady = false;
        s.dataDirFailed = false;
    }
    if (!s.dataDirReady && !s.dataDirFailed) {
        std::error_code ec;
        // Fixing the path as absolute keeps it pointing at the same folder if the current one
        // changes later. If that fails, the path is used as given.
        const fs::path abs = fs::absolute(s.dataDir, ec);
        if (!ec) s.dataDir = abs.lexically_normal().string();
        while (s.dataDir.size() > 1 && s.dataDir.back() == '/') s.dataDir.pop_back();
        std::string error;
        if (MakeDirs(s.dataDir, error)) {
            s.dataDirReady = true;
        } else {
            // Set before logging, so a nested call of DataDir would return the path at once
            // instead of trying and logging again.
            s.dataDirFailed = true;
            log::Error(fmt::format("Не создал папку данных {}: {}", s.dataDir, error));
        }
    }
    return s.dataDir;
}

void App::SetDataDir(const std::string& dir) {
    // Only records the path; the folder is made by the next DataDir call, which is why both flags
    // are cleared. An empty dir makes that call choose again from the options or the default.
    S().dataDir = dir;
    S().dataDirReady = false;
    S().dataDirFailed = false;
}

std::string App::ResourceDir() {
    // The variable wins without a check that the folder exists, and an empty one counts as unset.
    // Next comes a resources folder beside the program, then the path fixed at build time. Nothing
    // is cached, so each call looks again.
    if (const char* env = std::getenv("KORDAVEA_RESOURCES"); env && *env) return env;
    std::error_code ec;
    const std::string exeDir = ExecutableDir();
    if (!exeDir.empty()) {
        const fs::path beside = fs::path(exeDir) / "resources";
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    return KORDAVEA_BUILD_RESOURCES;
}

void App::RestartScene() {
    // Only raises a request; whoever polls RestartRequested does the work and then calls
    // ClearRestart, or the request stays pending.
    S().restart = true;
}
bool App::RestartRequested() {
    return S().restart;
}
void App::ClearRestart() {
    S().restart = false;
}

void App::Quit() {
    S().quit = true;
}
bool App::QuitRequested() {
    return S().quit;
}

void detail::ResetAppFlags() {
    // Drops both requests at once but leaves the options and the data folder alone.
    S().restart = false;
    S().quit = false;
}

// Puts kNoSessionBus into the environment when no session bus is in sight, and returns true only
// if it did so. It has to run before a D-Bus library reads the variable, and before other threads
// use the environment, because setenv may not run alongside getenv.
bool detail::KeepSessionBusFromAutolaunch() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus && *bus) return false;
    // The user's bus socket is what the libraries try before launching one.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        // A mere file named "bus" is not enough: it has to be a socket for the environment to be
        // left alone.
        if (stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return false;
    }
    // The overwrite argument matters: the variable may exist with an empty value, and with 0
    // setenv would leave it empty and still report success.
    return setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1) == 0;
}

}  // namespace plat
