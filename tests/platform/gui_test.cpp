// The GUI layer in real ImGui frames: layout placement, text fields, clicks, keys, measurement and
// the software rasteriser.
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/gui_fonts.h"
#include "platform/texture.h"
#include "support/gui_frames.h"

namespace gui = plat::gui;

namespace {

// Does any glyph quad in the draw data use the glyph of c (any atlas font)?
bool DrawsGlyph(ImWchar c) {
    const ImDrawData* data = ImGui::GetDrawData();
    std::vector<ImVec2> uvs;
    for (ImFont* f : ImGui::GetIO().Fonts->Fonts) {
        if (const ImFontGlyph* g = f->FindGlyphNoFallback(c); g && g->Visible) uvs.emplace_back(g->U0, g->V0);
    }
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            for (const ImVec2& uv : uvs) {
                if (v.uv.x == uv.x && v.uv.y == uv.y) return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---- automatic layout ------------------------------------------------------------------------------

TEST_F(GuiFrames, FlexibleSpaceInRowPushesButtonToTheRight) {
    bool pressed = false;
    auto ui = [&] {
        gui::BeginArea({10, 10, 300, 200});
        gui::BeginHorizontal();
        gui::Label("Настройки");
        gui::FlexibleSpace();
        pressed = gui::Button("Закрыть", {.width = 60});
        gui::EndHorizontal();
        gui::EndArea();
    };
    Frames(2, ui);
    // The button spans x 250..310 once the row knows its measurements.
    EXPECT_EQ(Click(305, 20, ui, pressed), 1);
    EXPECT_EQ(Click(255, 20, ui, pressed), 1);
    EXPECT_EQ(Click(245, 20, ui, pressed), 0);
    EXPECT_EQ(Click(315, 20, ui, pressed), 0);
}

// A layout rectangle takes its room as a widget of that size would, with the layout's gap after the
// item before it, and the next item follows it alike.
TEST_F(GuiFrames, LayoutRectTakesItsRoomInTheLayout) {
    gui::Rect bar, wide;
    std::optional<gui::DrawnText> after;
    Frames(2, [&] {
        gui::BeginArea({10, 20, 300, 200});
        gui::Label("Уровень", {.height = 18});
        bar = gui::LayoutRect(200, 10);
        gui::BeginHorizontal();
        gui::Label("слева", {.width = 50, .height = 30});
        wide = gui::LayoutRect(80, 12);
        gui::EndHorizontal();
        gui::Label("Ниже");
        gui::EndArea();
    });
    EXPECT_FLOAT_EQ(bar.x, 10);
    EXPECT_FLOAT_EQ(bar.y, 20 + 18 + 4);
    EXPECT_FLOAT_EQ(bar.w, 200);
    EXPECT_FLOAT_EQ(bar.h, 10);
    EXPECT_FLOAT_EQ(wide.x, 10 + 50 + 4);
    EXPECT_FLOAT_EQ(wide.w, 80);
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == "Ниже") after = gui::DrawnTextAt(i);
    ASSERT_TRUE(after);
    EXPECT_FLOAT_EQ(after->pixels.y, 20 + 18 + 4 + 10 + 4 + 30 + 4)
        << "the row under the bar, then the label";
}

// The wrapped size is the height a wrapping label of that width takes.
TEST_F(GuiFrames, WrappedSizeIsTheHeightOfAWrappingLabel) {
    const std::string text = "Где карта? Без неё мы не найдём остров и вернёмся ни с чем, а команда ропщет";
    float one = 0, wrapped = 0;
    std::optional<gui::DrawnText> drawn;
    Frames(2, [&] {
        one = gui::CalcWrappedSize(text, 10000).y;
        wrapped = gui::CalcWrappedSize(text, 150).y;
        gui::BeginArea({0, 0, 400, 400});
        gui::Label(text, {.width = 150, .wrap = true});
        gui::EndArea();
    });
    EXPECT_FLOAT_EQ(one, gui::CalcSize(text).y);
    EXPECT_GT(wrapped, 2.5f * one) << "several lines at 150 units";
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i)
        if (gui::DrawnTextAt(i).text == text) drawn = gui::DrawnTextAt(i);
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->pixels.h, std::ceil(wrapped), 0.5f);
}

