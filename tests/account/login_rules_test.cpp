/*
 * Pins the rules of the sign-in, registration and password-reset forms, and the escaping and
 * request building that carry typed text to the server. Each test sets fields on a SeaClient
 * directly and asks its validity or builder method for the answer, with no window drawn. The form
 * cases sit on either side of each limit, so moving a limit by one turns a row red.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/sea_client.h"

namespace {

// Whatever is typed, the body is valid JSON that reads back as exactly what was typed.
TEST(Esc, EscapesWhatJsonRequires) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {R"(\")", R"(\\\")"},  // the backslash first, then the quote
        {"line\nbreak", R"(line\nbreak)"},
        {"tab\there", R"(tab\there)"},
        {"\r\b\f", R"(\r\b\f)"},
        {"\x01\x1F", R"(\u0001\u001f)"},
        {"del\x7F", "del\x7F"},  // JSON leaves DEL alone
        {"кириллица", "кириллица"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeaClient::Esc(c.in), c.out) << c.in;
        // Esc returns the text without surrounding quotes, so they are added here. Parsing it back
        // checks the escapes independently of the expected column.
        const auto back = nlohmann::json::parse("\"" + SeaClient::Esc(c.in) + "\"");
        EXPECT_EQ(back.get<std::string>(), c.in);
    }
}

struct FormCase {
    Screen_ screen;
    const char *login, *pass, *nick, *mail;
    bool valid;
};

// The sign-in rows leave name and mail empty and still pass, so those two count only for
// registration. " Ко " has four characters untrimmed, so it fails only if the spaces are dropped
// first.
TEST(LoginForm, ValidityRules) {
    const FormCase cases[] = {
        {Screen_::Login, "abc", "123456", "", "", true},
        {Screen_::Login, "ab", "123456", "", "", false},      // login of two
        {Screen_::Login, "abc", "12345", "", "", false},      // password of five
        {Screen_::Login, "  abc  ", "123456", "", "", true},  // spaces around count out
        {Screen_::Login, "  ab  ", "123456", "", "", false},
        {Screen_::Login, "юнга", "пароль", "", "", true},  // characters, not bytes
        {Screen_::Login, "юн", "пароль", "", "", false},   // 4 bytes, 2 characters
        {Screen_::Register, "abc", "123456", "Кот", "a@b", true},
        {Screen_::Register, "abc", "123456", " Ко ", "a@b", false},  // name trimmed to 2
        {Screen_::Register, "abc", "123456", "Кот", "ab", false},    // no "@"
    };
    for (const auto& c : cases) {
        // A fresh client for each row keeps one case's fields from leaking into the next.
        SeaClient client;
        client.account.screen = c.screen;
        client.account.formLogin = c.login;
        client.account.formPass = c.pass;
        client.account.formNick = c.nick;
        client.account.formMail = c.mail;
        EXPECT_EQ(client.FormValid(), c.valid) << c.login << " / " << c.pass << " / " << c.nick;
    }
}

// One client is carried through, and each step changes only what the next check is about, so a
// flipped answer points to that field.
TEST(ResetForm, ValidityRules) {
    SeaClient client;
    auto& a = client.account;
    a.resetStep = 1;
    a.resetWho = " ab ";
    EXPECT_FALSE(client.ResetValid());
    a.resetWho = "abc";
    EXPECT_TRUE(client.ResetValid());
    a.resetBusy = true;
    EXPECT_FALSE(client.ResetValid());  // a request is running
    a.resetBusy = false;
    a.resetStep = 2;
    // Five characters with the spaces but three without: the code needs four after trimming.
    a.resetCode = " 123 ";
    a.resetNewPass = "123456";
    EXPECT_FALSE(client.ResetValid());
    a.resetCode = "1234";
    EXPECT_TRUE(client.ResetValid());
    // The code stays valid here, so the refusal comes from the password, one short of six.
    a.resetNewPass = "12345";
    EXPECT_FALSE(client.ResetValid());
}

TEST(JsonPost, BuildsThePostToTheHost) {
    SeaClient client;
    client.config.host = "127.0.0.1:8443";
    const auto req = client.JsonPost("/api/reset/request", R"({"login":"x"})");
    EXPECT_EQ(req.url, "https://127.0.0.1:8443/api/reset/request");
    EXPECT_EQ(req.body, R"({"login":"x"})");
    // ASSERT rather than EXPECT, because the next lines index headers[0] and must not run on an
    // empty list.
    ASSERT_EQ(req.headers.size(), 1u);
    EXPECT_EQ(req.headers[0].first, "Content-Type");
    EXPECT_EQ(req.headers[0].second, "application/json");
    EXPECT_EQ(req.timeoutSeconds, 10);
}

}  // namespace
