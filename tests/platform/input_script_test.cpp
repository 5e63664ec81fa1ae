/*
 * Checks a small script language that plays a user's input, from text to key presses.
 * ParseInputScript turns the text into a list of ScriptAction or refuses it with a line and a
 * reason; an InputScript then plays that list into an InputState snapshot, one BeginFrame per
 * frame, on times the test hands in. What the script asks of the game goes through callbacks
 * registered statically under an owner pointer. Screen size, app options, the scripted pointer and
 * those callbacks outlive a single test, so the fixtures reset them around it.
 */
#include "platform/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/engine_detail.h"
#include "platform/input.h"

namespace {

using plat::InputScript;
using plat::InputState;
using plat::Key;
using plat::ParseInputScript;
using plat::ScriptAction;
using plat::ScriptError;
using K = ScriptAction::Kind;

// Parses text that must be valid. ASSERT_TRUE cannot be used in a function that returns a value,
// so a refusal is recorded with EXPECT_TRUE and an empty list comes back; callers have to check
// the size before they index.
std::vector<ScriptAction> Parse(const std::string& text) {
    ScriptError e;
    auto a = ParseInputScript(text, e);
    EXPECT_TRUE(a) << "line " << e.line << ": " << e.why;
    return a ? *a : std::vector<ScriptAction>{};
}

TEST(InputScriptParse, ReadsEveryActionWithItsLineNumber) {
    const auto a = Parse(
        "# a comment line\n"
        "wait 1.5\n"
        "\n"
        "await sea\n"
        "await port   # trailing comment\n"
        "await login\n"
        "await text \"Выходим в море\"\n"
        "tap Up\n"
        "down left\n"
        "up Left\n"
        "hold E 0.25\n"
        "click 120 48.5\n"
        "button \"Войти\"\n"
        "button \"Войти\" 2\n"
        "type \"pa\\\"ss # not a comment \\\\\"\n"
        "wheel -2\n"
        "shot out/frame.png\n"
        "\tquit\r\n");
    // Has to be an ASSERT: with fewer actions the indexing below would read past the end of the
    // vector.
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(a[0].kind, K::Wait);
    EXPECT_EQ(a[0].line, 2);
    EXPECT_DOUBLE_EQ(a[0].seconds, 1.5);
    EXPECT_EQ(a[1].kind, K::Await);
    EXPECT_EQ(a[1].text, "sea");
    EXPECT_EQ(a[1].line, 4);
    EXPECT_EQ(a[2].text, "port");
    EXPECT_EQ(a[3].text, "login");
    EXPECT_EQ(a[4].kind, K::AwaitText);
    EXPECT_EQ(a[4].text, "Выходим в море");
    EXPECT_EQ(a[5].kind, K::Tap);
    EXPECT_EQ(a[5].key, Key::UpArrow);
    EXPECT_EQ(a[6].kind, K::Down);
    EXPECT_EQ(a[6].key, Key::LeftArrow);  // SDL's names are case-insensitive
    EXPECT_EQ(a[7].kind, K::Up);
    EXPECT_EQ(a[8].kind, K::Hold);
    EXPECT_EQ(a[8].key, Key::E);
    EXPECT_DOUBLE_EQ(a[8].seconds, 0.25);
    EXPECT_EQ(a[9].kind, K::Click);
    EXPECT_FLOAT_EQ(a[9].x, 120);
    EXPECT_FLOAT_EQ(a[9].y, 48.5f);
    EXPECT_EQ(a[10].kind, K::Button);
    EXPECT_EQ(a[10].text, "Войти");
    EXPECT_EQ(a[10].nth, 1);
    EXPECT_EQ(a[11].nth, 2);
    EXPECT_EQ(a[12].kind, K::Type);
    // Inside quotes a # is plain text, and the escapes for a quote and a backslash each turn into
    // the one character.
    EXPECT_EQ(a[12].text, "pa\"ss # not a comment \\");
    EXPECT_EQ(a[13].kind, K::Wheel);
    // The wheel has no field of its own: its steps travel in x, sign included.
    EXPECT_FLOAT_EQ(a[13].x, -2);
    EXPECT_EQ(a[14].kind, K::Shot);
    EXPECT_EQ(a[14].text, "out/frame.png");
    EXPECT_EQ(a[15].kind, K::Quit);
    EXPECT_EQ(a[15].line, 18);
}

// Names are looked up without regard to case, so "m" finds Key::M. In the table Key::None marks a
// name that has to be refused rather than a key to expect.
TEST(InputScriptParse, KnowsTheKeysTheGameUses) {
    const std::vector<std::pair<std::string, Key>> keys = {
        {"Up", Key::UpArrow},
        {"Down", Key::DownArrow},
        {"Right", Key::RightArrow},
        {"Space", Key::Space},
        {"E", Key::E},
        {"m", Key::M},
        {"F1", Key::F1},
        {"F2", Key::F2},
        {"Escape", Key::Escape},
        {"Return", Key::Return},
        {"Tab", Key::Tab},
        {"Backspace", Key::Backspace},
        {"Left Shift", Key::None},  // two words: not one key
        {"7", Key::Alpha0},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        ScriptError e;
        const auto a = ParseInputScript("tap " + name, e);
        if (key == Key::None) {
            EXPECT_FALSE(a);
            continue;
        }
        ASSERT_TRUE(a) << e.why;
        // The digit row of the table holds only the base key. Digits are taken to follow Alpha0 in
        // order, so "7" must come out as Alpha0 + 7.
        EXPECT_EQ((*a)[0].key, name == "7" ? static_cast<Key>(static_cast<int>(Key::Alpha0) + 7) : key);
    }
}

TEST(InputScriptParse, RefusesBadLinesWithTheirNumberAndWhy) {
    struct Bad {
        std::string text;
        int line;
        std::string why;  // a part of the reason
    };
    const std::vector<Bad> cases = {
        {"wait 1\njump 3", 2, "неизвестное действие «jump»"},
        {"tap Foo", 1, "неизвестная клавиша «Foo»"},
        {"tap F12", 1, "неизвестная клавиша «F12»"},  // SDL knows it, the game does not
        {"tap \"E\"", 1, "неизвестная клавиша"},
        {"\n\nwait", 3, "нужно число секунд"},
        {"wait -1", 1, "не число секунд"},
        {"wait 1s", 1, "не число секунд"},
        {"wait nan", 1, "не число секунд"},
        {"wait 1 2", 1, "лишнее «2»"},
        {"hold E", 1, "клавиша и число секунд"},
        {"await harbour", 1, "а не «harbour»"},
        {"await \"sea\"", 1, "а не «sea»"},
        {"await text", 1, "нужен текст"},
        {"await text \"\"", 1, "пустой текст"},
        {"button \"Войти", 1, "нет закрывающей кавычки"},
        {"button \"Войти\"x", 1, "после закрывающей кавычки"},
        {"button \"Войти\" 0", 1, "не номер кнопки"},
        {"button \"\"", 1, "пустая надпись"},
        {"type", 1, "текст в кавычках"},
        {"type ab\"c\"", 1, "кавычка посреди слова"},
        {"click 10", 1, "X и Y"},
        {"click -5 10", 1, "не точка"},
        {"wheel 0", 1, "не число шагов"},
        {"shot", 1, "файл PNG"},
        {"quit now", 1, "лишнее «now»"},
        {"door", 1, "название здания"},
        {"door \"\"", 1, "пустое название"},
        {"door \"Рынок\" 2", 1, "лишнее «2»"},
        {"\"wait\" 1", 1, "а не с действия"},
        {"# ok\nwait 1\n  Wait 1", 3, "неизвестное действие «Wait»"},
        {"await step", 1, "целое число от 1"},
        {"await step 0", 1, "целое число от 1"},
        {"await step 2.5", 1, "целое число от 1"},
        {"await step \"6\"", 1, "целое число от 1"},
        {"await step 6 7", 1, "лишнее «7»"},
        {"attack", 1, "текст в кавычках"},
        {"attack цель", 1, "непустой текст в кавычках"},
        {"attack \"\"", 1, "непустой текст в кавычках"},
        {"attack \"цель\" soon", 1, "не число секунд"},
        {"attack \"цель\" 0", 1, "не число секунд"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh error for each case, so a line number or reason left by the case before cannot
        // make this one pass.
        ScriptError e;
        EXPECT_FALSE(ParseInputScript(c.text, e));
        EXPECT_EQ(e.line, c.line);
        EXPECT_NE(e.why.find(c.why), std::string::npos) << e.why;
    }
}

// An empty script is a success with nothing to do, not a refusal: Parse itself records a failure
// if the text is refused, so the empty list here cannot be mistaken for one.
TEST(InputScriptParse, EmptyAndCommentOnlyScriptsHaveNoActions) {
    EXPECT_TRUE(Parse("").empty());
    EXPECT_TRUE(Parse("# nothing\n   \n# more").empty());
}

// The runner on a hand-driven clock and input snapshot, one BeginFrame per frame.
class Runner : public ::testing::Test {
  protected:
    // The height of 600 matters to the pointer tests, which expect y to be flipped against it.
    // Scripted() is shared by the whole process, so a pointer set by an earlier click would still
    // be there without the reset.
    void SetUp() override {
        plat::Screen::Set(800, 600, 0);
        plat::App::SetOptions({});
        in = InputState{};
        plat::detail::Scripted() = {};
    }
    // Callbacks registered under this fixture capture locals of the test body by reference. Left
    // in the static registry, they would dangle when the next test's script asks for them.
    void TearDown() override {
        InputScript::RemoveConditions(this);
        plat::App::SetOptions({});
    }
    // One frame at time t.
    void Frame(InputScript& s, double t) {
        // NewFrame has to come first: it clears what lasts a single frame, such as typed text, and
        // after BeginFrame it would wipe what the script had just put in.
        in.NewFrame();
        s.BeginFrame(t, in);
    }
    // Builds a runner from script text; awaitSeconds limits how long one await may stay unmet. A
    // refused text is recorded as a failure and leaves a runner with no actions.
    static InputScript Make(const std::string& text, double awaitSeconds = 30) {
        ScriptError e;
        auto a = ParseInputScript(text, e);
        EXPECT_TRUE(a) << e.why;
        return InputScript(a ? *a : std::vector<ScriptAction>{}, awaitSeconds);
    }
    // down is the press itself, true for the frame in which the key goes down; held stays true
    // until the release. Both arrays are indexed by the key's enum value.
    bool Down(Key k) const { return in.down[static_cast<size_t>(k)]; }
    bool Held(Key k) const { return in.held[static_cast<size_t>(k)]; }
    InputState in;
};

// A tap takes two frames, press and release, and the action after it starts in the frame after
// that. So the tap fills 0 and 0.016, and the hold begins at 0.03 and runs to 0.53: still held at
// 0.52, let go at 0.54. The release again uses up its frame, which puts "down Left" at 0.56.
TEST_F(Runner, TapPressesForOneFrameAndHoldKeepsTheKeyForItsSeconds) {
    auto s = Make("tap E\nhold Space 0.5\ndown Left\nup Left");
    Frame(s, 0);
    EXPECT_TRUE(Down(Key::E));
    EXPECT_TRUE(Held(Key::E));
    Frame(s, 0.016);
    EXPECT_FALSE(Down(Key::E));
    EXPECT_FALSE(Held(Key::E));
    EXPECT_FALSE(Held(Key::Space)) << "the next action waits for the next frame";
    Frame(s, 0.03);  // hold starts at 0.03
    EXPECT_TRUE(Down(Key::Space));
    for (double t : {0.1, 0.3, 0.52}) {
        Frame(s, t);
        EXPECT_FALSE(Down(Key::Space));
        EXPECT_TRUE(Held(Key::Space)) << t;
    }
    Frame(s, 0.54);
    EXPECT_FALSE(Held(Key::Space));
    Frame(s, 0.56);
    EXPECT_TRUE(Held(Key::LeftArrow));
    EXPECT_FALSE(s.Finished());
    Frame(s, 0.58);
    EXPECT_FALSE(Held(Key::LeftArrow));
    // The script is finished in the very frame that runs its last action; no extra empty frame is
    // needed.
    EXPECT_TRUE(s.Finished());
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(s.ExitCode(), 0);
}

// The wait is counted from the frame that starts it, not from zero: begun at 5, it has run 0.9 s
// at 5.9 and is over at 6.0. An elapsed wait does not use up its frame, so the quit runs in that
// same one.
TEST_F(Runner, WaitRunsOnTheClockAndQuitAsksTheAppToQuit) {
    auto s = Make("wait 1\nquit");
    Frame(s, 5);
    Frame(s, 5.9);
    EXPECT_FALSE(plat::App::QuitRequested());
    Frame(s, 6.0);
    EXPECT_TRUE(plat::App::QuitRequested());
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(s.ExitCode(), 0);
}

// The limit applies to each await separately, from the frame it starts in. The second await starts
// at 1.8, so at 3.7 it has waited 1.9 s and goes on, while at 3.85 it has waited 2.05 s and passes
// the limit of 2. A failed script also asks the app to quit, and its exit code is 3.
TEST_F(Runner, AwaitWaitsForTheGamesConditionAndFailsAfterTheLimit) {
    bool atSea = false;
    // The condition is asked again as frames pass and reads atSea by reference, so setting the
    // flag below is enough to release the await at the next BeginFrame.
    InputScript::SetCondition("sea", this, [&] { return atSea; });
    auto s = Make("await sea\ntap E\nawait port", 2);
    Frame(s, 0);
    Frame(s, 1.5);
    EXPECT_FALSE(Down(Key::E));
    atSea = true;
    Frame(s, 1.6);
    EXPECT_TRUE(Down(Key::E)) << "the action after a met await runs in the same frame";
    Frame(s, 1.7);  // the release; the await starts in the next frame
    Frame(s, 1.8);
    Frame(s, 3.7);
    EXPECT_FALSE(s.Failed()) << "nothing registers port: it simply is not met yet";
    Frame(s, 3.85);
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.ExitCode(), 3);
    EXPECT_EQ(s.FailureLine(), "Сценарий, строка 3: не дождался «port» за 2 с");
    EXPECT_TRUE(plat::App::QuitRequested());
}

// The owner pointer is the key for removal: dropping this fixture's conditions leaves one
// registered under another address in place. A name nobody registers answers false. TearDown
// cleans up for the fixture alone, so the test removes the condition of its local owner itself.
TEST_F(Runner, ConditionsGoWithTheirOwner) {
    int other = 0;
    InputScript::SetCondition("login", &other, [] { return true; });
    EXPECT_TRUE(InputScript::ConditionHolds("login"));
    InputScript::RemoveConditions(this);
    EXPECT_TRUE(InputScript::ConditionHolds("login"));
    InputScript::RemoveConditions(&other);
    EXPECT_FALSE(InputScript::ConditionHolds("login"));
}

// A click is spread over three frames: move, press, release. Script coordinates run down from the
// top, so y 50 on a screen 600 high becomes 550 in the snapshot, while the scripted pointerPx
// keeps 50.
TEST_F(Runner, ClickMovesPressesAndReleasesAtTheScaledPoint) {
    auto s = Make("click 100 50");  // no pass has run: the scale is 1
    Frame(s, 0);
    EXPECT_FLOAT_EQ(in.mousePosition.x, 100);
    EXPECT_FLOAT_EQ(in.mousePosition.y, 550) << "the snapshot's y runs up from the bottom";
    EXPECT_FALSE(in.mouseHeld[0]);
    Frame(s, 0.02);
    EXPECT_TRUE(in.mouseDown[0]);
    EXPECT_TRUE(in.mouseHeld[0]);
    Frame(s, 0.04);
    EXPECT_TRUE(in.mouseUp[0]);
    EXPECT_FALSE(in.mouseHeld[0]);
    EXPECT_TRUE(s.Finished());
    EXPECT_TRUE(plat::detail::Scripted().pointer);
    EXPECT_FLOAT_EQ(plat::detail::Scripted().pointerPx.y, 50);
}

// "door": the game's finder says where the named door is in view; the runner waits for the place to
// hold still over two frames, then moves there, presses and releases as a player's click does. A door
// not in view fails the line once the town view has had a few frames.
TEST_F(Runner, DoorClicksTheFoundDoorAndFailsWhenNoneIsInView) {
    std::vector<std::string> asked;
    int frame = 0;
    // The answers are x 300, 310, then 320 from frame 2 on, so frames 2 and 3 give the first two
    // equal readings, and a press before that would land on a moving door. The lambda reads frame
    // by reference, which is why the loops below advance a counter declared outside them.
    InputScript::SetDoorFinder(this, [&](std::string_view name) -> std::optional<glm::vec2> {
        asked.emplace_back(name);
        if (name != "Рынок") return std::nullopt;
        return frame < 2 ? glm::vec2(300 + 10 * frame, 200) : glm::vec2(320, 200);  // the camera settles
    });
    auto s = Make("door \"Рынок\"\ndoor \"Склад\"");
    bool pressedAt = false;
    double t = 0;
    // Twelve frames are enough to settle on the first door and click it, yet too few for the
    // search for the second to be given up. The next loop carries on with the same frame and t, so
    // the script sees one unbroken clock.
    for (; frame < 12 && !s.Failed(); ++frame, t += 0.02) {
        Frame(s, t);
        if (in.mouseDown[0]) {
            pressedAt = true;
            EXPECT_FLOAT_EQ(in.mousePosition.x, 320) << "pressed only where the door holds still";
            EXPECT_FLOAT_EQ(in.mousePosition.y, 400) << "the snapshot's y runs up from the bottom";
        }
    }
    EXPECT_TRUE(pressedAt);
    EXPECT_FALSE(s.Failed()) << "a door not yet found gets a few frames";
    for (; frame < 40 && !s.Failed(); ++frame, t += 0.02) Frame(s, t);
    ASSERT_TRUE(s.Failed());
    EXPECT_EQ(s.ExitCode(), 3);
    EXPECT_EQ(s.FailureLine(), "Сценарий, строка 2: нет в виду двери «Склад»");
    EXPECT_EQ(asked.front(), "Рынок");
    EXPECT_EQ(asked.back(), "Склад");
    // The finder goes with its owner: then no door is ever in view.
    InputScript::RemoveConditions(this);
    auto again = Make("door \"Рынок\"");
    for (int i = 0; i < 40 && !again.Failed(); ++i) Frame(again, 0.02 * i);
    EXPECT_TRUE(again.Failed());
}

// The wheel takes the first frame, so the typing starts at 0.02. Lack of a focused field is not
// fatal at once: the line still waits in its first frame and has failed by 0.6, which is 0.58 s
// later.
TEST_F(Runner, TypeWithoutAFocusedFieldFailsAndWheelTurns) {
    auto s = Make("wheel 3\ntype \"abc\"");
    Frame(s, 0);
    // The steps parsed into the action's x arrive as vertical scroll.
    EXPECT_FLOAT_EQ(in.scrollDelta.y, 3);
    Frame(s, 0.02);
    EXPECT_FALSE(s.Failed()) << "a focus just asked for gets a moment";
    Frame(s, 0.6);
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.FailureLine(), "Сценарий, строка 2: нет поля ввода в фокусе");
}

