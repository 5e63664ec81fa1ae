// libFuzzer target: arbitrary bytes as one received packet. Nothing a packet holds may crash the
// client, leak, trip a sanitizer, or write outside the data folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/secure_store.h"

namespace {

SeaClient* Client() {
    static SeaClient* client = [] {
        char tmpl[] = "/tmp/kordavea-fuzz-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        const std::string data = dir ? dir : "/tmp";
        setenv("KORDAVEA_SECURE_STORE", "file", 1);
        plat::App::SetDataDir(data);
        plat::Prefs::Open(data + "/prefs.json");
        plat::SecureStore::Open(data);
        plat::log::SetEcho(false);
        auto* c = new SeaClient();
        c->config.probeUnknown = true;  // the probe reads every unknown packet too
        c->account.screen = Screen_::Playing;
        return c;
    }();
    return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SeaClient* c = Client();
    // The probe reports an opcode at most once per few seconds of a clock that stands still here:
    // forget when it last reported, so every input reaches its text search (dump counts stay, so
    // the data folder does not fill up).
    for (auto& [op, info] : c->diag.probes) info.seen = 0;
    c->OnPacket(Packet(data, size));
    // The end of a frame: ship views a snapshot dropped are deleted, as the game loop does.
    plat::Scene::Active().FlushDestroyed();
    return 0;
}