TEST_F(GuiFrames, VerticalFlexibleSpacePutsLastRowAtTheBottom) {
    bool bottom = false, top = false;
    auto ui = [&] {
        gui::BeginArea({0, 0, 200, 300});
        top = gui::Button("Наверху");
        gui::Space(8);
        gui::Label("Строка с переносом, которая не влезает в одну строку", {.wrap = true});
        gui::FlexibleSpace();
        gui::BeginHorizontal();
        bottom = gui::Button("Войти", {.width = 100, .height = 30});
        gui::EndHorizontal();
        gui::EndArea();
    };
    Frames(2, ui);
    EXPECT_EQ(Click(50, 285, ui, bottom), 1);  // the row spans y 270..300
    EXPECT_EQ(Click(50, 265, ui, bottom), 0);
    EXPECT_EQ(Click(10, 8, ui, top), 1);
}

TEST_F(GuiFrames, LayoutIsStableOnceSettled) {
    // The same UI laid out twice more must keep its widgets where they were.
    std::string a;
    bool pressed = false;
    auto ui = [&] {
        gui::BeginArea({20, 20, 400, 300});
        gui::BeginHorizontal();
        gui::Label("Логин", {.width = 80});
        gui::TextField(a, 20, {}, "login");
        gui::EndHorizontal();
        gui::FlexibleSpace();
        gui::BeginHorizontal();
        gui::FlexibleSpace();
        pressed = gui::Button("ОК", {.width = 50});
        gui::FlexibleSpace();
        gui::EndHorizontal();
        gui::EndArea();
    };
    Frames(3, ui);
    // Centred between two flexible spaces: 20 + (400 − 50) / 2 = 195 .. 245, near the bottom.
    EXPECT_EQ(Click(197, 310, ui, pressed), 1);
    EXPECT_EQ(Click(243, 310, ui, pressed), 1);
    EXPECT_EQ(Click(190, 310, ui, pressed), 0);
    EXPECT_EQ(Click(250, 310, ui, pressed), 0);
}

TEST_F(GuiFrames, TextFieldStretchesToTheFreeWidthOfItsRow) {
    std::string login;
    auto ui = [&] {
        gui::BeginArea({0, 0, 400, 100});
        gui::BeginHorizontal();
        gui::Label("Логин", {.width = 80});
        gui::TextField(login, 20, {}, "login");
        gui::EndHorizontal();
        gui::EndArea();
    };
    Frames(2, ui);
    EXPECT_EQ(gui::FocusedControl(), "");
    bool never = false;
    Click(395, 10, ui, never);  // near the right edge of the area
    EXPECT_EQ(gui::FocusedControl(), "login");
    Click(600, 300, ui, never);  // empty screen takes the focus away
    EXPECT_EQ(gui::FocusedControl(), "");
    Click(70, 10, ui, never);  // the caption is not the field
    EXPECT_EQ(gui::FocusedControl(), "");
}

// ---- text fields -------------------------------------------------------------------------------------

TEST_F(GuiFrames, TextFieldLimitCountsCharactersNotBytes) {
    const struct {
        const char* start;
        int max;
        const char* typed;
        const char* result;
    } cases[] = {
        {"", 6, "Приветствие", "Привет"}, {"Ёж", 3, "ики", "Ёжи"},
        {"abc", 3, "d", "abc"},           {"", 20, "Капитан Смоллетт", "Капитан Смоллетт"},
        {"", 4, "a€ßжz", "a€ßж"},
    };
    for (const auto& k : cases) {
        std::string text = k.start;
        auto ui = [&] { gui::TextField({10, 10, 200, 22}, text, k.max, "name"); };
        gui::FocusControl("name");
        Frames(3, ui);
        ASSERT_EQ(gui::FocusedControl(), "name") << k.typed;
        ImGui::GetIO().AddInputCharactersUTF8(k.typed);
        Frames(2, ui);
        EXPECT_EQ(text, k.result) << k.typed;
        gui::FocusControl(nullptr);
        Frames(1, ui);
        EXPECT_EQ(gui::FocusedControl(), "");
    }
}

