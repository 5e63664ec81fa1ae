// The login window with its register and password-reset panels, drawn while not playing.
#include "client/sea_client.h"
#include "client/text.h"
#include "platform/utf8.h"

namespace gui = plat::gui;

namespace {
constexpr float kCaption = 80;

// One form row: a caption of fixed width, then a one-line field taking the rest.
void FieldRow(const char* caption, std::string& value, int maxLength, const char* focus,
              bool masked = false) {
    gui::BeginHorizontal();
    gui::Label(caption, {.width = kCaption});
    gui::TextField(value, maxLength, {}, focus, masked);
    gui::EndHorizontal();
}

gui::Opt WarnLine() {
    return {.color = SeaClient::Warn, .wrap = true};
}

// The primary button fills the row beside the 170-wide secondary one.
float PrimaryWidth(const gui::Rect& area) {
    // The 8 beyond the secondary button's 170 is the gap between the two: an area 384 wide gives
    // 384 - 178 = 206.
    return area.w - 178;
}
}  // namespace

// The content area is the window inset by 18 at the sides and 14 at the top and bottom. DrawReset
// needs only its width and passes no window.
gui::Rect SeaClient::LoginArea(gui::Rect* window) const {
    float w = 420, h = 330;
    const gui::Rect r = Window(w, h);
    if (window) *window = r;
    return {r.x + 18, r.y + 14, r.w - 36, r.h - 28};
}

// Lengths are counted in characters, not bytes, so a Cyrillic letter counts once. The login is
// trimmed first, so " ab " counts as 2 and fails; spaces in a password count, since it is sent as
// typed.
bool SeaClient::FormValid() const {
    const auto& a = account;
    if (plat::utf8::Chars(text::Trim(a.formLogin)) < 3 || plat::utf8::Chars(a.formPass) < 6) return false;
    if (a.screen == Screen_::Register)
        return plat::utf8::Chars(text::Trim(a.formNick)) >= 3 && a.formMail.find('@') != std::string::npos;
    return true;
}

// While ResetRequest or ResetConfirm waits for its reply, resetBusy holds this false, which keeps
// the button from starting a second request.
bool SeaClient::ResetValid() const {
    const auto& a = account;
    if (a.resetBusy) return false;
    if (a.resetStep == 1) return plat::utf8::Chars(text::Trim(a.resetWho)) >= 3;
    return plat::utf8::Chars(text::Trim(a.resetCode)) >= 4 && plat::utf8::Chars(a.resetNewPass) >= 6;
}

