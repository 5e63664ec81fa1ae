#pragma once
// A fresh device for client tests: an empty data folder with its preference file and a file-backed
// secure store, a manual clock, an empty input state and a capture of every log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/temp_dir.h"

class ClientEnv : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Options of the process command line for App::HasArg and App::options.
    void SetArgs(const std::vector<std::string>& args);
    // Presses (this frame) or holds keys in the input snapshot.
    static void Press(int key);
    static void Hold(int key, bool held = true);
    static void NextFrame();  // clears what was pressed this frame

    bool Logged(const std::string& part) const;  // any line containing part
    std::vector<std::string> Lines() const;

    std::filesystem::path dataDir;
    std::unique_ptr<test::TempDir> temp_;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<plat::log::Level, std::string>> lines_;
};
