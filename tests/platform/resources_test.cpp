/*
 * Checks how plat::Resources turns a name without an extension into a file under one root folder,
 * and which names it refuses.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/resource_path.h"
#include "support/temp_dir.h"

namespace {

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The final 1 overwrites a value already in the environment; TearDown unsets it, as the
        // variable belongs to the whole process.
        setenv("KORDAVEA_RESOURCES", dir.str().c_str(), 1);
        std::filesystem::create_directories(dir.path() / "Shaders");
        std::ofstream(dir / "world.json") << R"({"islands":[]})";
        std::ofstream(dir / "Shaders/Sea.vert") << "void main() {}";
        std::ofstream(dir / "Shaders/Sea.frag") << "void main() {}";
        std::ofstream(dir / "note.txt") << "текст";
    }
    void TearDown() override { unsetenv("KORDAVEA_RESOURCES"); }
    test::TempDir dir{"kordavea-res"};
};

TEST_F(ResourcesTest, FindsByPathWithAnyKnownExtension) {
    EXPECT_EQ(plat::Resources::Find("world"), dir / "world.json");
    // Sea.vert and Sea.frag both match; the .vert file wins.
    EXPECT_EQ(plat::Resources::Find("Shaders/Sea"), dir / "Shaders/Sea.vert");
    EXPECT_EQ(plat::Resources::LoadText("note"), "текст");
    EXPECT_EQ(plat::Resources::LoadText("world"), R"({"islands":[]})");
}

TEST_F(ResourcesTest, MissingOrEscapingPathsGiveNone) {
    // This file really exists just above the root, so "../outside" is refused for leaving the
    // root, not for being missing. "Shaders" exists too, but as a folder.
    std::ofstream(dir.path().parent_path() / "outside.json") << "{}";
    for (const char* p : {"nothing", "", "../outside", "Shaders/../../outside", "/etc/passwd", "Shaders"}) {
        EXPECT_EQ(plat::Resources::Find(p), "") << p;
        EXPECT_FALSE(plat::Resources::LoadText(p).has_value()) << p;
    }
    std::filesystem::remove(dir.path().parent_path() / "outside.json");
}

}  // namespace
