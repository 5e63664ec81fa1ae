#pragma once
// The application: command line, data folder, scene restart, quit, stopwatch.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct Options {
    std::optional<std::string> host;      // --host HOST[:PORT]
    std::string caFile;                   // --ca-file PEM: an extra trusted CA
    std::string dataDir;                  // --data-dir DIR (empty: the per-user data folder)
    bool headless = false;                // --headless
    int width = 1280, height = 800;       // --size WxH
    bool touch = false;                   // --touch: behave as a touchscreen device
    float dpi = 0;                        // --dpi N (0: what the display reports)
    long frames = -1;                     // --frames N (quit after N frames; -1: run on)
    float sceneScale = 0;                 // --scene-scale F: 3D scene resolution (0: by the renderer)
    std::string screenshot;               // --screenshot FILE (the last frame as PNG)
    bool nologin = false;                 // -nologin
    bool probeUnknown = false;            // --probe-unknown
    bool previewWorld = false;            // --preview-world X,Y: the world seen from game point (X, Y)
    float previewX = 0, previewY = 0;     //   game units, inside the 25000-unit world
    std::optional<float> previewHeading;  // --preview-heading H: looking along game heading H° (none: south)
    bool meterLog = false;                // --meter-log: the frame meter's line goes to the log
    std::string inputScript;              // --input-script FILE: scripted input (input_script.h)
    std::string netStats;                 // --net-stats FILE: network figures at exit, JSON
    std::string dumpHud;            // --dump-hud FILE: the HUD layout of the first GUI event at sea, JSON
    std::string exportAudio;        // --export-audio DIR: the effects and music as WAV files, then exit
    double exportSeconds = 20;      // --seconds N: how much music --export-audio writes
    bool help = false;              // --help
    std::vector<std::string> args;  // the whole command line, for HasArg
};

// HOST[:PORT] as --host takes it: a name or an address ("[v6]" for IPv6), nothing that could change
// what "https://HOST/..." or "wss://HOST/..." mean.
bool ValidHost(const std::string& s);

// Parses argv. On a bad argument returns nothing and sets error to a Russian message.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& argv, std::string& error);
std::string HelpText();

struct App {
    static const Options& options();
    static void SetOptions(Options o);
    static bool HasArg(const std::string& arg);  // exact match on the process command line

    static const std::string& DataDir();  // created on first use
    static void SetDataDir(const std::string& dir);
    static std::string ResourceDir();

    // The active scene is rebuilt at the end of this frame.
    static void RestartScene();
    static bool RestartRequested();
    static void ClearRestart();

    static void Quit();
    static bool QuitRequested();
};

// High-resolution stopwatch.
class Stopwatch {
  public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    void Restart() { start_ = std::chrono::steady_clock::now(); }
    double ElapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace plat
