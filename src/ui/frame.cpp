// The GUI pass, the scaling of the interface, the drawing helpers, and what the screens see of the
// client.
//
//   OnGUIBody ........ the pass in its drawing order
//   DrawMeter ........ the performance line across the top (screen pixels)
//   scale and coordinates: FitUi, Vw, Vh, ToUi, Touch, Claim, OverUi
//   helpers: Mark, Num, and the client's forwards to the screens' helpers (ui/screen.cpp)
//   screens: Screens (the context of a pass), the host's actions, the deck's entry points
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/sea_client.h"
#include "platform/input.h"
#include "platform/parse_int.h"
#include "platform/utf8.h"
#include "ships/paint.h"
#include "ui/perf.h"
#include "ui/screen_fit.h"
#include "ui/ui_font.h"

namespace gui = plat::gui;

// ---- the pass ------------------------------------------------------------------------------------

void SeaClient::OnGUIBody() {
    UiFont::ApplyToGui();
    FitUi();
    gui::SetScale(frame.uiScale);
    if (gui::IsLayoutEvent()) frame.uiAreas.clear();
    LayoutHud();
    PlacePortWindow();

    if (account.screen != Screen_::Playing) {
        if (!config.previewWorld) DrawLogin();
        return;
    }
    if (own.myId == 0) {
        Text({0, Vh() / 2 - 12, Vw(), 24}, "Выходим в море…", Dim, 16, gui::Anchor::MiddleCenter);
        return;
    }
    DumpHud();
    // Playing: later items lie on top.
    DrawHullBars();  // over the sea, under every panel
    DrawHitMarks();
    DrawCaptainCard();
    DrawMinimap();
    DrawTopRight();
    DrawStatusBar();  // with the dock button
    DrawSalvo();
    DrawRange();
    DrawNews();
    DrawChat();
    DrawSunk();
    // The port window lies under the full windows, but over the tutorial card and the banner: both
    // sit at the top where it opens, and it is what the player works in (its buttons take the clicks).
    const bool big = BigWindow();
    if (big) DrawMarket();
    DrawDeck(DeckLayer::Windows);  // the career and social windows and the world map (ui/deck.cpp)
    DrawTownLabels();
    DrawZoneWarning();
    if (!big) {
        DrawTutorial();
        DrawMarket();
    }
    DrawTouchControls();
    DrawPortraitHint();
    DrawDeck(DeckLayer::Top);  // settings, last of all
}

void SeaClient::DrawMeter() {
    if (!gui::IsRepaintEvent() || !Perf::Shown) return;
    const float saved = gui::Scale();
    gui::SetScale(1);
    const float sw = static_cast<float>(plat::Screen::width());
    // One row where the line fits, else broken after a field, a row more each.
    constexpr float kRow = 20;
    const Perf::Rows rows =
        Perf::Wrap(Perf::Line, sw - 28, [](std::string_view text) { return gui::CalcSize(text).x; });
    Fill({8, 4, sw - 16, 22 + kRow * static_cast<float>(rows.count - 1)}, {0, 0, 0, 0.6f});
    for (int i = 0; i < rows.count; ++i)
        gui::Label({14, 6 + kRow * static_cast<float>(i), sw - 28, kRow}, rows.row[i], {});
    gui::SetScale(saved);
}

// ---- scale and coordinates -----------------------------------------------------------------------

void SeaClient::FitUi() {
    const int w = plat::Screen::width(), h = plat::Screen::height();
    if (w == frame.uiW && h == frame.uiH) return;
    frame.uiW = w;
    frame.uiH = h;
    frame.uiScale = ScreenFit::Scale(w, h, plat::Screen::dpi(), Touch());
}

glm::vec2 SeaClient::ToUi(glm::vec2 p) const {
    return {p.x / frame.uiScale, (plat::Screen::height() - p.y) / frame.uiScale};
}

bool SeaClient::OverUi(glm::vec2 screenPoint) const {
    const glm::vec2 p = ToUi(screenPoint);
    return std::any_of(frame.uiAreas.begin(), frame.uiAreas.end(),
                       [&](const gui::Rect& r) { return r.Contains(p); });
}

// ---- helpers -------------------------------------------------------------------------------------

void SeaClient::Mark(const gui::Rect& box, float gx, float gy, float size, gui::Color c) {
    const float cx = box.x + box.w * gx / own.worldSize, cy = box.y + box.h * gy / own.worldSize;
    gui::DrawTexture({cx - size / 2, cy - size / 2, size, size}, Round(), c);
}