TEST_F(GuiFrames, MaskedFieldDrawsNoClearCharacters) {
    for (bool masked : {true, false}) {
        std::string secret = "сектор";
        Frames(2, [&] { gui::TextField({10, 10, 200, 22}, secret, 64, "password", masked); });
        for (ImWchar c :
             {ImWchar(0x0441), ImWchar(0x0435), ImWchar(0x043A), ImWchar(0x0442), ImWchar(0x043E)}) {
            EXPECT_EQ(DrawsGlyph(c), !masked) << "masked " << masked << " U+" << std::hex << c;
        }
        EXPECT_EQ(DrawsGlyph('*'), masked);
    }
}

// Tab walks the fields in drawing order and wraps round, Shift+Tab walks back, and the field uses
// the key up; without a field in focus the key is left to the game.
TEST_F(GuiFrames, TabMovesTheKeyboardToTheNextFieldAndShiftTabBack) {
    std::string a, b, c;
    bool tabLeft = false;
    auto ui = [&] {
        gui::TextField({10, 10, 200, 22}, a, 20, "a");
        gui::TextField({10, 40, 200, 22}, b, 20, "b");
        gui::TextField({10, 70, 200, 22}, c, 20, "c");
        tabLeft = gui::KeyPressed(plat::Key::Tab);
    };
    auto& in = plat::Input::State();
    auto tab = [&](bool shift) {
        in.held[static_cast<size_t>(plat::Key::LeftShift)] = shift;
        in.down[static_cast<size_t>(plat::Key::Tab)] = true;
        Frame(ui);
        EXPECT_FALSE(tabLeft) << "the field used the key";
        in.NewFrame();
        in.held[static_cast<size_t>(plat::Key::LeftShift)] = false;
        Frames(2, ui);
        return gui::FocusedControl();
    };
    gui::FocusControl("a");
    Frames(3, ui);
    ASSERT_EQ(gui::FocusedControl(), "a");
    EXPECT_EQ(tab(false), "b");
    EXPECT_EQ(tab(false), "c");
    EXPECT_EQ(tab(false), "a");  // round from the last
    EXPECT_EQ(tab(true), "c");   // back from the first
    EXPECT_EQ(tab(true), "b");
    ImGui::GetIO().AddInputCharactersUTF8("xy");
    Frames(2, ui);
    EXPECT_EQ(b, "xy");
    EXPECT_EQ(a + c, "");
    // Without a field in focus, Tab is left to the game.
    gui::FocusControl(nullptr);
    Frames(1, ui);
    in.down[static_cast<size_t>(plat::Key::Tab)] = true;
    Frame(ui);
    EXPECT_TRUE(tabLeft);
    in.NewFrame();
}

// ---- pointer -------------------------------------------------------------------------------------------

TEST_F(GuiFrames, ButtonReportsOneClickPerPressAndRelease) {
    bool pressed = false;
    int count = 0;
    auto ui = [&] {
        pressed = gui::Button({100, 100, 120, 30}, "Залп");
        count += pressed;
    };
    Frames(1, ui);
    Mouse(150, 110, false);
    Frames(2, ui);
    Mouse(150, 110, true);
    Frames(3, ui);  // held: no press yet
    EXPECT_EQ(count, 0);
    Mouse(150, 110, false);
    Frames(3, ui);
    EXPECT_EQ(count, 1);
    // Pressed on the button but released elsewhere: no click.
    Mouse(150, 110, true);
    Frames(1, ui);
    Mouse(400, 400, true);
    Frames(1, ui);
    Mouse(400, 400, false);
    Frames(2, ui);
    EXPECT_EQ(count, 1);
}

TEST_F(GuiFrames, DisabledButtonIsInert) {
    bool pressed = false;
    auto ui = [&] {
        gui::SetEnabled(false);
        pressed = gui::Button({100, 100, 120, 30}, "Войти");
        EXPECT_FALSE(gui::Enabled());
        gui::SetEnabled(true);
    };
    Frames(1, ui);
    EXPECT_EQ(Click(150, 110, ui, pressed), 0);
    // Enabled again, the same button answers.
    auto live = [&] { pressed = gui::Button({100, 100, 120, 30}, "Войти"); };
    EXPECT_EQ(Click(150, 110, live, pressed), 1);
}

