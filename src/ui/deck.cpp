// The deck of windows that the hot keys and the top bar open, and the frame every window shows until
// its body is built. Free of the client: the rows make the screens, a ScreenContext drives them.
//
//   kDeck, Bar ............ the rows, in draw order; the bar's buttons come from the same rows
//   RowOf, Find, At ....... a key to its row or its screen
//   Toggle, IsOpen ........ open and close by key, asking for fresh state on opening
//   BigWindow, Draw ....... whether a full window is open; one layer of the pass, in deck order
//   Reset ................. every window closed, its scratch state back to its start
//   UnbuiltScreen ......... a window without its body yet: frame, title, close button, one line
#include "ui/deck.h"

#include <cassert>

#include "game/own_state.h"
#include "net/commands.h"
#include "ui/settings.h"
#include "ui/social/brotherhood.h"
#include "ui/social/captain_book.h"
#include "ui/social/daily.h"
#include "ui/social/diplomacy.h"
#include "ui/social/people.h"
#include "ui/social/sieges.h"
#include "ui/world_map.h"

namespace gui = plat::gui;
using plat::Key;

namespace {

constexpr DeckLayer Windows = DeckLayer::Windows, Top = DeckLayer::Top;

// A row whose window is not built yet: the frame, asking on opening for what the window will show.
template <void (*Ask)(Outbox&), bool NickTitle = false>
std::unique_ptr<Screen> Unbuilt(const DeckRow& row) {
    return std::make_unique<UnbuiltScreen>(row, Ask, NickTitle);
}
template <class S>
std::unique_ptr<Screen> Make(const DeckRow&) {
    return std::make_unique<S>();
}

// Rows in draw order within their layer: later rows lie on top.
constexpr DeckRow kDeck[] = {
    {.key = Key::B,
     .big = true,
     .layer = Windows,
     .barSlot = 2,
     .barLabel = "Братство",
     .barHint = "Братство (B)",
     .title = "Братство",
     .close = "Закрыть (B)",
     .w = BrotherhoodScreen::W,
     .h = BrotherhoodScreen::H,
     .make = Make<BrotherhoodScreen>},
    {.key = Key::O,
     .big = true,
     .layer = Windows,
     .barSlot = 5,
     .barLabel = "Осады",
     .barHint = "Осады (O)",
     .title = "Осады",
     .close = "Закрыть (O)",
     .w = SiegesScreen::W,
     .h = SiegesScreen::H,
     .make = Make<SiegesScreen>},
    {.key = Key::P,
     .big = true,
     .layer = Windows,
     .barSlot = 3,
     .barLabel = "Люди",
     .barHint = "Рейтинги и почта (P)",
     .title = "Люди",
     .close = "Закрыть (P)",
     .w = PeopleScreen::W,
     .h = PeopleScreen::H,
     .make = Make<PeopleScreen>},
    {.key = Key::L,
     .big = true,
     .layer = Windows,
     .barSlot = 4,
     .barLabel = "Дипло",
     .barHint = "Дипломатия (L)",
     .title = "Дипломатия",
     .close = "Закрыть (L)",
     .w = DiplomacyScreen::W,
     .h = DiplomacyScreen::H,
     .make = Make<DiplomacyScreen>},
    {.key = Key::N,
     .big = true,
     .layer = Windows,
     .barSlot = 6,
     .barLabel = "Награда",
     .barHint = "Награда за вход (N)",
     .title = "Награда за вход",
     .close = "Закрыть (N)",
     .w = DailyScreen::W,
     .h = DailyScreen::H,
     .make = Make<DailyScreen>},
    // The world map sizes itself to the screen.
    {.key = Key::K,
     .big = true,
     .layer = Windows,
     .barSlot = 0,
     .barLabel = "Карта",
     .barHint = "Карта мира (K)",
     .title = "Карта мира",
     .close = "Закрыть (K)",
     .w = 0,
     .h = 0,
     .make = Make<WorldMapScreen>},
    {.key = Key::C,
     .big = true,
     .layer = Windows,
     .barSlot = 1,
     .barLabel = "Капитан",
     .barHint = "Книга капитана (C)",
     .title = "Капитан",
     .close = "Закрыть (C)",
     .w = CaptainBookScreen::W,
     .h = CaptainBookScreen::H,
     .make = Make<CaptainBookScreen>},
    // Settings stay reachable over everything, the touch controls included.
    {.key = Key::F1,
     .big = true,
     .layer = Top,
     .barSlot = 7,
     .barLabel = "Настр",
     .barHint = "Настройки (F1)",
     .title = "Настройки",
     .close = "Закрыть (F1)",
     .w = SettingsScreen::W,
     .h = SettingsScreen::H,
     .make = Make<SettingsScreen>},
};

// The top bar in its own order; every slot is taken by exactly one row, or this does not compile.
constexpr std::array<TopButton, 8> BarOf(std::span<const DeckRow> deck) {
    std::array<TopButton, 8> bar{};
    std::array<bool, 8> taken{};
    for (const DeckRow& s : deck) {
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

// Every key opens one row at most, or this does not compile.
constexpr bool KeysUnique(std::span<const DeckRow> deck) {
    for (size_t i = 0; i < deck.size(); ++i)
        for (size_t j = i + 1; j < deck.size(); ++j)
            if (deck[i].key == deck[j].key) return false;
    return true;
}
static_assert(KeysUnique(kDeck), "two rows on one key");

}  // namespace

const std::span<const DeckRow> Deck::Rows{kDeck};
const std::array<TopButton, 8>& Deck::Bar = kBar;

const DeckRow* Deck::RowOf(int key) {
    for (const DeckRow& s : Rows)
        if (static_cast<int>(s.key) == key) return &s;
    return nullptr;
}

Deck::Deck() {
    screens_.reserve(Rows.size());
    for (const DeckRow& row : Rows) screens_.push_back(row.make(row));
}

Screen* Deck::Find(int key) {
    const DeckRow* row = RowOf(key);
    return row ? screens_[static_cast<size_t>(row - Rows.data())].get() : nullptr;
}

Screen& Deck::At(Key key) {
    Screen* s = Find(static_cast<int>(key));
    assert(s && "a key without a row");
    return *s;
}

bool Deck::IsOpen(Key key) const {
    const DeckRow* row = RowOf(static_cast<int>(key));
    return row && screens_[static_cast<size_t>(row - Rows.data())]->open;
}

void Deck::Toggle(int key, ScreenContext& c) {
    Screen* s = Find(key);
    if (!s) return;
    s->open = !s->open;
    // Only an opening asks: closing sends nothing.
    if (s->open) s->OnOpen(c);
}

bool Deck::BigWindow() const {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].big && screens_[i]->open) return true;
    return false;
}

