// The deck of windows that the hot keys and the top bar open, and the frame every window shows until
// its body is built.
//
//   Deck, TopButtons ...... the rows, in draw order; the bar's buttons come from the same rows
//   ScreenOf, Toggle ...... a key to its row; open and close by key, asking for fresh state on opening
//   BigWindow, DrawDeck ... whether a full window is open; one layer of the pass, in deck order
//   DrawUnbuilt ........... a window without its body yet: frame, title, close button, one line
//   DrawCaptainBook, DrawBrotherhood, DrawPeople, DrawDiplomacy, DrawSieges, DrawDaily
//                           the career and social windows, each on its row
#include "ui/deck.h"

#include <array>

#include "client/sea_client.h"
#include "net/commands.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

constexpr DeckLayer Windows = DeckLayer::Windows, Top = DeckLayer::Top;

// Rows in draw order within their layer: later rows lie on top.
constexpr std::array<DeckScreen, 8> kDeck{{
    {Key::B, &WindowState::bhOpen, true, Windows, 2, "Братство", "Братство (B)", "Братство", "Закрыть (B)",
     560, 430, &SeaClient::DrawBrotherhood, [](SeaClient& c) { c.Bh(BhOp_State, JsonBody()); }},
    {Key::O, &WindowState::siegeOpen, true, Windows, 5, "Осады", "Осады (O)", "Осады", "Закрыть (O)", 700,
     470, &SeaClient::DrawSieges, [](SeaClient& c) { c.Siege(SiegeOp_State, JsonBody()); }},
    {Key::P, &WindowState::peopleOpen, true, Windows, 3, "Люди", "Рейтинги и почта (P)", "Люди",
     "Закрыть (P)", 700, 470, &SeaClient::DrawPeople,
     [](SeaClient& c) {
         c.Request(C2S_Rating);
         c.Social(SocialOp_State, 0, "");
     }},
    {Key::L, &WindowState::diploOpen, true, Windows, 4, "Дипло", "Дипломатия (L)", "Дипломатия",
     "Закрыть (L)", 640, 440, &SeaClient::DrawDiplomacy, [](SeaClient& c) { c.Diplomacy(DiploOp_State, 0); }},
    {Key::N, &WindowState::dailyOpen, true, Windows, 6, "Награда", "Награда за вход (N)", "Награда за вход",
     "Закрыть (N)", 560, 420, &SeaClient::DrawDaily, [](SeaClient& c) { c.Daily(DailyOp_State); }},
    // The world map sizes itself to the screen.
    {Key::K, &WindowState::mapOpen, true, Windows, 0, "Карта", "Карта мира (K)", "Карта мира", "Закрыть (K)",
     0, 0, &SeaClient::DrawWorldMap, [](SeaClient& c) { c.Request(C2S_WorldMap); }},
    {Key::C, &WindowState::captainOpen, true, Windows, 1, "Капитан", "Книга капитана (C)", "Капитан",
     "Закрыть (C)", 720, 520, &SeaClient::DrawCaptainBook, [](SeaClient& c) { c.Request(C2S_Captain); }},
    // Settings stay reachable over everything, the touch controls included.
    {Key::F1, &WindowState::settingsOpen, true, Top, 7, "Настр", "Настройки (F1)", "Настройки",
     "Закрыть (F1)", SeaClient::SettingsW, SeaClient::SettingsH, &SeaClient::DrawSettings, nullptr},
}};

// The top bar in its own order; every slot is taken by exactly one row, or this does not compile.
constexpr std::array<SeaClient::TopButton, kDeck.size()> BarOf(
    const std::array<DeckScreen, kDeck.size()>& d) {
    std::array<SeaClient::TopButton, kDeck.size()> bar{};
    std::array<bool, kDeck.size()> taken{};
    for (const DeckScreen& s : d) {
        if (s.barSlot < 0 || s.barSlot >= static_cast<int>(bar.size()) ||
            taken[static_cast<size_t>(s.barSlot)])
            throw "a top-bar slot out of range or taken twice";
        taken[static_cast<size_t>(s.barSlot)] = true;
        bar[static_cast<size_t>(s.barSlot)] = {s.barLabel, s.barHint, s.key};
    }
    return bar;
}
constexpr auto kBar = BarOf(kDeck);

}  // namespace

const std::array<DeckScreen, 8> SeaClient::Deck = kDeck;
const std::array<SeaClient::TopButton, 8> SeaClient::TopButtons = kBar;

const DeckScreen* SeaClient::ScreenOf(int key) {
    for (const DeckScreen& s : Deck)
        if (static_cast<int>(s.key) == key) return &s;
    return nullptr;
}

void SeaClient::Toggle(int key) {
    const DeckScreen* s = ScreenOf(key);
    if (!s) return;
    bool& open = win.*(s->open);
    open = !open;
    // Only an opening asks: closing sends nothing.
    if (open && s->onOpen) s->onOpen(*this);
}

bool SeaClient::BigWindow() const {
    for (const DeckScreen& s : Deck)
        if (s.big && win.*(s.open)) return true;
    return false;
}

void SeaClient::DrawDeck(DeckLayer layer) {
    for (const DeckScreen& s : Deck)
        if (s.layer == layer) (this->*(s.draw))();
}

void SeaClient::DrawUnbuilt(const DeckScreen& s, std::string_view title) {
    bool& open = win.*(s.open);
    if (!open) return;
    float w = s.w, h = s.h;
    const gui::Rect r = Window(w, h);
    Panel(r);
    // Placed by hand rather than by the automatic layout, so the first pass after opening already
    // shows the close button in its place.
    constexpr float inset = 12, top = 10, closeW = 110, rowH = 24;
    const float x = r.x + inset, inner = r.w - 2 * inset;
    FitText({x, r.y + top, inner - closeW - 8, rowH}, title, Gold, 16, 11, gui::Anchor::MiddleLeft);
    const bool close = gui::Button({r.x + r.w - inset - closeW, r.y + top, closeW, rowH}, s.close);
    // Said as the port window says it of a service not open yet, so the window never stands blank.
    FitText({x, r.y + top + rowH + 10, inner, 20}, ClosedService, Dim, 13, 11, gui::Anchor::UpperLeft, true);
    if (close) open = false;
}

// ---- the career and social windows ---------------------------------------------------------------

void SeaClient::DrawCaptainBook() {
    DrawUnbuilt(*ScreenOf(static_cast<int>(Key::C)),
                own.myNick.empty() ? std::string_view("Капитан") : std::string_view(own.myNick));
}

void SeaClient::DrawBrotherhood() {
    const DeckScreen& s = *ScreenOf(static_cast<int>(Key::B));
    DrawUnbuilt(s, s.title);
}

void SeaClient::DrawPeople() {
    const DeckScreen& s = *ScreenOf(static_cast<int>(Key::P));
    DrawUnbuilt(s, s.title);
}

void SeaClient::DrawDiplomacy() {
    const DeckScreen& s = *ScreenOf(static_cast<int>(Key::L));
    DrawUnbuilt(s, s.title);
}

void SeaClient::DrawSieges() {
    const DeckScreen& s = *ScreenOf(static_cast<int>(Key::O));
    DrawUnbuilt(s, s.title);
}

void SeaClient::DrawDaily() {
    const DeckScreen& s = *ScreenOf(static_cast<int>(Key::N));
    DrawUnbuilt(s, s.title);
}
