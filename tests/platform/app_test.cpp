/*
 * Checks the command line, the data and resource folders, and the session bus setting against the
 * platform layer's own functions. The command line tests run tables of argument lists through
 * ParseCommandLine and look at the resulting Options or at the error text. The rest change state
 * that belongs to the whole process, such as environment variables and the options held by App, so
 * a test that changes them saves the old value first and puts it back. Folder and socket tests
 * work on real files inside temporary directories.
 */
#include "platform/app.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/engine_detail.h"
#include "support/temp_dir.h"

namespace {

using plat::Options;
using plat::ParseCommandLine;

// Takes the arguments by value because it puts a program name in front, the place argv[0] has on a
// real command line. Test tables can then list just the switches. An empty list still reaches the
// parser as one element.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "kordavea");
    return ParseCommandLine(args, error);
}

// An argument list that must parse, with the checks to run on its result. Fields that a check
// doesn't mention are not verified for that case.
struct Good {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
};

TEST(CommandLine, AcceptsEveryOption) {
    const std::vector<Good> cases = {
        {{},
         [](const Options& o) {
             // An empty command line shows the defaults, and some of them can't be typed.
             // "--frames -1" and "--dpi 0" are refused further down, so -1 and 0 here can only
             // mean that the switch was not given.
             EXPECT_FALSE(o.host);
             EXPECT_FALSE(o.headless);
             EXPECT_EQ(o.width, 1280);
             EXPECT_EQ(o.height, 800);
             EXPECT_EQ(o.frames, -1);
             EXPECT_EQ(o.dpi, 0);
             EXPECT_FALSE(o.nologin);
             EXPECT_FALSE(o.meterLog);
         }},
        {{"--host", "sea.example.org"}, [](const Options& o) { EXPECT_EQ(o.host, "sea.example.org"); }},
        {{"--host", "127.0.0.1:8443"}, [](const Options& o) { EXPECT_EQ(o.host, "127.0.0.1:8443"); }},
        {{"--host", "[::1]:8443"}, [](const Options& o) { EXPECT_EQ(o.host, "[::1]:8443"); }},
        {{"--host=sea.example.org:443"}, [](const Options& o) { EXPECT_EQ(o.host, "sea.example.org:443"); }},
        {{"--ca-file", "/tmp/ca.pem"}, [](const Options& o) { EXPECT_EQ(o.caFile, "/tmp/ca.pem"); }},
        {{"--data-dir", "/tmp/k"}, [](const Options& o) { EXPECT_EQ(o.dataDir, "/tmp/k"); }},
        {{"--headless"}, [](const Options& o) { EXPECT_TRUE(o.headless); }},
        {{"--size", "1920x1080"},
         [](const Options& o) {
             EXPECT_EQ(o.width, 1920);
             EXPECT_EQ(o.height, 1080);
         }},
        {{"--size", "390X844"},
         [](const Options& o) {
             // The separator may be a capital X as well as a small one.
             EXPECT_EQ(o.width, 390);
             EXPECT_EQ(o.height, 844);
         }},
        {{"--touch"}, [](const Options& o) { EXPECT_TRUE(o.touch); }},
        {{"--dpi", "326"}, [](const Options& o) { EXPECT_FLOAT_EQ(o.dpi, 326); }},
        {{"--dpi", "141.5"}, [](const Options& o) { EXPECT_FLOAT_EQ(o.dpi, 141.5f); }},
        {{"--frames", "0"}, [](const Options& o) { EXPECT_EQ(o.frames, 0); }},
        {{"--frames", "50"}, [](const Options& o) { EXPECT_EQ(o.frames, 50); }},
        {{}, [](const Options& o) { EXPECT_EQ(o.sceneScale, 0) << "by the renderer"; }},
        {{"--scene-scale", "0.5"}, [](const Options& o) { EXPECT_FLOAT_EQ(o.sceneScale, 0.5f); }},
        {{"--scene-scale=0.25"}, [](const Options& o) { EXPECT_FLOAT_EQ(o.sceneScale, 0.25f); }},
        {{"--scene-scale", "1"}, [](const Options& o) { EXPECT_FLOAT_EQ(o.sceneScale, 1); }},
        {{"--screenshot", "out.png"}, [](const Options& o) { EXPECT_EQ(o.screenshot, "out.png"); }},
        {{"-nologin"}, [](const Options& o) { EXPECT_TRUE(o.nologin); }},
        {{"--input-script", "run.txt", "--net-stats=net.json"},
         [](const Options& o) {
             EXPECT_EQ(o.inputScript, "run.txt");
             EXPECT_EQ(o.netStats, "net.json");
         }},
        {{"--probe-unknown"}, [](const Options& o) { EXPECT_TRUE(o.probeUnknown); }},
        {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {{"--meter-log"},
         [](const Options& o) {
             EXPECT_TRUE(o.meterLog);
             // Asking for the meter log must not switch on headless mode as a side effect.
             EXPECT_FALSE(o.headless);
         }},
        {{"--preview-world", "6000,6000"},
         [](const Options& o) {
             EXPECT_TRUE(o.previewWorld);
             EXPECT_FLOAT_EQ(o.previewX, 6000);
             EXPECT_FLOAT_EQ(o.previewY, 6000);
         }},
        {{"--preview-world=0,25000"},
         [](const Options& o) {
             // Both ends of the coordinate range are accepted: 0 here and 25000 below. The refused
             // cases step just outside it with -1 and 25001.
             EXPECT_TRUE(o.previewWorld);
             EXPECT_FLOAT_EQ(o.previewX, 0);
             EXPECT_FLOAT_EQ(o.previewY, 25000);
         }},
        {{"--preview-world", "120.5,7300.25"},
         [](const Options& o) {
             EXPECT_FLOAT_EQ(o.previewX, 120.5f);
             EXPECT_FLOAT_EQ(o.previewY, 7300.25f);
             // No heading is an empty optional, not zero. A later case passes
             // "--preview-heading=0" and expects a held 0.0f, so the two must stay distinct.
             EXPECT_FALSE(o.previewHeading);
         }},
        {{"--preview-heading", "90", "--preview-world", "6000,4633"},
         [](const Options& o) {
             EXPECT_TRUE(o.previewWorld);
             // The heading comes before --preview-world in this case, though it is refused without
             // it. The parser therefore can't judge the pair until it has read the whole line.
             // ASSERT leaves the lambda before the next line would dereference an empty optional.
             ASSERT_TRUE(o.previewHeading);
             EXPECT_FLOAT_EQ(*o.previewHeading, 90);
         }},
        {{"--preview-world", "6000,4633", "--preview-heading=0"},
         [](const Options& o) { EXPECT_EQ(o.previewHeading, 0.0f); }},
        {{"--export-audio", "out"},
         [](const Options& o) {
             EXPECT_EQ(o.exportAudio, "out");
             // Without --seconds the export length is 20.
             EXPECT_EQ(o.exportSeconds, 20);
         }},
        {{"--seconds", "2.5", "--export-audio=out"},
         [](const Options& o) {
             EXPECT_EQ(o.exportAudio, "out");
             // An exact comparison is fine, since 2.5 has an exact binary form.
             EXPECT_EQ(o.exportSeconds, 2.5);
         }},
        // Later values win; flags combine.
        {{"--frames", "5", "--headless", "--frames", "7", "-nologin"},
         [](const Options& o) {
             // "--frames 5" is followed by "--frames 7", and the second value replaces the first
             // without an error.
             EXPECT_EQ(o.frames, 7);
             EXPECT_TRUE(o.headless);
             EXPECT_TRUE(o.nologin);
         }},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // The checks sit in lambdas shared by one loop, so a failure message needs the arguments
        // to tell which case it belongs to.
        SCOPED_TRACE(joined);
        // Starts with text in it to prove that a successful parse clears the error, not merely
        // leaves it alone.
        std::string error = "stale";
        auto o = Parse(c.args, error);
        // A failed parse ends the whole test here, because the check below needs a value to look
        // at.
        ASSERT_TRUE(o) << error;
        EXPECT_TRUE(error.empty());
        c.check(*o);
    }
}

TEST(CommandLine, RefusesBadArguments) {
    // Many rows sit right beside an accepted value and so fix the limits. Port 65536 is one past
    // the largest port number, a heading of 360 is refused where 0 is accepted, and a scene scale
    // of 0.2 is refused where 0.25 passes. Others make sure a number is read to its end ("5x",
    // "96dpi", "10s") and that "nan" and "inf" don't slip through range checks.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-x"},
        {"--nologin"},  // the switch is "-nologin", exactly
        {"-nologin=1"},
        {"--meter-log=1"},
        {"-meter-log"},
        {"--input-script"},
        {"--input-script", ""},
        {"--net-stats="},
        {"stray"},
        {"--host"},
        {"--host", ""},
        {"--host", "evil.org/path"},
        {"--host", "user@evil.org"},
        {"--host", "sea example"},
        {"--host", "sea\texample"},
        {"--host", "sea.org?x"},
        {"--host", "sea.org:0"},
        {"--host", "sea.org:65536"},
        {"--host", "sea.org:http"},
        {"--host", "sea.org:"},
        {"--host", "[::1"},
        {"--host", ":8443"},
        {"--ca-file"},
        {"--ca-file", ""},
        {"--data-dir"},
        {"--data-dir", ""},
        {"--size", "800"},
        {"--size", "0x600"},
        {"--size", "800x-600"},
        {"--size", "800x600x2"},
        {"--size", "99999x600"},
        {"--size", "wide"},
        {"--frames"},
        {"--frames", "-1"},
        {"--frames", "1.5"},
        {"--frames", "ten"},
        {"--frames", "5x"},
        {"--dpi", "0"},
        {"--dpi", "-96"},
        {"--dpi", "nan"},
        {"--dpi", "inf"},
        {"--dpi", "96dpi"},
        {"--scene-scale"},
        {"--scene-scale", "0"},
        {"--scene-scale", "0.2"},
        {"--scene-scale", "1.5"},
        {"--scene-scale", "-0.5"},
        {"--scene-scale", "nan"},
        {"--scene-scale", "half"},
        {"--scene-scale", "0.5x"},
        {"--scene-scale="},
        {"--screenshot"},
        {"--headless=yes"},
        {"--preview-world"},
        {"--preview-world", "6000"},
        {"--preview-world", "6000;6000"},
        {"--preview-world", "6000,"},
        {"--preview-world", ",6000"},
        {"--preview-world", "6000,6000,1"},
        {"--preview-world", "-1,6000"},
        {"--preview-world", "6000,25001"},
        {"--preview-world", "nan,6000"},
        {"--preview-world", "6000, 6000"},
        {"--preview-heading", "90"},  // only with --preview-world
        {"--preview-world", "6000,6000", "--preview-heading"},
        {"--preview-world", "6000,6000", "--preview-heading", "360"},
        {"--preview-world", "6000,6000", "--preview-heading", "-1"},
        {"--preview-world", "6000,6000", "--preview-heading", "nan"},
        {"--preview-world", "6000,6000", "--preview-heading", "north"},
        {"--export-audio"},
        {"--export-audio", ""},
        {"--seconds", "5"},  // only with --export-audio
        {"--export-audio", "out", "--seconds"},
        {"--export-audio", "out", "--seconds", "0"},
        {"--export-audio", "out", "--seconds", "-3"},
        {"--export-audio", "out", "--seconds", "nan"},
        {"--export-audio", "out", "--seconds", "inf"},
        {"--export-audio", "out", "--seconds", "3601"},
        {"--export-audio", "out", "--seconds", "10s"},
    };
    for (const auto& args : cases) {
        std::string joined;
        // The quotes make empty and blank-holding arguments visible: {"--host", ""} is shown as
        // «--host» «».
        for (const auto& a : args) joined += "«" + a + "» ";
        SCOPED_TRACE(joined);
        std::string error;
        // EXPECT lets the loop go on, so one run reports all the rows that were wrongly accepted.
        EXPECT_FALSE(Parse(args, error));
        // The string was empty before the call, so any text in it came from the parser.
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, ErrorNamesTheArgument) {
    std::string error;
    ASSERT_FALSE(Parse({"--headless", "--fullscreen"}, error));
    EXPECT_NE(error.find("--fullscreen"), std::string::npos) << error;
    EXPECT_NE(error.find("Неизвестный ключ"), std::string::npos) << error;
    // Reuses the same string. The message left from the first call doesn't contain "--frames", so
    // the check below passes only if the parser wrote a new one.
    ASSERT_FALSE(Parse({"--frames"}, error));
    EXPECT_NE(error.find("--frames"), std::string::npos) << error;
}

TEST(CommandLine, KeepsTheWholeCommandLineForHasArg) {
    std::string error;
    auto o = ParseCommandLine({"kordavea", "--headless", "-nologin"}, error);
    ASSERT_TRUE(o);
    // The program name stays in args as the first element.
    EXPECT_EQ(o->args, (std::vector<std::string>{"kordavea", "--headless", "-nologin"}));
    // App holds its options for the whole process. They are put back at the end so that later
    // tests don't see this command line.
    const Options saved = plat::App::options();
    plat::App::SetOptions(*o);
    EXPECT_TRUE(plat::App::HasArg("-nologin"));
    EXPECT_TRUE(plat::App::HasArg("--headless"));
    // A switch must match whole: "-nolog" is a prefix of "-nologin" and still doesn't count.
    EXPECT_FALSE(plat::App::HasArg("-nolog"));
    plat::App::SetOptions(saved);
}

TEST(CommandLine, HelpListsEveryOptionAndTheSignInVariables) {
    // The search is for plain substrings, and the list is kept by hand: a new option is not
    // covered until its name is added here.
    const std::string help = plat::HelpText();
    for (const char* item :
         {"--host", "--ca-file", "--data-dir", "--headless", "--size", "--touch", "--dpi", "--frames",
          "--scene-scale", "--screenshot", "-nologin", "--probe-unknown", "--preview-world",
          "--preview-heading", "--meter-log", "--input-script", "--net-stats", "--export-audio", "--seconds",
          "--help", "KORDAVEA_LOGIN", "KORDAVEA_PASSWORD",
          // the script format
          "wait", "await sea", "await port", "await login", "await text", "tap", "hold", "click", "button",
          "type", "wheel", "shot", "quit", "кодом 3"})
        EXPECT_NE(help.find(item), std::string::npos) << item;
}

TEST(AppFolders, DataDirIsCreatedForTheOwnerOnly) {
    test::TempDir tmp("kordavea-app");
    // Three levels are missing under the temporary folder, so SetDataDir has to create the parents
    // as well as the last folder.
    const std::string dir = tmp / "a/b/data";
    plat::App::SetDataDir(dir);
    EXPECT_EQ(plat::App::DataDir(), dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A parent made on the way gets the same private mode as the data folder itself.
    ASSERT_EQ(::stat((tmp / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AppFolders, ResourceDirFollowsTheEnvironment) {
    const char* old = std::getenv("KORDAVEA_RESOURCES");
    // Copied at once, because setenv may invalidate the pointer getenv returned. After this, old
    // serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("KORDAVEA_RESOURCES", "/opt/kordavea/res", 1);
    EXPECT_EQ(plat::App::ResourceDir(), "/opt/kordavea/res");
    unsetenv("KORDAVEA_RESOURCES");
    // The test program has no "resources" beside it, so the build's folder answers.
    const auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources";
    // With such a folder beside the executable the answer could differ, so the check is skipped
    // there.
    if (!std::filesystem::exists(beside)) {
        EXPECT_EQ(plat::App::ResourceDir(), KORDAVEA_BUILD_RESOURCES);
    }
    if (old) setenv("KORDAVEA_RESOURCES", saved.c_str(), 1);
}

// Restores an environment variable when it goes.
struct SavedEnv {
    // Copies the value, since the getenv pointer may not survive the changes made while this
    // object lives.
    explicit SavedEnv(const char* name) : name(name) {
        if (const char* v = std::getenv(name)) value = v;
    }
    // Runs on an early return from a failed ASSERT too. A variable that was unset is removed again
    // instead of being left as an empty string.
    ~SavedEnv() {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Only the pointer is kept, so the name must outlive the object. The string literals used
    // below do.
    const char* name;
    std::optional<std::string> value;
};

// With no session bus anywhere, the address is set to one that fails at once, so no library forks a
// bus launcher; a bus that is there, by address or by the user's socket, is left to be used.
TEST(AppProcess, SessionBusIsNeverAutolaunched) {
    SavedEnv bus("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR");
    test::TempDir withSocket, empty, withFile;
    // bind is what creates the socket file at the path. Nothing listens on it, so the case rests
    // on the file being a socket, not on a bus answering.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = withSocket / "bus";
    // sun_path is a fixed array. Strictly less leaves room for the terminating zero that strcpy
    // writes.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // cases run.
    std::ofstream(withFile / "bus") << "not a socket";

    // One environment and whether the function should step in. An empty address counts as none, a
    // plain file named "bus" doesn't count as a bus, and a given address is kept even with no
    // runtime directory.
    struct Case {
        const char* address;  // nullptr: unset
        std::string runtimeDir;
        bool set;
    } cases[] = {
        {nullptr, "", true},
        {"", empty.str(), true},
        {nullptr, withFile.str(), true},
        {nullptr, withSocket.str(), false},
        {"unix:path=/run/user/1000/bus", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "(unset)") + " in " + c.runtimeDir);
        if (c.address)
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.runtimeDir.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", c.runtimeDir.c_str(), 1);
        EXPECT_EQ(plat::detail::KeepSessionBusFromAutolaunch(), c.set);
        // Read again after the call, which may have replaced the value. When a socket was found
        // the variable must still be unset, not filled in with the socket's path.
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.set)
            EXPECT_STREQ(now, plat::detail::kNoSessionBus);
        else if (c.address)
            EXPECT_STREQ(now, c.address);
        else
            EXPECT_EQ(now, nullptr);
    }
    // Closing the descriptor doesn't remove the socket file; it lies inside withSocket.
    close(fd);
}

}  // namespace