void SeaClient::DrawLogin() {
    gui::Rect r;
    const gui::Rect area = LoginArea(&r);
    Panel(r);
    Text({area.x, area.y, area.w, 24}, "Пираты", Gold, 20, gui::Anchor::UpperLeft);
    Text({area.x, area.y + 22, area.w, 22}, "Кордавея", Gold, 16, gui::Anchor::UpperLeft);

    gui::BeginArea(area);
    // Skips the two title lines, drawn above at fixed places: the lower one ends at 22 + 22 = 44,
    // so the form starts 4 below it.
    gui::Space(48);
    auto& a = account;
    // A keyboard player types at once and walks the fields with Tab; a touch screen would raise
    // its keyboard unasked, so it waits for a tap. Back from a failed sign-in, the password.
    if (a.focusedForm != a.screen) {
        // Noted even when nothing takes the focus, so this runs once per change of screen. The
        // initial Connecting differs from Login, so the first draw counts as a change.
        a.focusedForm = a.screen;
        const bool form = a.screen == Screen_::Login || a.screen == Screen_::Register;
        if (form && !Touch()) gui::FocusControl(text::Trim(a.formLogin).empty() ? "login" : "password");
    }
    if (a.screen == Screen_::Reset) {
        DrawReset();
        gui::EndArea();
        return;
    }
    if (a.screen == Screen_::Connecting) {
        gui::Label("Спрашиваем сервер…");
        gui::EndArea();
        return;
    }

    // Read once: the buttons below may change the screen mid-frame, and the rest of this frame
    // still draws the form it began.
    const bool reg = a.screen == Screen_::Register;
    FieldRow("Сервер", config.host, 64, "host");
    FieldRow("Логин", a.formLogin, 20, "login");
    FieldRow("Пароль", a.formPass, 64, "password", true);
    if (reg) {
        FieldRow("Имя", a.formNick, 16, "nick");
        FieldRow("Почта", a.formMail, 64, "mail");
        gui::Label("Логин — латиница и цифры, от 3 знаков. Пароль от 6.", {.color = Dim, .wrap = true});
        a.remember = gui::Toggle(a.remember, "Помнить меня на этом устройстве");
    } else {
        a.remember = gui::Toggle(a.remember, "Помнить меня на этом устройстве");
        if (gui::Button("Забыли пароль?", {.width = 150})) {
            a.screen = Screen_::Reset;
            a.resetStep = 1;
            a.resetWho = a.formLogin;
            a.authError.clear();
        }
    }

    gui::Space(8);
    if (!a.authError.empty()) gui::Label(a.authError, WarnLine());
    gui::FlexibleSpace();

    const bool valid = FormValid();
    gui::BeginHorizontal();
    gui::SetEnabled(valid);
    const bool primary =
        gui::Button(reg ? "Создать капитана" : "Войти", {.width = PrimaryWidth(area), .height = 30});
    // Restored at once, or the button that switches forms would be disabled along with an invalid
    // form.
    gui::SetEnabled(true);
    gui::FlexibleSpace();
    if (gui::Button(reg ? "У меня есть аккаунт" : "Создать капитана", {.width = 170, .height = 30})) {
        a.screen = reg ? Screen_::Login : Screen_::Register;
        a.authError.clear();
    }
    gui::EndHorizontal();
    gui::EndArea();

    // The Enter key bypasses the disabled button, so validity is tested again here. The
    // forgotten-password button may also have just moved the screen to Reset.
    if (!valid || a.screen == Screen_::Reset || a.screen == Screen_::Connecting) return;
    bool byKey = false;
    for (plat::Key k : {plat::Key::Return, plat::Key::KeypadEnter}) {
        if (!byKey && gui::KeyPressed(k)) {
            gui::UseKey(k);
            byKey = true;
        }
    }
    // Enter switches to Connecting, so from the next frame this form is not drawn and cannot
    // submit twice.
    if (primary || byKey) Enter(a.screen == Screen_::Register);
}

// Runs inside the area DrawLogin has opened and will close. ResetRequest moves resetStep to 2 on
// success; ResetConfirm sets it back to 1 and returns to Login.
void SeaClient::DrawReset() {
    auto& a = account;
    gui::Label(a.resetStep == 1 ? "Сброс пароля" : "Новый пароль");
    gui::Space(4);
    if (a.resetStep == 1) {
        FieldRow("Кто вы", a.resetWho, 64, "reset-who");
        gui::Label("Логин, почта или имя капитана.", {.color = Dim});
    } else {
        FieldRow("Код", a.resetCode, 16, "reset-code");
        FieldRow("Пароль", a.resetNewPass, 64, "reset-password", true);
    }
    if (!a.resetNote.empty()) gui::Label(a.resetNote, {.wrap = true});
    if (!a.authError.empty()) gui::Label(a.authError, WarnLine());
    gui::FlexibleSpace();

    gui::BeginHorizontal();
    gui::SetEnabled(ResetValid());
    if (gui::Button(a.resetStep == 1 ? "Запросить код" : "Сменить пароль",
                    {.width = PrimaryWidth(LoginArea()), .height = 30})) {
        plat::Routines::Start(a.resetStep == 1 ? ResetRequest() : ResetConfirm());
    }
    gui::SetEnabled(true);
    gui::FlexibleSpace();
    if (gui::Button("Назад ко входу", {.width = 170, .height = 30})) {
        a.screen = Screen_::Login;
        a.resetNote.clear();
        a.authError.clear();
    }
    gui::EndHorizontal();
}
