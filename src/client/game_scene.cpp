#include "client/game_scene.h"

#include "client/sea_client.h"
#include "platform/scene.h"

SeaClient* BuildGameScene(plat::Scene& scene, const plat::Options& options, GameSceneSetup& setup) {
    // The world (builder, sea, camera) joins here.
    auto* obj = scene.CreateObject("Клиент");
    auto* client = obj->AddComponent<SeaClient>();
    if (options.host) client->config.host = *options.host;
    client->config.probeUnknown = options.probeUnknown;
    client->account.formLogin = std::move(setup.presetLogin);
    client->account.formPass = std::move(setup.presetPassword);
    setup.presetLogin.clear();
    setup.presetPassword.clear();
    return client;
}