std::string SeaClient::Num(const std::string* s) {
    const int v = s ? plat::ParseInt32(*s) : 0;
    return v > 0 ? std::to_string(v) : "0";
}

// The helpers of every screen (ui/screen.cpp), for the client's own HUD pieces.
float SeaClient::Vw() const {
    return ui.Vw();
}
float SeaClient::Vh() const {
    return ui.Vh();
}
bool SeaClient::Touch() {
    return ScreenUi::Touch();
}
void SeaClient::Claim(const gui::Rect& r) {
    ui.Claim(r);
}
gui::Rect SeaClient::Window(float& w, float& h) const {
    return ui.Window(w, h);
}
void SeaClient::Panel(const gui::Rect& r) {
    ui.Panel(r);
}
void SeaClient::Fill(const gui::Rect& r, gui::Color c) {
    ui.Fill(r, c);
}
void SeaClient::Bar(const gui::Rect& r, float ratio, gui::Color c) {
    ui.Bar(r, ratio, c);
}
void SeaClient::Text(const gui::Rect& r, std::string_view s, gui::Color c, float size, gui::Anchor anchor) {
    ScreenUi::Text(r, s, c, size, anchor);
}
void SeaClient::FitText(const gui::Rect& r, std::string_view s, gui::Color c, float size, float minSize,
                        gui::Anchor anchor, bool wrap) {
    ScreenUi::FitText(r, s, c, size, minSize, anchor, wrap);
}
plat::Texture& SeaClient::Dot() {
    return ui.Dot();
}
plat::Texture& SeaClient::Round() {
    return ui.Round();
}

// ---- the screens ---------------------------------------------------------------------------------

ScreenContext SeaClient::Screens() {
    return {recv, own, dock, steer, combat.wrecks, out, ui, *this};
}

void SeaClient::DrawLand(const gui::Rect& box, float minSize) {
    DrawIslands(box, minSize);
}

void SeaClient::SetCourse(float x, float y, const std::string& port) {
    SetWaypoint(x, y, port);
}

void SeaClient::CancelCourse() {
    steer.autoOn = false;
    Say("Курс отменён");
}

Choices SeaClient::Chosen() const {
    return {.view = win.view, .volume = sound.volume, .minimap = win.showMinimap};
}

void SeaClient::ChooseView(int view) {
    win.view = view;
    win.zoom = 1;
    win.pitchFromView = true;
    ApplyView();
}

void SeaClient::ChooseVolume(float volume) {
    sound.volume = volume;
}

void SeaClient::ChooseMinimap(bool shown) {
    win.showMinimap = shown;
}

void SeaClient::RingBell() {
    PlayAt(SeaSound::Bell(), own.myX, own.myY, 0.6f);
}

void SeaClient::SignOut() {
    LogOut();
}

void SeaClient::SetPaintDraft(const std::string& livery) {
    own.paintDraft = Paint::Clean(livery);
    DressMyShip();
}

void SeaClient::RestartTutorial() {
    tutorial.Restart();
}

// The deck's entry points: each makes the context of this pass.
const DeckRow* SeaClient::ScreenOf(int key) {
    return Deck::RowOf(key);
}

bool SeaClient::IsOpen(plat::Key key) const {
    return deck.IsOpen(key);
}

void SeaClient::Toggle(int key) {
    ScreenContext c = Screens();
    deck.Toggle(key, c);
}

bool SeaClient::BigWindow() const {
    return deck.BigWindow();
}

void SeaClient::DrawDeck(DeckLayer layer) {
    ScreenContext c = Screens();
    deck.Draw(layer, c);
}

namespace {
void DrawRow(SeaClient& client, plat::Key key) {
    ScreenContext c = client.Screens();
    client.deck.DrawRow(key, c);
}
}  // namespace

void SeaClient::DrawCaptainBook() {
    DrawRow(*this, plat::Key::C);
}
void SeaClient::DrawBrotherhood() {
    DrawRow(*this, plat::Key::B);
}
void SeaClient::DrawPeople() {
    DrawRow(*this, plat::Key::P);
}
void SeaClient::DrawDiplomacy() {
    DrawRow(*this, plat::Key::L);
}
void SeaClient::DrawSieges() {
    DrawRow(*this, plat::Key::O);
}
void SeaClient::DrawDaily() {
    DrawRow(*this, plat::Key::N);
}
void SeaClient::DrawWorldMap() {
    DrawRow(*this, plat::Key::K);
}
void SeaClient::DrawSettings() {
    DrawRow(*this, plat::Key::F1);
}

const std::array<TopButton, 8>& SeaClient::TopButtons = Deck::Bar;
