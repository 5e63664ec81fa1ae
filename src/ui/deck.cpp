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
#include <span>

#include "client/sea_client.h"
#include "net/commands.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

constexpr DeckLayer Windows = DeckLayer::Windows, Top = DeckLayer::Top;

// Rows in draw order within their layer: later rows lie on top.
constexpr DeckScreen kDeck[] = {
    {.key = Key::B,
     .open = &WindowState::bhOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 2,
     .barLabel = "Братство",
     .barHint = "Братство (B)",
     .title = "Братство",
     .close = "Закрыть (B)",
     .w = 560,
     .h = 430,
     .draw = &SeaClient::DrawBrotherhood,
     .onOpen = [](SeaClient& c) { c.out.Bh(BhOp_State, JsonBody()); }},
    {.key = Key::O,
     .open = &WindowState::siegeOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 5,
     .barLabel = "Осады",
     .barHint = "Осады (O)",
     .title = "Осады",
     .close = "Закрыть (O)",
     .w = 700,
     .h = 470,
     .draw = &SeaClient::DrawSieges,
     .onOpen = [](SeaClient& c) { c.out.Siege(SiegeOp_State, JsonBody()); }},
    {.key = Key::P,
     .open = &WindowState::peopleOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 3,
     .barLabel = "Люди",
     .barHint = "Рейтинги и почта (P)",
     .title = "Люди",
     .close = "Закрыть (P)",
     .w = 700,
     .h = 470,
     .draw = &SeaClient::DrawPeople,
     .onOpen =
         [](SeaClient& c) {
             c.out.Request(C2S_Rating);
             c.out.Social(SocialOp_State, 0, "");
         }},
    {.key = Key::L,
     .open = &WindowState::diploOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 4,
     .barLabel = "Дипло",
     .barHint = "Дипломатия (L)",
     .title = "Дипломатия",
     .close = "Закрыть (L)",
     .w = 640,
     .h = 440,
     .draw = &SeaClient::DrawDiplomacy,
     .onOpen = [](SeaClient& c) { c.out.Diplomacy(DiploOp_State, 0); }},
    {.key = Key::N,
     .open = &WindowState::dailyOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 6,
     .barLabel = "Награда",
     .barHint = "Награда за вход (N)",
     .title = "Награда за вход",
     .close = "Закрыть (N)",
     .w = 560,
     .h = 420,
     .draw = &SeaClient::DrawDaily,
     .onOpen = [](SeaClient& c) { c.out.Daily(DailyOp_State); }},
    // The world map sizes itself to the screen.
    {.key = Key::K,
     .open = &WindowState::mapOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 0,
     .barLabel = "Карта",
     .barHint = "Карта мира (K)",
     .title = "Карта мира",
     .close = "Закрыть (K)",
     .w = 0,
     .h = 0,
     .draw = &SeaClient::DrawWorldMap,
     .onOpen = [](SeaClient& c) { c.out.Request(C2S_WorldMap); }},
    {.key = Key::C,
     .open = &WindowState::captainOpen,
     .big = true,
     .layer = Windows,
     .barSlot = 1,
     .barLabel = "Капитан",
     .barHint = "Книга капитана (C)",
     .title = "Капитан",
     .close = "Закрыть (C)",
     .w = 720,
     .h = 520,
     .draw = &SeaClient::DrawCaptainBook,
     .onOpen = [](SeaClient& c) { c.out.Request(C2S_Captain); }},
    // Settings stay reachable over everything, the touch controls included.
    {.key = Key::F1,
     .open = &WindowState::settingsOpen,
     .big = true,
     .layer = Top,
     .barSlot = 7,
     .barLabel = "Настр",
     .barHint = "Настройки (F1)",
     .title = "Настройки",
     .close = "Закрыть (F1)",
     .w = SeaClient::SettingsW,
     .h = SeaClient::SettingsH,
     .draw = &SeaClient::DrawSettings,
     .onOpen = nullptr},
};

// The top bar in its own order; every slot is taken by exactly one row, or this does not compile.
constexpr std::array<SeaClient::TopButton, 8> BarOf(std::span<const DeckScreen> deck) {
    std::array<SeaClient::TopButton, 8> bar{};
    std::array<bool, 8> taken{};
    for (const DeckScreen& s : deck) {
        if (s.barSlot < 0) continue;
        const auto slot = static_cast<size_t>(s.barSlot);
        if (slot >= bar.size() || taken[slot]) throw "a top-bar slot out of range or taken twice";
        taken[slot] = true;
        bar[slot] = {s.barLabel, s.barHint, s.key};
    }
    for (const bool t : taken)
        if (!t) throw "a top-bar slot without a window";
    return bar;
}
constexpr auto kBar = BarOf(kDeck);

}  // namespace

const std::span<const DeckScreen> SeaClient::Deck{kDeck};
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
