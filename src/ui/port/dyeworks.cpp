// The dyeworks tab (tab 12): the part colours, the sail pattern, the price and the paint command.
#include "ui/port/dyeworks.h"

#include <cmath>
#include <vector>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/received_state.h"
#include "ships/paint.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kChosen{1, 1, 1, 1};
constexpr gui::Color kOther{0.72f, 0.7f, 0.66f, 1};

}  // namespace

std::unique_ptr<PortTab> PaintTab() {
    return std::make_unique<DyeworksScreen>();
}

// A livery is not edited in place: it is unpacked into one colour code per part, one code is
// replaced, and the whole is packed again with its old pattern. With part 1 and colour 4, codes
// that begin 3, 0, 5 become 3, 4, 5.
std::string DyeworksScreen::SetPart(std::string_view livery, int part, int color) {
    std::vector<int> parts(Paint::Parts);
    for (int i = 0; i < Paint::Parts; ++i) parts[static_cast<size_t>(i)] = Paint::At(livery, i);
    // A part outside the range changes no colour. The colour itself is not checked here; Draw
    // passes 0 to Paint::Colors.
    if (part >= 0 && part < Paint::Parts) parts[static_cast<size_t>(part)] = color;
    return Paint::Pack(parts, Paint::PatternOf(livery));
}

std::string DyeworksScreen::SetPattern(std::string_view livery, int pattern) {
    std::vector<int> parts(Paint::Parts);
    for (int i = 0; i < Paint::Parts; ++i) parts[static_cast<size_t>(i)] = Paint::At(livery, i);
    // The counterpart of SetPart: the colours are carried over and the pattern is replaced.
    return Paint::Pack(parts, pattern);
}

int DyeworksScreen::ShipClass(const ScreenContext& c) {
    // Until the captain's record arrives, prices are worked out for class 0.
    return c.recv.captain ? c.recv.captain->shipClass : 0;
}

// Draws one cell and returns true when it is pressed; changing the draft is left to Draw. Colour
// 0, the bare wood, keeps the default button style.
bool DyeworksScreen::PaintCell(const std::string& draft, int part, int color, float width) {
    gui::ButtonStyle style;
    if (color >= 1 && color <= Paint::Colors) {
        // Colour codes start at 1 and the table at 0, so colour 1 is entry 0.
        const glm::vec3 rgb = Paint::ColorRgb[static_cast<size_t>(color - 1)];
        style.fill = gui::Color{rgb.r, rgb.g, rgb.b, 1};
        // The mark stays readable on the pale dyes.
        const float light = 0.3f * rgb.r + 0.59f * rgb.g + 0.11f * rgb.b;
        // Green weighs most in the brightness: a yellow of 1, 0.9, 0.3 gives about 0.86 and a dark
        // mark, a red of 0.7, 0.1, 0.1 gives 0.28 and a white one.
        style.textColor = light > 0.6f ? gui::Color{0.05f, 0.05f, 0.05f, 1} : gui::Color{1, 1, 1, 1};
    }
    const bool chosen = Paint::At(draft, part) == color;
    // The chosen mark comes first, so bare wood that is already chosen shows the mark and not the
    // word for removing paint.
    const std::string_view caption = chosen ? "[ ]" : color == 0 ? "снять" : " ";
    return gui::Button(caption, {.width = width, .style = &style});
}