// The script does not take the picture itself. It raises ShotWanted with a path and stays on that
// line until ShotDone reports back; the test plays the engine's part here. The result is acted on
// in the next frame: success moves on to b.png, failure ends the script before the tap can run.
TEST_F(Runner, ShotWaitsForTheEngineAndAFailedShotFailsTheLine) {
    auto s = Make("shot a.png\nshot b.png\ntap E");
    Frame(s, 0);
    ASSERT_TRUE(s.ShotWanted());
    EXPECT_EQ(s.ShotPath(), "a.png");
    s.ShotDone(true, "");
    Frame(s, 0.02);
    EXPECT_FALSE(s.Failed());
    ASSERT_TRUE(s.ShotWanted());
    EXPECT_EQ(s.ShotPath(), "b.png");
    s.ShotDone(false, "нет места");
    Frame(s, 0.04);
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(Down(Key::E));
    EXPECT_EQ(s.FailureLine(), "Сценарий, строка 2: снимок не сохранён: нет места");
}

// Text is added whole or not at all. The Cyrillic letter is two bytes in UTF-8, so the length is 2
// + 2 = 4 bytes, and the refused 300 bytes leave both text and length as they were.
TEST(InputStateText, KeepsWholeTextsAndClearsEachFrame) {
    InputState in;
    EXPECT_TRUE(in.AddText("ab"));
    EXPECT_TRUE(in.AddText("в"));
    EXPECT_EQ(std::string(in.text.data()), "abв");
    EXPECT_FALSE(in.AddText(std::string(300, 'x')));
    EXPECT_EQ(in.textLength, 4u);
    in.NewFrame();
    EXPECT_EQ(in.textLength, 0u);
    // The first byte has to be zeroed along with the length, because the buffer is also read as a
    // C string.
    EXPECT_EQ(in.text[0], 0);
}

}  // namespace