TEST_F(GuiFrames, EqualLabelsAreDifferentButtons) {
    bool left = false, right = false;
    auto ui = [&] {
        left = gui::Button({10, 10, 50, 20}, "+1");
        right = gui::Button({100, 10, 50, 20}, "+1");
    };
    Frames(1, ui);
    int l = 0, r = 0;
    for (bool down : {false, true, false}) {
        Mouse(120, 20, down);
        Frame(ui);
        l += left;
        r += right;
    }
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 1);
}

TEST_F(GuiFrames, PanelDrawnLaterCoversButtonAndEmptyScreenIsNotGui) {
    bool pressed = false;
    auto ui = [&] {
        pressed = gui::Button({100, 100, 120, 30}, "Под окном");
        gui::Box({90, 90, 300, 200});
        gui::Button({110, 250, 100, 30}, "В окне");
    };
    Frames(1, ui);
    EXPECT_EQ(Click(150, 110, ui, pressed), 0);
    Mouse(150, 110, false);
    Frames(1, ui);
    EXPECT_TRUE(gui::PointerOverGui());
    Mouse(600, 500, false);
    Frames(1, ui);
    EXPECT_FALSE(gui::PointerOverGui());
    EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse);
    // A drag that starts on empty screen stays the world's.
    Mouse(600, 500, true);
    Frames(2, ui);
    Mouse(150, 110, true);
    Frames(1, ui);
    EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse);
    Mouse(150, 110, false);
    Frames(1, ui);
}

TEST_F(GuiFrames, RepeatButtonIsTrueWhileHeldOverIt) {
    bool held = false;
    auto ui = [&] { held = gui::RepeatButton({10, 10, 60, 60}, "◀"); };
    Mouse(40, 40, false);
    Frames(2, ui);
    EXPECT_FALSE(held);
    Mouse(40, 40, true);
    int frames = 0;
    for (int i = 0; i < 4; ++i) {
        Frame(ui);
        frames += held;
    }
    EXPECT_EQ(frames, 4);
    Mouse(200, 200, true);  // slid off: no longer
    Frame(ui);
    EXPECT_FALSE(held);
    Mouse(200, 200, false);
    Frame(ui);
    EXPECT_FALSE(held);
}

TEST_F(GuiFrames, ToggleFlipsAndSliderFollowsTheDrag) {
    bool on = false;
    float volume = 0.7f;
    bool dummy = false;
    auto ui = [&] {
        on = gui::Toggle({10, 10, 200, 20}, on, "Показывать миникарту");
        volume = gui::HorizontalSlider({10, 60, 212, 18}, volume, 0, 1);
    };
    Frames(1, ui);
    Click(100, 20, ui, dummy);
    EXPECT_TRUE(on);
    Click(15, 20, ui, dummy);
    EXPECT_FALSE(on);
    // The thumb (12 wide) travels 200 pixels: x = 16 + 200 t.
    Mouse(116, 69, false);
    Frame(ui);
    Mouse(116, 69, true);
    Frames(2, ui);
    EXPECT_NEAR(volume, 0.5f, 0.01f);
    Mouse(500, 69, true);
    Frame(ui);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    Mouse(500, 69, false);
    Frame(ui);
}

TEST_F(GuiFrames, ScrollViewScrollsWithWheelAndClipsItsContent) {
    glm::vec2 scroll{0, 0};
    bool first = false;
    auto ui = [&] {
        gui::BeginArea({0, 0, 300, 200});
        scroll = gui::BeginScrollView(scroll);
        for (int i = 0; i < 30; ++i) {
            const bool p = gui::Button("Строка " + std::to_string(i), {.width = 200, .height = 20});
            if (i == 0) first = p;
        }
        gui::EndScrollView();
        gui::EndArea();
    };
    Frames(2, ui);
    EXPECT_EQ(Click(50, 10, ui, first), 1);
    Mouse(50, 100, false);
    ImGui::GetIO().MouseWheel = -2;
    Frame(ui);
    EXPECT_FLOAT_EQ(scroll.y, 80);
    Frames(1, ui);
    // Row 0 is now above the view: a click at its old place hits another row.
    EXPECT_EQ(Click(50, 10, ui, first), 0);
    ImGui::GetIO().MouseWheel = -1000;
    Frame(ui);
    EXPECT_FLOAT_EQ(scroll.y, 30 * 24 - 4 - 200);  // content height minus the view
}

// ---- keys ---------------------------------------------------------------------------------------------

