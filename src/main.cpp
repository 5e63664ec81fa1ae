// kordavea: the game client. Parses the command line, then runs the engine with the game scene.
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
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds end cleanly, so the leak check at exit still sees every run of the client.
    return plat::RunEngine(
        opts, [&setup, opts](plat::Scene& scene) { BuildGameScene(scene, opts, setup); }, PrepareGameScene,
        plat::Ending::Clean);
#else
    const int code = plat::RunEngine(
        opts, [&setup, opts](plat::Scene& scene) { BuildGameScene(scene, opts, setup); }, PrepareGameScene,
        plat::Ending::Process);
    plat::EndProcess(code);
#endif
}