namespace {

// A step await is an ordinary Await whose number goes into nth. An attack becomes a Drive that
// keeps its verb apart from its target text, and its time limit falls back to kDriveSeconds when
// the line gives none.
TEST(InputScriptParse, ReadsTheStepAwaitAndTheAttackDrive) {
    const auto a = Parse("await step 6\nattack \"Учебная цель\"\nattack \"Пират\" 45");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, K::Await);
    EXPECT_EQ(a[0].text, "step");
    EXPECT_EQ(a[0].nth, 6);
    EXPECT_EQ(a[1].kind, K::Drive);
    EXPECT_EQ(a[1].verb, "attack");
    EXPECT_EQ(a[1].text, "Учебная цель");
    EXPECT_EQ(a[1].seconds, plat::kDriveSeconds);
    EXPECT_EQ(a[2].seconds, 45);
}

// Plays scripts that ask the game for a count or hand the controls to a drive, a callback that
// says in each frame which keys and drag it wants. The frame order is the one Runner uses, and
// drives and count conditions are likewise dropped through the owner in TearDown.
class DriveRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Screen::Set(800, 600, 0);
        plat::App::SetOptions({});
        in = InputState{};
        plat::detail::Scripted() = {};
    }
    void TearDown() override {
        InputScript::RemoveConditions(this);
        plat::App::SetOptions({});
    }
    void Frame(InputScript& s, double t) {
        in.NewFrame();
        s.BeginFrame(t, in);
    }
    static InputScript Make(const std::string& text, double awaitSeconds = 30) {
        ScriptError e;
        auto a = ParseInputScript(text, e);
        EXPECT_TRUE(a) << e.why;
        return InputScript(a ? *a : std::vector<ScriptAction>{}, awaitSeconds);
    }
    bool Down(Key k) const { return in.down[static_cast<size_t>(k)]; }
    bool Held(Key k) const { return in.held[static_cast<size_t>(k)]; }
    InputState in;
};