void Deck::Pass(size_t row, ScreenContext& c) {
    Screen& s = *screens_[row];
    if (s.open) {
        s.Draw(c);
        s.shown = true;
    }
    // Closed before this pass or by its own button in it.
    if (!s.open && s.shown) {
        s.shown = false;
        s.OnClose(c);
    }
}

void Deck::Draw(DeckLayer layer, ScreenContext& c) {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].layer == layer) Pass(i, c);
}

void Deck::DrawRow(Key key, ScreenContext& c) {
    const DeckRow* row = RowOf(static_cast<int>(key));
    if (row) Pass(static_cast<size_t>(row - Rows.data()), c);
}

void Deck::Reset() {
    for (const std::unique_ptr<Screen>& s : screens_) {
        s->open = s->shown = false;
        s->OnReset();
    }
}

// ---- the windows not built yet -------------------------------------------------------------------

void UnbuiltScreen::OnOpen(ScreenContext& c) {
    if (ask_) ask_(c.out);
}

void UnbuiltScreen::Draw(ScreenContext& c) {
    ScreenUi& ui = c.ui;
    float w = row_.w, h = row_.h;
    const gui::Rect r = ui.Window(w, h);
    ui.Panel(r);
    // Placed by hand rather than by the automatic layout, so the first pass after opening already
    // shows the close button in its place.
    constexpr float inset = 12, top = 10, closeW = 110, rowH = 24;
    const float x = r.x + inset, inner = r.w - 2 * inset;
    const std::string_view title =
        nickTitle_ && !c.own.myNick.empty() ? std::string_view(c.own.myNick) : row_.title;
    ui.FitText({x, r.y + top, inner - closeW - 8, rowH}, title, ScreenUi::Gold, 16, 11,
               gui::Anchor::MiddleLeft);
    const bool close =
        gui::Button({r.x + r.w - inset - closeW, r.y + top, closeW, rowH}, ScreenUi::Keyless(row_.close));
    // Said as the port window says it of a service not open yet, so the window never stands blank.
    ui.FitText({x, r.y + top + rowH + 10, inner, 20}, Line, ScreenUi::Dim, 13, 11, gui::Anchor::UpperLeft,
               true);
    if (close) open = false;
}