TEST_F(GuiFrames, KeyPressedUntilUsed) {
    auto& in = plat::Input::State();
    in.down[static_cast<size_t>(plat::Key::Return)] = true;
    Frame([&] {
        EXPECT_TRUE(gui::KeyPressed(plat::Key::Return));
        gui::UseKey(plat::Key::Return);
        EXPECT_FALSE(gui::KeyPressed(plat::Key::Return));
        EXPECT_FALSE(gui::KeyPressed(plat::Key::KeypadEnter));
    });
    // A new pass forgets what was used; a key not pressed this frame is not reported.
    Frame([&] { EXPECT_TRUE(gui::KeyPressed(plat::Key::Return)); });
    in.NewFrame();
    Frame([&] { EXPECT_FALSE(gui::KeyPressed(plat::Key::Return)); });
}

// ---- measurement and fonts ------------------------------------------------------------------------------

TEST_F(GuiFrames, CalcSizeIsInUiUnitsAtAnyScale) {
    glm::vec2 at1{}, at2{};
    float line1 = 0, line2 = 0;
    Frame([&] {
        at1 = gui::CalcSize("Пришвартоваться: Тортуга", 14);
        line1 = gui::LineHeight(14);
    });
    ASSERT_GT(at1.x, 50);
    // Draw mostly at scale 2: the next frame's atlas is rasterised for it.
    auto ui2 = [&] {
        gui::SetScale(2);
        gui::Label({10, 10, 200, 20}, "Корпус");
        at2 = gui::CalcSize("Пришвартоваться: Тортуга", 14);
        line2 = gui::LineHeight(14);
        gui::SetScale(1);  // the meter's pixels, mid-pass
        EXPECT_NEAR(gui::CalcSize("Пришвартоваться: Тортуга", 14).x, at1.x, at1.x * 0.1f);
    };
    EXPECT_FALSE(Frame(ui2));
    EXPECT_TRUE(Frame(ui2));
    EXPECT_FLOAT_EQ(plat::gui::detail::AtlasScale(), 2);
    Frame(ui2);
    EXPECT_NEAR(at2.x, at1.x, at1.x * 0.06f);
    EXPECT_NEAR(line2, line1, line1 * 0.06f);
    // An em of 14 units: the line is taller than the em, as the font's own metrics say.
    EXPECT_GT(line1, 14);
    EXPECT_LT(line1, 24);
    // The atlas holds a font rasterised at 14 × 2 pixels.
    float drawSize = 0;
    ImFont* f = plat::gui::detail::FontForPixels(28, drawSize);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(drawSize, f->FontSize, 0.01f);
    EXPECT_FALSE(Frame(ui2));  // settled: no further rebuilds
}

// ---- software rasteriser -------------------------------------------------------------------------------

TEST_F(GuiFrames, RasterizeFillsBlendsAndClips) {
    const uint8_t white[4] = {255, 255, 255, 255};
    auto dot = plat::Texture::Create(1, 1, white, true);
    Frame([&] {
        gui::SetScale(2);
        gui::DrawTexture({10, 10, 20, 20}, *dot, {1, 0, 0, 1});     // pixels 20..60
        gui::DrawTexture({20, 20, 20, 20}, *dot, {0, 0, 1, 0.5f});  // pixels 40..80, half over red
        gui::Label({100, 100, 200, 30}, "Кордавея", {.size = 20, .color = {0, 1, 0, 1}});
    });
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(plat::gui::detail::Rasterize(ImGui::GetDrawData(), width, height, rgba));
    ASSERT_EQ(rgba.size(), size_t(width * height * 4));
    auto px = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(25, 25), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(59, 21), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(19, 25)[3], 0);
    EXPECT_EQ(px(60, 25)[3], 0);
    const auto mixed = px(50, 50);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_EQ(mixed[1], 0);
    EXPECT_NEAR(mixed[2], 127, 2);
    EXPECT_EQ(mixed[3], 255);
    // Over nothing: colour and alpha both scaled by the source alpha, as the GL blend state does.
    EXPECT_NEAR(px(70, 70)[2], 128, 1);
    EXPECT_NEAR(px(70, 70)[3], 128, 1);
    // The label's glyphs come from the font atlas, in green.
    int green = 0;
    for (int y = 200; y < 260; ++y) {
        for (int x = 200; x < 600; ++x) {
            const auto p = px(x, y);
            if (p[1] > 200 && p[0] < 30 && p[3] > 200) ++green;
        }
    }
    EXPECT_GT(green, 100);
    // Outside the label nothing was drawn.
    EXPECT_EQ(px(700, 500)[3], 0);
}

