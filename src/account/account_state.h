#pragma once
// Screens and account forms. Lives for the session (a sign-out restarts the scene).
#include <cstdint>
#include <string>

enum class Screen_ : int32_t { Login = 0, Register = 1, Reset = 2, Connecting = 3, Playing = 4 };

struct AccountState {
    Screen_ screen = Screen_::Login;
    std::string authError;
    std::string formLogin, formPass, formNick, formMail;  // formPass is never stored
    bool remember = true;
    int resetStep = 1;  // 1: ask for a code, 2: enter the code and a new password
    std::string resetWho, resetCode, resetNewPass, resetNote;
    bool resetBusy = false;
    // The form whose first empty field took the keyboard when it opened (keyboard devices only).
    Screen_ focusedForm = Screen_::Connecting;
};

// The account service's reply to sign-in and registration.
struct AuthMsg {
    bool ok = false;
    std::string error;
    std::string token;
    std::string nick;
};

// The reply to both password-reset steps.
struct ResetReply {
    bool ok = false;
    std::string via;  // "mail": the code travels by e-mail; otherwise the administrator hands it out
    std::string error;
};
