// kordavea: the game client. Parses the command line, then runs the engine with the game scene.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace {

// Sign-in data for automated runs comes only from the environment, and presets only the first scene:
// after a sign-out the fresh client waits at the login window.
struct Preset {
    std::string login, password;
    bool used = false;
};

Preset TakePreset() {
    Preset p;
    if (const char* l = std::getenv("KORDAVEA_LOGIN")) p.login = l;
    if (const char* pw = std::getenv("KORDAVEA_PASSWORD")) p.password = pw;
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

    Preset preset = TakePreset();
    const plat::Options opts = *options;
    return plat::RunEngine(opts, [&preset, opts](plat::Scene& scene) {
        auto* obj = scene.CreateObject("Клиент");
        auto* client = obj->AddComponent<SeaClient>();
        if (opts.host) client->config.host = *opts.host;
        client->config.probeUnknown = opts.probeUnknown;
        if (!preset.used) {
            preset.used = true;
            client->account.formLogin = preset.login;
            client->account.formPass = preset.password;
            preset.password.assign(preset.password.size(), '\0');
            preset.password.clear();
        }
    });
}