void DyeworksScreen::Draw(ScreenContext& c) {
    const int cls = ShipClass(c);
    // Two liveries are compared throughout: the one worn and the draft. Cells and patterns change
    // the draft through the host, and the paint command goes out when the pay button is pressed.
    const std::string& mine = c.own.myPaint;
    const std::string& draft = c.own.paintDraft;
    // A width of zero or less counts as unset and takes the wide layout.
    const bool wide = rowW <= 0 || rowW >= PartRowNeeds;
    char buf[256];

    port::Para("Ливрея капитана — её видят все, кто видит ваш корабль.");
    port::Para("Цвета держатся на всех ваших кораблях: покрасились однажды — и на воде вас узнают.",
               ScreenUi::Dim);
    gui::Space(6);

    // The header over the columns of cells.
    gui::BeginHorizontal();
    // Wide, this skips the 96 of the part's name and a gap of 4; narrow, it is the same 12 that
    // indents the cells under the name. The widths 58 and 26 below also repeat those of the cells,
    // which keeps the columns in line.
    gui::Space(wide ? 96 + 4 : 12);
    gui::Button("дерево", {.width = 58});  // inert: it names the column of the unpainted wood
    static constexpr std::string_view kNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (std::string_view n : kNumbers) gui::Label(n, {.width = 26, .anchor = plat::Anchor::MiddleCenter});
    gui::FlexibleSpace();
    if (wide) gui::Label("цена", {.width = 60});
    gui::EndHorizontal();

    for (int part = 0; part < Paint::Parts; ++part) {
        // A part has a price once its draft colour differs from the worn one. The text may lie in
        // buf, so it has to be drawn before the hint below is formatted into the same buffer.
        const std::string_view price = Paint::At(draft, part) == Paint::At(mine, part)
                                           ? std::string_view("—")
                                           : port::Format(buf, "{}", Paint::PartCost(cls, part));
        gui::BeginHorizontal();
        gui::Label(Paint::PartNames[static_cast<size_t>(part)], {.width = 96});
        if (!wide) {
            // Narrow: the name and the price on one line, the cells under them.
            gui::FlexibleSpace();
            gui::Label(price, {.width = 60});
            gui::EndHorizontal();
            gui::BeginHorizontal();
            gui::Space(12);
        }
        for (int color = 0; color <= Paint::Colors; ++color)
            if (PaintCell(draft, part, color, color == 0 ? 58 : 26))
                c.host.SetPaintDraft(SetPart(draft, part, color));
        if (wide) {
            gui::FlexibleSpace();
            gui::Label(price, {.width = 60});
        }
        gui::EndHorizontal();
        gui::Label(port::Format(buf, "      {}", Paint::PartHints[static_cast<size_t>(part)]),
                   {.color = ScreenUi::Dim});
    }

    gui::Space(8);
    {
        port::FlowRow row(rowW, 96 + 4);
        row.Label("Рисунок", {.width = 96});
        const int pattern = Paint::PatternOf(draft);
        // Runs to Paint::Patterns inclusive, so pattern 0 has a button too and PatternNames needs
        // one entry more than that count.
        for (int i = 0; i <= Paint::Patterns; ++i) {
            gui::ButtonStyle style;
            style.textColor = i == pattern ? kChosen : kOther;
            if (row.Button(Paint::PatternNames[static_cast<size_t>(i)], {.width = 92, .style = &style}))
                c.host.SetPaintDraft(SetPattern(draft, i));
        }
    }
    gui::Label("      наносится на паруса поверх их цвета", {.color = ScreenUi::Dim});

    gui::Space(10);
    const int due = Paint::Cost(cls, mine, draft);
    if (due <= 0) {
        gui::Label("Ничего не изменилось", {.color = ScreenUi::Dim});
    } else {
        port::FlowRow row(rowW);
        const std::string_view text = port::Format(buf, "К оплате: {}   (при себе {})", due, c.own.myGold);
        // Rounded up, so that a text 183.2 wide gets 184 and is not short by a fraction.
        row.Label(text, {.width = std::ceil(gui::CalcSize(text).x), .color = ScreenUi::Gold});
        // Room for both buttons and the gap between them; the 120 and 110 must match the widths
        // given below.
        row.Right(120 + port::FlowRow::Spacing + 110);
        // Gold equal to the sum due is enough. The draft goes through Paint::Clean before it is
        // sent.
        if (port::Button("Покрасить", {.width = 120}, c.own.myGold >= due))
            c.out.Text(C2S_Paint, Paint::Clean(draft), PaintLimit, "покраска");
        if (port::Button("Сбросить", {.width = 110})) c.host.SetPaintDraft(mine);
    }
    port::Para(port::Format(buf, "Бочонок краски кроет {:.0f} кв. м; работа артели — вчетверо от её цены.",
                            Paint::Coverage),
               ScreenUi::Dim);
}
