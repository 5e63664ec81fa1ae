// The input script: the parser (lines → actions) and the runner (actions → this frame's input).
//
//   tokens ........... words and quoted texts, "#" comments
//   ParseInputScript . one action a line, every argument checked before the first frame
//   conditions ....... the game's named tests for "await NAME"
//   InputScript ...... the runner: one action at a time, each taking the frames its input needs
#include "platform/input_script.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/app.h"
#include "platform/engine_detail.h"
#include "platform/gui.h"
#include "platform/log.h"

namespace plat {

namespace {

// ---- tokens --------------------------------------------------------------------------------------

struct Token {
    std::string text;
    // Kept so that a quoted word is not taken for a keyword: "text" in quotes after `await` is
    // refused, while the bare word starts a text wait. It also marks an empty quoted argument as a
    // real token.
    bool quoted = false;
};

// Splits a line into words and "quoted texts" (\" and \\ inside quotes); "#" outside quotes ends it.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& why) {
    // Tokens found before a failure stay in out, so a caller must drop them when this returns
    // false. A blank or comment-only line succeeds with out untouched.
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // '\r' counts as blank, so a script with CRLF line ends reads the same as one with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    t.text += line[i++];
                    continue;
                }
                t.text += q;
            }
            if (!closed) {
                why = "нет закрывающей кавычки";
                return false;
            }
            // A quoted text must end its token. `"a"b` is refused rather than split in two, while
            // `"a"#note` is accepted because the comment may start at once.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                why = "после закрывающей кавычки нужен пробел";
                return false;
            }
        } else {
            // The word stops before '#' without consuming it, and the outer loop then ends the
            // line there. So `tap a#note` gives the two tokens tap and a.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#') {
                if (line[i] == '"') {
                    why = fmt::format("кавычка посреди слова «{}»", std::string(line.substr(0, i)));
                    return false;
                }
                t.text += line[i++];
            }
        }
        // Pushed even when the text is empty, which only "" can produce. This is why the verbs
        // that need a text check for an empty one themselves.
        out.push_back(std::move(t));
    }
    return true;
}

