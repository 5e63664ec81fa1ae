// kordavea: the game client. Parses the command line, then runs the engine with the game scene.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/export_audio.h"
#include "client/game_scene.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace {

// Sign-in data for automated runs comes only from the environment, and presets only the first scene:
// after a sign-out the fresh client waits at the login window.
GameSceneSetup TakePreset() {
    GameSceneSetup p;
    if (const char* l = std::getenv("KORDAVEA_LOGIN")) p.presetLogin = l;
    if (char* pw = std::getenv("KORDAVEA_PASSWORD")) {
        p.presetPassword = pw;
        // The value sits in the process's environment block, which /proc/PID/environ shows even
        // after unsetenv: wipe it in place first. Volatile, so the wipe is not optimised away.
        for (volatile char* c = pw; *c; ++c) *c = '\0';
    }
    unsetenv("KORDAVEA_PASSWORD");  // not passed on to anything this process starts
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string error;
    auto options = plat::ParseCommandLine(args, error);
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", error.c_str(), plat::HelpText().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(plat::HelpText().c_str(), stdout);
        return 0;
    }

    if (!options->exportAudio.empty()) return ExportAudio(options->exportAudio, options->exportSeconds);

    GameSceneSetup setup = TakePreset();
    const plat::Options opts = *options;
    const int code = plat::RunEngine(
        opts, [&setup, opts](plat::Scene& scene) { BuildGameScene(scene, opts, setup); }, PrepareGameScene,
        plat::Ending::Process);
#if defined(__SANITIZE_ADDRESS__)
    // The quick end skips the exit handlers, the leak check among them: run it here (what is left
    // for the process's end is still reachable, so it is no leak).
    __lsan_do_leak_check();
#endif
    plat::EndProcess(code);
}