// What an input script aims at: the texts the last finished pass showed, with their rectangles.
TEST_F(GuiFrames, TheLastPassKeepsItsVisibleTextsAndWidgetRectangles) {
    namespace gui = plat::gui;
    std::string field = "typed", secret = "hidden-pass";
    bool flag = false;
    auto body = [&] {
        gui::SetScale(2);
        gui::Label({10, 10, 100, 20}, "Пираты");
        gui::Button({10, 40, 80, 20}, "Войти");
        gui::SetEnabled(false);
        gui::Button({10, 70, 80, 20}, "Войти");
        gui::SetEnabled(true);
        flag = gui::Toggle({10, 100, 120, 20}, flag, "Помнить меня");
        gui::TextField({10, 130, 120, 20}, field, 20);
        gui::TextField({10, 160, 120, 20}, secret, 20, nullptr, true);
        gui::Label({10, 900, 100, 20}, "за краем экрана");  // 1800 px down: off the 600 px screen
        gui::BeginArea({200, 10, 150, 100});
        gui::Button("Забыли пароль?");
        gui::EndArea();
        gui::Button({380, 290, 40, 20}, "Край");  // 760..840 × 580..620 px: only 40 × 20 px on screen
        gui::SetScale(1);
    };
    EXPECT_EQ(gui::DrawnTextCount(), 0u);
    Frame(body);
    const long passes = gui::FinishedPasses();
    Frame(body);
    EXPECT_EQ(gui::FinishedPasses(), passes + 1);

    std::vector<std::string> texts;
    for (size_t i = 0; i < gui::DrawnTextCount(); ++i) texts.emplace_back(gui::DrawnTextAt(i).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Пираты", "Войти", "Войти", "Помнить меня", "typed",
                                               "Забыли пароль?", "Край"}));
    EXPECT_FALSE(gui::DrawnTextAt(0).widget);
    EXPECT_TRUE(gui::DrawnTextAt(1).widget);
    EXPECT_FALSE(gui::DrawnTextAt(4).widget) << "a field's text is shown, not clicked by caption";

    const auto first = gui::FindWidget("Войти");
    const auto second = gui::FindWidget("Войти", 1);
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->pixels.x, 20);  // pixels: UI units × 2
    EXPECT_FLOAT_EQ(first->pixels.y, 80);
    EXPECT_FLOAT_EQ(first->pixels.w, 160);
    EXPECT_FLOAT_EQ(second->pixels.y, 140);
    EXPECT_TRUE(first->enabled);
    EXPECT_FALSE(second->enabled) << "drawn while the GUI was disabled";
    EXPECT_FALSE(gui::FindWidget("Войти", 2));
    EXPECT_FALSE(gui::FindWidget("Пираты")) << "a label is not a widget";
    EXPECT_FALSE(gui::FindWidget("Войт")) << "a caption matches whole";
    EXPECT_TRUE(gui::FindWidget("Забыли пароль?"));
    const auto edge = gui::FindWidget("Край");
    ASSERT_TRUE(edge);
    EXPECT_FLOAT_EQ(edge->pixels.w, 40) << "the visible part of a widget the screen cuts";
    EXPECT_FLOAT_EQ(edge->pixels.h, 20);
    EXPECT_TRUE(gui::TextDrawn("Пират"));
    EXPECT_FALSE(gui::TextDrawn("hidden")) << "a masked field's text is never recorded";
    EXPECT_FALSE(gui::TextDrawn("за краем"));
    EXPECT_FLOAT_EQ(gui::LastPassScale(), 2);

    // A pass that draws less replaces the record whole.
    Frame([] { plat::gui::Label({0, 0, 50, 20}, "Выходим в море…"); });
    EXPECT_EQ(gui::DrawnTextCount(), 1u);
    EXPECT_FALSE(gui::FindWidget("Войти"));
    EXPECT_FLOAT_EQ(gui::LastPassScale(), 1);
}