// The whole string must be the number, so "1.5s" fails because parsing stops before the s.
// from_chars also accepts "inf" and "nan", which isfinite turns away. out may have been written
// even when this returns false.
bool Number(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Decimal integer filling the whole string: "3" passes, "3.0" and "3x" do not. A value too large
// for int is refused through ec. A minus sign is accepted, so callers check the lower bound
// themselves.
bool Whole(const std::string& s, int& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// One line's action; false with why.
bool ParseLine(const std::vector<Token>& t, ScriptAction& a, std::string& why) {
    using K = ScriptAction::Kind;
    // Needs at least one token, which ParseInputScript ensures by skipping empty lines. The
    // branches below fill only the fields their kind uses, and Step reads the same fields back
    // when the action runs.
    const std::string& verb = t[0].text;
    // Bounds the number of tokens after the verb. Callers put it before any use of t[1] or t[2]
    // and stop when it fails, so a missing argument is never indexed.
    auto args = [&](size_t least, size_t most, const char* what) {
        if (t.size() - 1 < least) {
            why = fmt::format("после «{}» нужно {}", verb, what);
            return false;
        }
        if (t.size() - 1 > most) {
            why = fmt::format("лишнее «{}» в конце строки", t[most + 1].text);
            return false;
        }
        return true;
    };
    // Zero is accepted here: `wait 0` ends in the frame it starts. A drive needs a positive limit
    // and adds its own check.
    auto seconds = [&](const Token& tok) {
        if (!Number(tok.text, a.seconds) || a.seconds < 0) {
            why = fmt::format("«{}» — не число секунд", tok.text);
            return false;
        }
        return true;
    };
    auto key = [&](const Token& tok) {
        a.keyName = tok.text;
        // Key names must be bare words. A quoted one is mapped to Key::None and so is reported as
        // unknown.
        a.key = tok.quoted ? Key::None : detail::KeyFromName(tok.text);
        if (a.key == Key::None) {
            why = fmt::format("неизвестная клавиша «{}»", tok.text);
            return false;
        }
        return true;
    };
    if (t[0].quoted) {
        why = fmt::format("строка начинается с текста «{}», а не с действия", verb);
        return false;
    }
    if (verb == "wait") {
        a.kind = K::Wait;
        return args(1, 1, "число секунд") && seconds(t[1]);
    }
    if (verb == "await") {
        if (!args(1, 2, "sea, port, login, step N или text \"ТЕКСТ\"")) return false;
        if (t[1].text == "text" && !t[1].quoted) {
            if (t.size() != 3) {
                why = "после «await text» нужен текст в кавычках";
                return false;
            }
            a.kind = K::AwaitText;
            a.text = t[2].text;
            if (a.text.empty()) {
                why = "пустой текст в «await text»";
                return false;
            }
            return true;
        }
        // Counted conditions take a number, as in `await step 3`. They are looked up before the
        // plain ones, so a name in this list cannot be used without its number.
        const bool counted =
            !t[1].quoted && std::find(std::begin(kScriptCountConditions), std::end(kScriptCountConditions),
                                      t[1].text) != std::end(kScriptCountConditions);
        if (counted) {
            int n = 0;
            if (t.size() != 3 || t[2].quoted || !Whole(t[2].text, n) || n < 1) {
                why = fmt::format("после «await {}» нужно целое число от 1", t[1].text);
                return false;
            }
            a.kind = K::Await;
            a.text = t[1].text;
            a.nth = n;
            // The number is kept twice: nth for the test, and verb as typed for the failure
            // message. A non-empty verb is also how Step tells a counted wait from a plain one, so
            // it must stay empty for the latter.
            a.verb = t[2].text;
            return true;
        }
        const bool known = !t[1].quoted &&
                           std::find(std::begin(kScriptConditions), std::end(kScriptConditions), t[1].text) !=
                               std::end(kScriptConditions);
        if (!known || t.size() != 2) {
            why =
                fmt::format("ждать можно sea, port, login, step N или text \"ТЕКСТ\", а не «{}»", t[1].text);
            return false;
        }
        a.kind = K::Await;
        a.text = t[1].text;
        return true;
    }
    if (verb == "tap" || verb == "down" || verb == "up") {
        a.kind = verb == "tap" ? K::Tap : verb == "down" ? K::Down : K::Up;
        return args(1, 1, "клавиша") && key(t[1]);
    }
    if (verb == "hold") {
        a.kind = K::Hold;
        return args(2, 2, "клавиша и число секунд") && key(t[1]) && seconds(t[2]);
    }
    if (verb == "click") {
        a.kind = K::Click;
        if (!args(2, 2, "X и Y в единицах интерфейса")) return false;
        double x = 0, y = 0;
        if (!Number(t[1].text, x) || !Number(t[2].text, y) || x < 0 || y < 0) {
            why = fmt::format("«{} {}» — не точка (нужно X Y, не меньше нуля)", t[1].text, t[2].text);
            return false;
        }
        a.x = static_cast<float>(x);
        a.y = static_cast<float>(y);
        return true;
    }
    if (verb == "button") {
        a.kind = K::Button;
        if (!args(1, 2, "надпись кнопки в кавычках")) return false;
        a.text = t[1].text;
        if (a.text.empty()) {
            why = "пустая надпись кнопки";
            return false;
        }
        // The number picks among widgets with the same caption and counts from 1; Step subtracts 1
        // for FindWidget. Without a third token nth keeps the value ScriptAction starts with.
        if (t.size() == 3 && (!Whole(t[2].text, a.nth) || a.nth < 1)) {
            why = fmt::format("«{}» — не номер кнопки (нужно целое от 1)", t[2].text);
            return false;
        }
        return true;
    }
    if (verb == "door") {
        a.kind = K::Door;
        if (!args(1, 1, "название здания в кавычках")) return false;
        a.text = t[1].text;
        if (a.text.empty()) {
            why = "пустое название здания";
            return false;
        }
        return true;
    }
    if (verb == "type") {
        a.kind = K::Type;
        if (!args(1, 1, "текст в кавычках")) return false;
        a.text = t[1].text;
        return true;
    }
    if (verb == "focus") {
        a.kind = K::Focus;
        if (!args(1, 1, "имя поля в кавычках")) return false;
        a.text = t[1].text;
        if (a.text.empty()) {
            why = "пустое имя поля";
            return false;
        }
        return true;
    }
    if (verb == "wheel") {
        a.kind = K::Wheel;
        if (!args(1, 1, "число шагов колеса")) return false;
        double n = 0;
        if (!Number(t[1].text, n) || n == 0) {
            why = fmt::format("«{}» — не число шагов колеса", t[1].text);
            return false;
        }
        // x carries the signed number of wheel steps for this kind. Zero was refused above, since
        // it would use up a frame and move nothing.
        a.x = static_cast<float>(n);
        return true;
    }
    if (verb == "shot") {
        a.kind = K::Shot;
        if (!args(1, 1, "файл PNG")) return false;
        a.text = t[1].text;
        if (a.text.empty()) {
            why = "пустой путь снимка";
            return false;
        }
        return true;
    }
    if (verb == "texts") {
        a.kind = K::Texts;
        if (!args(1, 1, "файл")) return false;
        a.text = t[1].text;
        if (a.text.empty()) {
            why = "пустой путь файла";
            return false;
        }
        return true;
    }
    // Drive verbs come from a list, and only the name is checked here. Whether a drive is
    // registered under it is known only when the action runs, so a script can parse and still fail
    // at that line.
    if (std::find(std::begin(kScriptDrives), std::end(kScriptDrives), verb) != std::end(kScriptDrives)) {
        a.kind = K::Drive;
        a.verb = verb;
        if (!args(1, 2, "текст в кавычках")) return false;
        if (!t[1].quoted || t[1].text.empty()) {
            why = fmt::format("после «{}» нужен непустой текст в кавычках", verb);
            return false;
        }
        a.text = t[1].text;
        // The default limit is set first, and the optional third token overwrites it.
        a.seconds = kDriveSeconds;
        if (t.size() == 3 && (!seconds(t[2]) || a.seconds == 0)) {
            // seconds() has already written its reason when it refuses the token. Only the zero
            // case arrives here with why still empty.
            if (why.empty()) why = fmt::format("«{}» — не число секунд", t[2].text);
            return false;
        }
        return true;
    }
    if (verb == "quit") {
        a.kind = K::Quit;
        return args(0, 0, "");
    }
    why = fmt::format("неизвестное действие «{}»", verb);
    return false;
}

// ---- conditions -------------------------------------------------------------------------------------

struct Condition {
    std::string name;
    // Used only as an identity to compare in RemoveConditions; it is never dereferenced here.
    const void* owner;
    // The setters fill one of test and counted and leave the other empty. Asking for a condition
    // in the wrong form therefore gives false instead of calling an empty function.
    std::function<bool()> test;
    std::function<bool(int)> counted;
};

// Built on first use, so code that registers during static initialisation finds a live list. Doors
// and Drives follow the same pattern.
std::vector<Condition>& Conditions() {
    static std::vector<Condition> c;
    return c;
}

// One slot, not a list: a later SetDoorFinder replaces the earlier finder whoever owned it. Both
// functions may be empty, and Step checks each before calling it.
struct DoorFinderOf {
    const void* owner = nullptr;
    InputScript::DoorFinder find;
    std::function<std::string()> inView;
};

DoorFinderOf& Doors() {
    static DoorFinderOf d;
    return d;
}

struct DriveEntry {
    std::string name;
    const void* owner;
    Drive drive;
};

std::vector<DriveEntry>& Drives() {
    static std::vector<DriveEntry> d;
    return d;
}

// Only the first `holds` entries of the array count; those after them are not part of the request.
// Tapped does the same with `taps`.
bool Holds(const DriveInput& d, Key k) {
    return std::find(d.hold.begin(), d.hold.begin() + static_cast<long>(d.holds), k) !=
           d.hold.begin() + static_cast<long>(d.holds);
}

bool Tapped(const DriveInput& d, Key k) {
    return std::find(d.tap.begin(), d.tap.begin() + static_cast<long>(d.taps), k) !=
           d.tap.begin() + static_cast<long>(d.taps);
}

// What a failed button line could have clicked: the captions of the last pass.
void LogCaptions() {
    // Only widgets are listed, because FindWidget is what a button line searches; plain labels
    // would suggest captions that cannot be clicked.
    std::string list;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const gui::DrawnText d = gui::DrawnTextAt(i);
        if (!d.widget) continue;
        if (!list.empty()) list += ", ";
        list += fmt::format("«{}»", d.text);
    }
    log::Info(list.empty() ? std::string("В последнем кадре кнопок нет")
                           : "Кнопки последнего кадра: " + list);
}

// The texts of the last pass, one JSON object a line: text, rectangle in pixels, the width the text
// needs at the default size (pixels), widget, enabled.
bool WriteTexts(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) {
        const gui::DrawnText d = gui::DrawnTextAt(i);
        std::string text;
        for (const char ch : d.text) {
            if (ch == '"' || ch == '\\') {
                text += '\\';
                text += ch;
            } else if (static_cast<unsigned char>(ch) < 0x20) {
                text += fmt::format("\\u{:04x}", static_cast<int>(ch));
            } else {
                text += ch;
            }
        }
        // Doubled braces are fmt's escape for literal ones. need and w are both in pixels, so need
        // greater than w means the text is wider than its rectangle at the default size.
        out << fmt::format(
                   R"({{"text":"{}","x":{:.1f},"y":{:.1f},"w":{:.1f},"h":{:.1f},"need":{:.1f},"widget":{},"enabled":{}}})",
                   text, d.pixels.x, d.pixels.y, d.pixels.w, d.pixels.h,
                   gui::CalcSize(d.text).x * gui::LastPassScale(), d.widget, d.enabled)
            << '\n';
    }
    return static_cast<bool>(out);
}

