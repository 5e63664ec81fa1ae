// libFuzzer target: arbitrary bytes as a model file. Nothing a file holds may crash the loader,
// trip a sanitizer or exhaust the stack; it loads or gives nothing.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "platform/model.h"
#include "platform/scene.h"

namespace {

const std::string& Folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kordavea-fuzz-models-XXXXXX";
        const char* d = mkdtemp(tmpl);
        const std::string path = d ? d : "/tmp";
        setenv("KORDAVEA_RESOURCES", path.c_str(), 1);
        plat::log::SetEcho(false);
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(Folder() + "/input.glb", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    plat::Models::ClearCache();
    plat::Models::Load("input");
    plat::Scene::Templates().Clear();
    return 0;
}
