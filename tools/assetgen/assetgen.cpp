// kordavea_assetgen: writes the client's original art into a resource folder: the six ship models
// (Ships/<Class>.glb), the flags (Ships/flag_*.png) and the sails (Ships/sail.png, sail_1…5.png),
// the puff masks (Ships/puff_smoke.png, Ships/puff_foam.png), and the harbour: the twelve service
// buildings, the small house, the pier section, the forts (Port/Fort1…3.glb), the buoy, the flag pole,
// the palm and rock, and the wrecks (Port/Wreck1…3.glb).
//
// Everything is made from code and is deterministic, so no binary art is kept in the repository:
// the build runs this into its resource tree (target kordavea_assets) whenever the generator changes.
//
//   kordavea_assetgen RESOURCE_DIR
#include <cstdio>
#include <string>

#include "assetgen/glb.h"
#include "assetgen/harbour.h"
#include "assetgen/props.h"
#include "assetgen/ships.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kordavea_assetgen RESOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    int failed = 0;
    auto put = [&](const std::string& rel, const std::vector<uint8_t>& bytes) {
        if (bytes.empty() || !assetgen::WriteFile(root + "/" + rel, bytes)) {
            std::fprintf(stderr, "kordavea_assetgen: cannot write %s/%s\n", root.c_str(), rel.c_str());
            ++failed;
        }
    };
    for (const auto& spec : assetgen::ShipSpecs())
        put("Ships/" + spec.name + ".glb", assetgen::Glb(assetgen::Ship(spec)));
    for (int n = 0; n < 8; ++n) {
        const auto im = assetgen::Flag(n);
        put(std::string("Ships/") + assetgen::kFlagNames[n] + ".png",
            assetgen::Png(im.width, im.height, im.rgba));
    }
    for (int p = 0; p <= 5; ++p) {
        const auto im = assetgen::Sail(p);
        put("Ships/" + (p == 0 ? std::string("sail") : "sail_" + std::to_string(p)) + ".png",
            assetgen::Png(im.width, im.height, im.rgba));
    }
    for (bool foam : {false, true}) {
        const auto im = assetgen::PuffMask(foam);
        put(foam ? "Ships/puff_foam.png" : "Ships/puff_smoke.png",
            assetgen::Png(im.width, im.height, im.rgba));
    }
    for (const auto& b : assetgen::Buildings())
        put(std::string("Port/") + b.model + ".glb", assetgen::Glb(b.make()));
    put("Port/HouseSmall.glb", assetgen::Glb(assetgen::HouseSmall()));
    put("Port/PierSection.glb", assetgen::Glb(assetgen::PierSection()));
    for (int level = 1; level <= 3; ++level)
        put("Port/Fort" + std::to_string(level) + ".glb", assetgen::Glb(assetgen::Fort(level)));
    put("Port/Buoy.glb", assetgen::Glb(assetgen::Buoy()));
    put("Port/FlagPole.glb", assetgen::Glb(assetgen::FlagPole()));
    put("Port/Palm.glb", assetgen::Glb(assetgen::Palm()));
    put("Port/Rock.glb", assetgen::Glb(assetgen::Rock()));
    for (int n = 1; n <= 3; ++n)
        put("Port/Wreck" + std::to_string(n) + ".glb", assetgen::Glb(assetgen::Wreck(n)));
    return failed ? 1 : 0;
}