// The callback gets the number from the script line and decides by itself: with n = 6, five passed
// steps are not enough and six are, and the tap follows in the same frame. The second script asks
// for 9 while passed stays 6, so it runs out after 2 s and its message carries both the name and
// the number.
TEST_F(DriveRunner, StepAwaitAsksTheGameWithItsNumber) {
    int passed = 0;
    InputScript::SetCountCondition("step", this, [&](int n) { return passed >= n; });
    auto s = Make("await step 6\ntap E", 2);
    passed = 5;
    Frame(s, 0);
    EXPECT_FALSE(Down(Key::E));
    passed = 6;
    Frame(s, 0.1);
    EXPECT_TRUE(Down(Key::E));
    auto late = Make("await step 9", 2);
    Frame(late, 0);
    Frame(late, 2.1);
    EXPECT_EQ(late.FailureLine(), "Сценарий, строка 1: не дождался «step 9» за 2 с");
}

// The drive's frames as keys: holds stay down while wanted, taps last one frame, the right button
// is pressed once for every drag of the drive and let go with everything else when it ends.
TEST_F(DriveRunner, ADrivesWantsBecomeKeysAndADragAndAllIsLetGoAtTheEnd) {
    struct Want {
        bool left, space;
        float drag;
        plat::DriveState state;
    };
    // Space is wanted in three frames running, which must show as press, release, press, since a
    // tap needs a frame to come up. The last row still wants Left although it reports Done, to
    // prove that the wants of the closing frame are not applied.
    const std::vector<Want> frames = {
        {true, true, 100, plat::DriveState::Running}, {true, true, 40, plat::DriveState::Running},
        {false, true, 0, plat::DriveState::Running},  {false, false, -20, plat::DriveState::Running},
        {true, false, 0, plat::DriveState::Done},
    };
    size_t at = 0;
    std::vector<std::string> aims;
    std::vector<bool> firsts;
    InputScript::SetDrive("attack", this,
                          [&](std::string_view aim, bool first, plat::DriveInput& want, std::string&) {
                              aims.emplace_back(aim);
                              firsts.push_back(first);
                              // The index sticks at the last row, so a call too many would get
                              // Done again instead of reading past the table; the count of firsts
                              // below would then expose it.
                              const Want& w = frames[std::min(at++, frames.size() - 1)];
                              if (w.left) want.Hold(Key::LeftArrow);
                              if (w.space) want.Tap(Key::Space);
                              want.dragX = w.drag;
                              return w.state;
                          });
    auto s = Make("attack \"цель\"\ntap E");
    Frame(s, 0);
    EXPECT_TRUE(Held(Key::LeftArrow));
    EXPECT_TRUE(Down(Key::LeftArrow));
    EXPECT_TRUE(Down(Key::Space));
    EXPECT_TRUE(in.mouseDown[1]);
    EXPECT_TRUE(in.mouseHeld[1]);
    EXPECT_FLOAT_EQ(in.mouseMotion.x, 100);
    Frame(s, 0.02);
    EXPECT_TRUE(Held(Key::LeftArrow));
    EXPECT_FALSE(Down(Key::LeftArrow)) << "held, not pressed again";
    EXPECT_FALSE(Held(Key::Space)) << "a tap goes up in the next frame and waits a frame";
    EXPECT_FALSE(in.mouseDown[1]) << "the right button is pressed once";
    EXPECT_TRUE(in.mouseHeld[1]);
    EXPECT_FLOAT_EQ(in.mouseMotion.x, 40);
    Frame(s, 0.04);
    // Left is not wanted in this frame, and that alone releases it: a hold lasts only while the
    // drive repeats it.
    EXPECT_FALSE(Held(Key::LeftArrow));
    EXPECT_TRUE(Down(Key::Space));
    Frame(s, 0.06);
    EXPECT_FALSE(Held(Key::Space));
    EXPECT_FLOAT_EQ(in.mouseMotion.x, -20);
    Frame(s, 0.08);  // done: nothing stays down
    EXPECT_FALSE(Held(Key::LeftArrow));
    EXPECT_FALSE(in.mouseHeld[1]);
    EXPECT_TRUE(in.mouseUp[1]);
    Frame(s, 0.1);
    EXPECT_TRUE(Down(Key::E));
    EXPECT_FALSE(s.Failed());
    // Five frames of the drive mean five calls; the frame that runs the tap no longer asks it. The
    // first flag marks the opening call, where a drive can set itself up for a new target.
    ASSERT_EQ(firsts.size(), 5u);
    EXPECT_TRUE(firsts[0]);
    EXPECT_FALSE(firsts[1] || firsts[4]);
    EXPECT_EQ(aims[0], "цель");
}