// Moves a cut point back to the start of a character, so that no UTF-8 sequence is split.
// Continuation bytes have the form 10xxxxxx, which the 0xC0 mask tests. A cut at the very end of s
// is left alone, as nothing follows it.
size_t Utf8CutBefore(std::string_view s, size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

// Stops at the first bad line and returns nothing, so a script never runs in part because of a
// syntax error. error is written only on failure. An empty text gives an empty list, not an error.
std::optional<std::vector<ScriptAction>> ParseInputScript(std::string_view text, ScriptError& error) {
    std::vector<ScriptAction> actions;
    int line = 0;
    size_t at = 0;
    // `<=` lets an empty text, or the empty piece after a final newline, go through once as a
    // blank line. The break below ends the loop when no newline is left.
    while (at <= text.size()) {
        const size_t nl = text.find('\n', at);
        const std::string_view l =
            text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        // Counted for blank and comment lines too, so that numbers in messages match the file as
        // an editor shows it.
        ++line;
        std::vector<Token> tokens;
        std::string why;
        if (!Tokenize(l, tokens, why)) {
            error = {line, why};
            return std::nullopt;
        }
        if (!tokens.empty()) {
            ScriptAction a;
            a.line = line;
            if (!ParseLine(tokens, a, why)) {
                error = {line, why};
                return std::nullopt;
            }
            actions.push_back(std::move(a));
        }
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return actions;
}

// ---- conditions ---------------------------------------------------------------------------------------

void InputScript::SetCondition(std::string_view name, const void* owner, std::function<bool()> test) {
    auto& all = Conditions();
    std::erase_if(all, [&](const Condition& c) { return c.name == name; });
    all.push_back({std::string(name), owner, std::move(test), nullptr});
}

void InputScript::SetCountCondition(std::string_view name, const void* owner, std::function<bool(int)> test) {
    auto& all = Conditions();
    std::erase_if(all, [&](const Condition& c) { return c.name == name; });
    all.push_back({std::string(name), owner, nullptr, std::move(test)});
}

void InputScript::SetDrive(std::string_view name, const void* owner, Drive drive) {
    auto& all = Drives();
    std::erase_if(all, [&](const DriveEntry& d) { return d.name == name; });
    all.push_back({std::string(name), owner, std::move(drive)});
}

// Drops whatever this owner still has registered: conditions, the door finder and drives. An owner
// whose functions capture it must call this before it goes away. If another owner has since taken
// over a name, that newer entry stays, because the match is by owner and not by name.
void InputScript::RemoveConditions(const void* owner) {
    std::erase_if(Conditions(), [&](const Condition& c) { return c.owner == owner; });
    if (Doors().owner == owner) Doors() = {};
    std::erase_if(Drives(), [&](const DriveEntry& d) { return d.owner == owner; });
}

void InputScript::SetDoorFinder(const void* owner, DoorFinder find, std::function<std::string()> inView) {
    Doors() = {owner, std::move(find), std::move(inView)};
}

// An unknown name is simply false, so an `await` keeps waiting and a condition registered later
// can still satisfy it.
bool InputScript::ConditionHolds(std::string_view name) {
    for (const auto& c : Conditions())
        if (c.name == name) return c.test && c.test();
    return false;
}

bool InputScript::ConditionHolds(std::string_view name, int n) {
    for (const auto& c : Conditions())
        if (c.name == name) return c.counted && c.counted(n);
    return false;
}

// ---- the runner -----------------------------------------------------------------------------------------

InputScript::InputScript(std::vector<ScriptAction> actions, double awaitSeconds)
    : actions_(std::move(actions)), awaitSeconds_(awaitSeconds > 0 ? awaitSeconds : kAwaitSeconds) {}

// A non-positive awaitSeconds makes the constructor fall back to kAwaitSeconds. The file is read
// whole and parsed here, so syntax errors surface before any input is played.
std::optional<InputScript> InputScript::Load(const std::string& path, double awaitSeconds,
                                             std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("Сценарий {}: не открыть файл", path);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    ScriptError e;
    auto actions = ParseInputScript(ss.str(), e);
    if (!actions) {
        error = fmt::format("Сценарий, строка {}: {}", e.line, e.why);
        return std::nullopt;
    }
    return InputScript(std::move(*actions), awaitSeconds);
}

// Ends the run: BeginFrame starts no step once failed_ is set, and the program is asked to quit.
// Callers must still return false from Step, or the failed action would be counted as finished.
void InputScript::Fail(const ScriptAction& a, const std::string& why) {
    failed_ = true;
    failure_ = fmt::format("Сценарий, строка {}: {}", a.line, why);
    log::Error(failure_);
    App::Quit();
}

// Input goes to two places: the InputState the game polls, and the ordered list of key events in
// Scripted. Both must be written, or their readers would disagree. Once the event list is full
// further events are dropped, while the polled state is still set.
void InputScript::Press(InputState& in, Key k) {
    const auto i = static_cast<size_t>(k);
    in.down[i] = true;
    in.held[i] = true;
    auto& s = detail::Scripted();
    if (s.keyCount < static_cast<int>(s.keys.size())) s.keys[static_cast<size_t>(s.keyCount++)] = {k, true};
}

void InputScript::Release(InputState& in, Key k) {
    in.held[static_cast<size_t>(k)] = false;
    auto& s = detail::Scripted();
    if (s.keyCount < static_cast<int>(s.keys.size())) s.keys[static_cast<size_t>(s.keyCount++)] = {k, false};
}

// (px, py): pixels from the top-left corner.
void InputScript::Point(InputState& in, float px, float py) {
    // The game's y axis points up, so y is flipped: on a 720 pixel high screen py = 100 becomes y
    // = 620. pointerPx below keeps the top-left form.
    const glm::vec2 pos(px, static_cast<float>(Screen::height()) - py);
    // Motion is taken from the previous position before that is overwritten. Pointing at the same
    // place again, as a click does on press and release, adds none.
    in.mouseMotion += pos - in.mousePosition;
    in.mousePosition = pos;
    auto& s = detail::Scripted();
    s.pointer = true;
    s.pointerPx = {px, py};
}

// Left button only. The pressed and released marks belong to this frame, while held lasts until
// the opposite call, so each press needs its release in a later frame.
void InputScript::Mouse(InputState& in, bool down) {
    if (down) {
        in.mouseDown[0] = true;
    } else {
        in.mouseUp[0] = true;
    }
    in.mouseHeld[0] = down;
    auto& s = detail::Scripted();
    s.pointer = true;
    s.leftHeld = down;
    (down ? s.leftPressed : s.leftReleased) = true;
}

// Turns what the drive wants this frame into key changes against what it had down last frame.
// Releases come before presses, and keys that stay wanted get no new event.
void InputScript::ApplyDrive(const DriveInput& want, InputState& in) {
    // Last frame's taps go up first, and are not pressed again in this frame.
    for (size_t i = 0; i < driveTapped_.taps; ++i)
        if (!Holds(want, driveTapped_.tap[i])) Release(in, driveTapped_.tap[i]);
    for (size_t i = 0; i < driveHeld_.holds; ++i)
        if (!Holds(want, driveHeld_.hold[i])) Release(in, driveHeld_.hold[i]);
    DriveInput tapped;
    for (size_t i = 0; i < want.taps; ++i) {
        const Key k = want.tap[i];
        // A key already down cannot be tapped, so it has to come up for a frame first. A drive
        // that asks to tap the same key in every frame gets a press in frame 1, a release in frame
        // 2 and a press in frame 3. Skipping keys wanted as held also keeps the tapped and held
        // sets apart, so EndDrive releases each key once.
        if (Tapped(driveTapped_, k) || Holds(driveHeld_, k) || Holds(want, k)) continue;
        Press(in, k);
        tapped.Tap(k);
    }
    for (size_t i = 0; i < want.holds; ++i)
        if (!Holds(driveHeld_, want.hold[i]) && !Tapped(driveTapped_, want.hold[i])) Press(in, want.hold[i]);
    driveTapped_ = tapped;
    driveHeld_ = DriveInput{};
    for (size_t i = 0; i < want.holds; ++i) driveHeld_.Hold(want.hold[i]);
    if (want.dragX != 0) {
        // The pointer stays at the middle of the screen, over the sea; the right button is pressed
        // once and kept down for the rest of the drive (two presses close together reset the view).
        Point(in, static_cast<float>(Screen::width()) / 2, static_cast<float>(Screen::height()) / 2);
        if (!driveRight_) {
            in.mouseDown[1] = true;
            driveRight_ = true;
        }
        in.mouseHeld[1] = true;
        // The move is the drag alone: the pointer's jump to the middle would tilt the camera too.
        in.mouseMotion = glm::vec2(want.dragX, 0);
    }
}

// Lifts whatever the drive still has down, on success, failure and timeout alike, so that the next
// action does not start with stuck keys or a pressed right button. With nothing down it does
// nothing.
void InputScript::EndDrive(InputState& in) {
    for (size_t i = 0; i < driveTapped_.taps; ++i) Release(in, driveTapped_.tap[i]);
    for (size_t i = 0; i < driveHeld_.holds; ++i) Release(in, driveHeld_.hold[i]);
    if (driveRight_) {
        in.mouseHeld[1] = false;
        in.mouseUp[1] = true;
    }
    driveHeld_ = driveTapped_ = DriveInput{};
    driveRight_ = false;
}

// Answer to the request Step made by setting shotPending_. The shot action waits until
// shotReported_ is true, with no time limit of its own, so each request needs this call whether or
// not the image was saved.
void InputScript::ShotDone(bool ok, const std::string& error) {
    shotPending_ = false;
    shotReported_ = true;
    shotOk_ = ok;
    shotError_ = error;
}

void InputScript::BeginFrame(double now, InputState& in) {
    // Done in every frame, also after the script has ended or failed, so that last frame's
    // scripted events are not played again.
    detail::Scripted().NewFrame();
    ++frames_;
    bool injected = false;
    // Actions that inject nothing, such as a satisfied `await`, can finish one after another in a
    // single frame. The loop stops at the first that is still running, has injected input or has
    // failed.
    while (!failed_ && index_ < actions_.size()) {
        ScriptAction& a = actions_[index_];
        // Resets what belongs to one action. aimPass_ and aimMoves_ are not reset here, so a step
        // that uses them must put them back to -1 and 0 before it finishes, or the next one would
        // compare with an old aim.
        if (!started_) {
            started_ = true;
            startedAt_ = now;
            startedPass_ = gui::FinishedPasses();
            startedFrame_ = frames_;
            phase_ = 0;
            typed_ = 0;
        }
        if (!Step(a, now, in, injected)) break;
        ++index_;
        started_ = false;
        if (index_ == actions_.size()) log::Info("Сценарий выполнен");
        if (injected) break;  // the next action starts in the next frame
    }
}

// Called once a frame for the current action. True means finished, false means call again next
// frame or, after Fail, stop. Progress between calls is kept in phase_, and injected tells
// BeginFrame that this frame's input is taken.
bool InputScript::Step(ScriptAction& a, double now, InputState& in, bool& injected) {
    using K = ScriptAction::Kind;
    const double elapsed = now - startedAt_;
    // Clicks need a finished pass to aim at and a frame for each of move, press and release.
    auto click = [&](float px, float py) {
        // Three frames: move, press, release. phase_ goes up with each call, so callers work out
        // the target only while it is 0, and the press and release land on the same spot even if
        // the widget has moved.
        switch (phase_++) {
            case 0:
                Point(in, px, py);
                injected = true;
                return false;
            case 1:
                Point(in, px, py);
                Mouse(in, true);
                injected = true;
                return false;
            default:
                Point(in, px, py);
                Mouse(in, false);
                injected = true;
                return true;
        }
    };
    switch (a.kind) {
        case K::Wait:
            return elapsed >= a.seconds;
        case K::Await:
        case K::AwaitText: {
            const bool holds = a.kind == K::AwaitText ? gui::FinishedPasses() > 0 && gui::TextDrawn(a.text)
                               : a.verb.empty()       ? ConditionHolds(a.text)
                                                      : ConditionHolds(a.text, a.nth);
            // Checked before the time limit, so a condition that becomes true in the very frame
            // the limit runs out still counts.
            if (holds) return true;
            if (elapsed >= awaitSeconds_) {
                if (a.kind == K::Await)
                    Fail(a, fmt::format("не дождался «{}» за {:g} с",
                                        a.verb.empty() ? a.text : a.text + " " + a.verb, awaitSeconds_));
                else
                    Fail(a, fmt::format("не дождался текста «{}» за {:g} с", a.text, awaitSeconds_));
            }
            return false;
        }
        case K::Down:
            Press(in, a.key);
            injected = true;
            return true;
        case K::Up:
            Release(in, a.key);
            injected = true;
            return true;
        case K::Tap:
            // The key goes down in one frame and up in the next, so the game sees it held for a
            // whole frame.
            injected = true;
            if (phase_++ == 0) {
                Press(in, a.key);
                return false;
            }
            Release(in, a.key);
            return true;
        case K::Hold:
            if (phase_ == 0) {
                phase_ = 1;
                Press(in, a.key);
                injected = true;
                return false;
            }
            // Time runs from the frame of the press. Even `hold` with 0 seconds lasts one frame,
            // because the release can come only on a later call.
            if (elapsed < a.seconds) return false;
            Release(in, a.key);
            injected = true;
            return true;
        case K::Click:
            if (phase_ == 0) {
                // Script coordinates are in interface units and are scaled once, at the start: x =
                // 100 at a scale of 1.5 aims at pixel 150.
                const float s = gui::LastPassScale();
                clickX_ = a.x * s;
                clickY_ = a.y * s;
            }
            return click(clickX_, clickY_);
        case K::Button: {
            if (phase_ == 0) {
                if (gui::FinishedPasses() == 0) return false;  // nothing drawn yet
                const auto w = gui::FindWidget(a.text, a.nth - 1);
                const std::string name =
                    a.nth == 1 ? fmt::format("«{}»", a.text) : fmt::format("«{}» № {}", a.text, a.nth);
                if (!w) {
                    // A window's first pass may not have placed its rows yet: give it a few.
                    if (gui::FinishedPasses() - startedPass_ < kSettlePasses && elapsed < kFocusSeconds)
                        return false;
                    Fail(a, "нет кнопки " + name);
                    LogCaptions();
                    return false;
                }
                if (!w->enabled) {
                    Fail(a, "кнопка " + name + " недоступна");
                    return false;
                }
                // Aim only at a place two passes agree on; a widget that keeps moving (an
                // animation) is clicked where it was last seen after a few passes.
                const long pass = gui::FinishedPasses();
                const gui::Rect& p = w->pixels;
                const bool same = aimPass_ >= 0 && p.x == aimAt_[0] && p.y == aimAt_[1] && p.w == aimAt_[2] &&
                                  p.h == aimAt_[3];
                // Several frames may go by without a new pass, and the rectangle would then match
                // itself. Only a later pass can confirm the position.
                if (pass == aimPass_) return false;
                // The first sighting only records the rectangle, since aimPass_ is still -1. Each
                // later change counts as one move, and at kSettlePasses moves the latest rectangle
                // is accepted as it is.
                if (!same && aimMoves_ < kSettlePasses) {
                    if (aimPass_ >= 0) ++aimMoves_;
                    aimAt_[0] = p.x;
                    aimAt_[1] = p.y;
                    aimAt_[2] = p.w;
                    aimAt_[3] = p.h;
                    aimPass_ = pass;
                    return false;
                }
                aimPass_ = -1;
                aimMoves_ = 0;
                clickX_ = p.x + p.w / 2;
                clickY_ = p.y + p.h / 2;
            }
            return click(clickX_, clickY_);
        }
        case K::Door: {
            if (phase_ == 0) {
                const auto at = Doors().find ? Doors().find(a.text) : std::nullopt;
                if (!at) {
                    // A town view just opened may still be placing its camera: give it a few frames.
                    if (frames_ - startedFrame_ < kSettlePasses && elapsed < kFocusSeconds) return false;
                    Fail(a, fmt::format("нет в виду двери «{}»", a.text));
                    const std::string seen = Doors().inView ? Doors().inView() : std::string();
                    log::Info(seen.empty() ? std::string("Дверей в виду нет") : "Двери в виду: " + seen);
                    return false;
                }
                // Aim where two frames agree, as at a button: the camera may still be moving.
                const bool same = aimPass_ >= 0 && at->x == aimAt_[0] && at->y == aimAt_[1];
                if (!same && aimMoves_ < kSettlePasses) {
                    if (aimPass_ >= 0) ++aimMoves_;
                    aimAt_[0] = at->x;
                    aimAt_[1] = at->y;
                    // For doors aimPass_ holds a frame number, not a pass number. Here it serves
                    // only to show that an earlier position exists.
                    aimPass_ = frames_;
                    return false;
                }
                aimPass_ = -1;
                aimMoves_ = 0;
                clickX_ = at->x;
                clickY_ = at->y;
            }
            return click(clickX_, clickY_);
        }
        case K::Type: {
            // Focus is required only before the first piece. phase_ then stays 1, so a long text
            // goes on over later frames without a new check.
            if (typed_ == 0 && phase_ == 0) {
                // A focus asked for in the last pass lands in the next one: give it a few passes
                // (and no more than a moment when no pass is drawn).
                if (!gui::TextFieldActive()) {
                    if (aimPass_ < 0) aimPass_ = gui::FinishedPasses();
                    if (gui::FinishedPasses() - aimPass_ < kFocusPasses && elapsed < kFocusSeconds)
                        return false;
                    aimPass_ = -1;
                    Fail(a, "нет поля ввода в фокусе");
                    return false;
                }
                aimPass_ = -1;
                phase_ = 1;
            }
            const std::string_view rest = std::string_view(a.text).substr(typed_);
            // One byte of the buffer is kept for the terminating zero, so an empty 257 byte buffer
            // takes 256. A text of 300 ASCII characters goes in as 256 and then 44. With one ASCII
            // letter before two-byte letters, byte 256 is mid-character and the cut moves back to
            // 255.
            size_t n = std::min(rest.size(), in.text.size() - 1 - in.textLength);
            n = Utf8CutBefore(rest, n);
            in.AddText(rest.substr(0, n));
            detail::Scripted().textFromScript = true;
            typed_ += n;
            injected = true;
            return typed_ >= a.text.size();
        }
        case K::Focus:
            // As the field's own click would: the field takes the focus in the next pass that draws
            // it, and holds it from the pass after; until then a `type` would still write into the
            // field focused before.
            if (phase_ == 0) {
                gui::FocusControl(a.text.c_str());
                phase_ = 1;
                return false;
            }
            if (phase_ == 1) {
                if (gui::FocusPending()) {
                    // Gives up only when both the passes and the time have run out, unlike a
                    // button, where either is enough.
                    if (gui::FinishedPasses() - startedPass_ < kSettlePasses || elapsed < kFocusSeconds)
                        return false;
                    gui::FocusControl(nullptr);
                    Fail(a, fmt::format("нет поля «{}»", a.text));
                    return false;
                }
                phase_ = 2;
                aimPass_ = gui::FinishedPasses();
                return false;
            }
            // Two more finished passes after the request was taken: one draws the field and gives
            // it the focus, the next has it in force. aimPass_ holds the pass count at which this
            // wait began.
            if (gui::FinishedPasses() - aimPass_ < 2) return false;
            aimPass_ = -1;
            return true;
        case K::Wheel:
            in.scrollDelta.y += a.x;
            // The same amount goes to Scripted as well as to the game's scrollDelta, as with keys
            // and the pointer.
            detail::Scripted().wheel += a.x;
            injected = true;
            return true;
        case K::Shot:
            if (phase_ == 0) {
                phase_ = 1;
                // The step only posts the request and then polls for the answer. shotReported_ is
                // cleared here so that the result of an earlier shot is not taken for this one.
                shotPath_ = a.text;
                shotPending_ = true;
                shotReported_ = false;
                return false;
            }
            if (!shotReported_) return false;
            if (!shotOk_) {
                Fail(a, fmt::format("снимок не сохранён: {}", shotError_));
                return false;
            }
            log::Info(fmt::format("Снимок кадра сохранён: {}", shotPath_));
            return true;
        case K::Texts:
            // The last finished pass: a shot taken just before shows the same texts.
            if (!WriteTexts(a.text)) {
                Fail(a, fmt::format("не записать тексты кадра в {}", a.text));
                return false;
            }
            return true;
        case K::Quit:
            App::Quit();
            return true;
        case K::Drive: {
            const std::string name = fmt::format("«{} \"{}\"»", a.verb, a.text);
            const auto& drives = Drives();
            const auto d = std::find_if(drives.begin(), drives.end(),
                                        [&](const DriveEntry& e) { return e.name == a.verb && e.drive; });
            // Not waited for, unlike a condition: a drive must already be registered under this
            // verb when its line is reached.
            if (d == drives.end()) {
                Fail(a, fmt::format("{} здесь не выполнить", name));
                return false;
            }
            DriveInput want;
            std::string why;
            // The second argument is true only on the first call, which lets the drive start
            // afresh for this line. want begins empty each frame, so keys the drive does not ask
            // for again are released by ApplyDrive.
            const DriveState state = d->drive(a.text, phase_ == 0, want, why);
            phase_ = 1;
            injected = true;
            // The limit applies only while the drive is still running. One that reports Done in
            // the frame the time runs out succeeds, and what it wanted in its last frame is not
            // applied.
            if (state == DriveState::Running && elapsed < a.seconds) {
                ApplyDrive(want, in);
                return false;
            }
            EndDrive(in);
            if (state == DriveState::Done) return true;
            Fail(a, state == DriveState::Failed ? fmt::format("{}: {}", name, why)
                                                : fmt::format("не успел {} за {:g} с", name, a.seconds));
            return false;
        }
    }
    return true;
}

}  // namespace plat
