// --dump-hud: the HUD layout as JSON, for reviewing the layout of any screen size, touch and density.
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/private_files.h"
#include "ui/hud.h"

namespace {

// JSON has no literal for infinity or NaN, so such a value is written as null and the text stays
// parseable.
void Num(std::string& out, float v) {
    if (std::isfinite(v))
        fmt::format_to(std::back_inserter(out), "{}", v);
    else
        out += "null";
}

// The last character decides the comma: right after an opening brace there is none, after any
// other character there is one. The string must therefore not be empty when this is called. The
// name goes out unescaped, so it must hold no quotes or backslashes.
void Key(std::string& out, const char* name) {
    if (out.back() != '{') out += ", ";
    fmt::format_to(std::back_inserter(out), "\"{}\": ", name);
}

void Field(std::string& out, const char* name, float v) {
    Key(out, name);
    Num(out, v);
}
void Field(std::string& out, const char* name, int v) {
    Key(out, name);
    fmt::format_to(std::back_inserter(out), "{}", v);
}
// Without this overload a bool would be promoted to int and printed as 1 or 0.
void Field(std::string& out, const char* name, bool v) {
    Key(out, name);
    out += v ? "true" : "false";
}
// The commas are written by hand, since Key would put one after the opening bracket. The desktop
// card comes out as [12, 12, 250, 78].
void Field(std::string& out, const char* name, const HudBox& b) {
    Key(out, name);
    out += '[';
    Num(out, b.x);
    out += ", ";
    Num(out, b.y);
    out += ", ";
    Num(out, b.w);
    out += ", ";
    Num(out, b.h);
    out += ']';
}

}  // namespace

// A box that Settle took away is reset, so it appears as [0, 0, 0, 0] rather than being left out.
std::string HudLayout::Json(const Hud& h) {
    std::string out = "{";
    Field(out, "vw", h.vw);
    Field(out, "vh", h.vh);
    Key(out, "state");
    // The brace also makes Key skip the comma before the first nested field; the closing one
    // brings it back for the card.
    out += '{';
    Field(out, "touch", h.state.touch);
    Field(out, "minimap", h.state.minimap);
    Field(out, "tutorial", h.state.tutorial);
    Field(out, "nearPort", h.state.nearPort);
    Field(out, "docked", h.state.docked);
    Field(out, "chatOpen", h.state.chatOpen);
    Field(out, "target", h.state.target);
    Field(out, "barLabelW", h.state.barLabelW);
    Field(out, "mmPerUnit", h.state.mmPerUnit);
    out += '}';
    Field(out, "card", h.card);
    Field(out, "bar", h.bar);
    Field(out, "barRows", h.barRows);
    Field(out, "barPerRow", h.barPerRow);
    Field(out, "barButtonW", h.barButtonW);
    Field(out, "barButtonH", h.barButtonH);
    Field(out, "barLetters", h.barLetters);
    Field(out, "netInBar", h.netInBar);
    Field(out, "net", h.net);
    Field(out, "hover", h.hover);
    Field(out, "minimap", h.minimap);
    Field(out, "status", h.status);
    Field(out, "statusRows", h.statusRows);
    Field(out, "statusPerRow", h.statusPerRow);
    Field(out, "dock", h.dock);
    Field(out, "chat", h.chat);
    Field(out, "salvo", h.salvo);
    Field(out, "range", h.range);
    Field(out, "news", h.news);
    Field(out, "tutorial", h.tutorial);
    Field(out, "zone", h.zone);
    Field(out, "hint", h.hint);
    Field(out, "newsMax", h.newsMax);
    Field(out, "zoneHidesNews", h.zoneHidesNews);
    Field(out, "rudderL", h.rudderL);
    Field(out, "rudderR", h.rudderR);
    Field(out, "sailUp", h.sailUp);
    Field(out, "sailDown", h.sailDown);
    Field(out, "sailLabel", h.sailLabel);
    Field(out, "topBottom", h.topBottom);
    out += '}';
    return out;
}

void SeaClient::DumpHud() {
    // Once a run: a scene restart makes a new client, the file stays the first layout's.
    static bool written = false;
    const std::string& path = plat::App::options().dumpHud;
    if (written || path.empty()) return;
    // Set before the write, so a failure is logged once and not tried again on later calls.
    written = true;
    std::string error;
    if (plat::ReplacePrivateFile(path, HudLayout::Json(frame.hud) + "\n", false, error))
        plat::log::Info(fmt::format("Раскладка интерфейса записана: {}", path));
    else
        plat::log::Error(fmt::format("Не записал раскладку интерфейса в {}: {}", path, error));
}