TEST_F(DriveRunner, ADriveFailsOnItsReasonOnItsTimeAndWithoutTheGame) {
    {
        auto s = Make("wait 0\nattack \"цель\"");
        Frame(s, 0);
        EXPECT_TRUE(s.Failed());
        EXPECT_EQ(s.FailureLine(), "Сценарий, строка 2: «attack \"цель\"» здесь не выполнить");
    }
    // This drive never ends and gives a reason while still Running. Such a reason does not stop it
    // and does not reach the message: at 2.9 s it goes on, and at 3.0 s, exactly the limit, it
    // fails on time with its key let go.
    InputScript::SetDrive("attack", this,
                          [](std::string_view, bool, plat::DriveInput& want, std::string& why) {
                              want.Hold(Key::RightArrow);
                              why = "корабль не в море";
                              return plat::DriveState::Running;
                          });
    {
        auto s = Make("attack \"цель\" 3");
        Frame(s, 0);
        EXPECT_TRUE(Held(Key::RightArrow));
        Frame(s, 2.9);
        EXPECT_FALSE(s.Failed());
        Frame(s, 3.0);
        EXPECT_TRUE(s.Failed());
        EXPECT_FALSE(Held(Key::RightArrow));
        EXPECT_EQ(s.FailureLine(), "Сценарий, строка 1: не успел «attack \"цель\"» за 3 с");
    }
    // Registering the same verb again replaces the drive before it. A Failed state ends the line
    // in the same frame, and here the reason does become part of the message.
    InputScript::SetDrive("attack", this, [](std::string_view, bool, plat::DriveInput&, std::string& why) {
        why = "наш корабль потоплен";
        return plat::DriveState::Failed;
    });
    auto s = Make("attack \"цель\"");
    Frame(s, 0);
    EXPECT_EQ(s.FailureLine(), "Сценарий, строка 1: «attack \"цель\"»: наш корабль потоплен");
    EXPECT_EQ(s.ExitCode(), 3);
    InputScript::RemoveConditions(this);
    auto gone = Make("attack \"цель\"");
    Frame(gone, 0);
    EXPECT_TRUE(gone.Failed()) << "the owner's drive went with it";
}

}  // namespace
