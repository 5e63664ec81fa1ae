// The diplomacy window.
//
//   Draw ................ title row, the waiting line, the scroll view with the three lists and the legend
//   DrawStanceButtons ... a brotherhood's buttons by its stance and whether it has offered
#include "ui/social/diplomacy.h"

#include <span>

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

namespace {

// A stance's buttons: caption, width and the operation it sends.
struct StanceButton {
    const char* caption;
    float w;
    uint8_t op;
};

}  // namespace

// War is tested first, so a standing of 90 at war still reads as war. The bound is strict: 40 is
// peace, 41 an alliance. Draw repeats the same 40 for the line's colour, so the two must change
// together.
std::string_view DiplomacyScreen::Mark(bool war, int value) {
    if (war) return "⚔ война";
    return value > 40 ? "🍻 союз" : "⚖ мир";
}

void DiplomacyScreen::OnOpen(ScreenContext& c) {
    c.out.Diplomacy(DiploOp_State, 0);
}

void DiplomacyScreen::Draw(ScreenContext& c) {
    const float inner = social::BeginWindow(c, W, H);
    gui::BeginHorizontal();
    gui::Label("Дипломатия", {.width = social::TitleW(inner), .size = 15, .color = ScreenUi::Gold});
    const bool close = social::CloseButton("Закрыть (L)", inner, social::TitleW(inner));
    gui::EndHorizontal();
    // This branch leaves early, so it has to end the window and apply the close button itself, as
    // the bottom of the method does.
    if (!c.recv.diploState) {
        gui::Label("Состояние ещё не пришло", {.color = ScreenUi::Dim});
        social::EndWindow();
        if (close) open = false;
        return;
    }
    const DiplomacyMsg& d = *c.recv.diploState;
    const float rowW = inner - social::BarRoom;
    // The formatted line is a view into buf, so Fit is given a buffer of its own to work in while
    // it reads that text.
    char buf[512], fit[256];
    diploScroll = gui::BeginScrollView(diploScroll);
    gui::Label("Державы между собой:");
    if (d.nations)
        for (const NationRel& n : *d.nations) {
            const gui::Color tone = n.war ? ScreenUi::Warn : n.value > 40 ? ScreenUi::Good : gui::Color{};
            const std::string_view line =
                port::Format(buf, "    {} {} {}      {}", n.a, Mark(n.war, n.value), n.b, n.value);
            gui::Label(port::Fit(fit, line, rowW), {.width = rowW, .color = tone});
        }
    // With no opinions to show, the heading goes too, whereas an empty list of brotherhoods below
    // gets a line saying so.
    if (d.myNations && !d.myNations->empty()) {
        gui::Space(6);
        port::Para("Отношение держав к братству (складывается из дел его людей):");
        for (const MyNationRel& n : *d.myNations)
            gui::Label(port::Fit(fit, port::Format(buf, "    {}: {}", n.nation, n.value), rowW),
                       {.width = rowW});
    }
    gui::Space(8);
    gui::Label("Братства:");
    if (!d.brotherhoods || d.brotherhoods->empty()) {
        gui::Label("    других братств пока нет", {.color = ScreenUi::Dim});
    } else {
        for (const BhRel& b : *d.brotherhoods) {
            DrawStanceButtons(c, b, d.canAct, rowW);
            // Our own pending offer only adds this line; it has no part in choosing the buttons
            // above it.
            if (b.offerFromUs) gui::Label("    предложено, ждём ответа", {.color = ScreenUi::Dim});
        }
    }
    gui::Space(8);
    port::Para("⚔ война — корабли этой стороны цель;   ⚖ мир;   🍻 союз — друг по другу не стреляют");
    port::Para("Под флагом в порту воюющей державы не торгуют вовсе.");
    gui::EndScrollView();
    social::EndWindow();
    if (close) open = false;
}

// Stance 2 is an alliance, 1 is war, and any other value is treated as peace. An offer from the
// other side turns the offering button into the accepting one, except in an alliance, where offers
// are not looked at. The tables are static, so the span chosen from them stays valid through the
// loop that draws the buttons.
void DiplomacyScreen::DrawStanceButtons(ScreenContext& c, const BhRel& b, bool canAct, float rowW) {
    static constexpr StanceButton kAlliance[] = {{"Разорвать союз", 150, DiploOp_BreakAlly}};
    static constexpr StanceButton kWarOffered[] = {{"Принять мир", 150, DiploOp_AcceptPeace}};
    static constexpr StanceButton kWar[] = {{"Предложить мир", 150, DiploOp_OfferPeace}};
    // This table replaces the whole peace set: while their alliance offer stands, the row has
    // neither the offer nor the declaration of war.
    static constexpr StanceButton kPeaceOffered[] = {{"Принять союз", 150, DiploOp_AcceptAlly}};
    static constexpr StanceButton kPeace[] = {{"Союз", 80, DiploOp_OfferAlly},
                                              {"Война", 80, DiploOp_DeclareWar}};
    std::span<const StanceButton> buttons;
    if (b.stance == 2)
        buttons = kAlliance;
    else if (b.stance == 1)
        buttons = b.offerFromThem ? std::span<const StanceButton>(kWarOffered) : kWar;
    else
        buttons = b.offerFromThem ? std::span<const StanceButton>(kPeaceOffered) : kPeace;
    const gui::Color tone = b.stance == 2 ? ScreenUi::Good : b.stance == 1 ? ScreenUi::Warn : gui::Color{};
    const float h = port::LongList::RowH();
    char buf[256];
    port::FlowRow row(rowW);
    row.Fitted(port::Format(buf, "[{}] {}", b.tag, b.name), {.width = 210, .height = h, .color = tone});
    row.Fitted(b.stanceName, {.width = 110, .height = h, .color = tone});
    // The target goes in 16 bits: a brotherhood past them cannot be named.
    const bool sendable = canAct && port::Fits16(b.id);
    // The buttons are drawn even when nothing may be sent; sendable is handed to each one, and a
    // press sends that button's operation with this brotherhood's id.
    for (const StanceButton& s : buttons)
        if (row.Button(s.caption, {.width = s.w, .height = h}, sendable)) c.out.Diplomacy(s.op, b.id);
}
