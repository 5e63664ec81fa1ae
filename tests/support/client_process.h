#pragma once
// Runs the real client binary as a child process, for integration tests.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test {

struct ClientRun {
    int exitCode = -1;   // -1: killed after the deadline
    std::string output;  // stdout and stderr together
    bool timedOut = false;
};

// Starts kordavea with the arguments and extra environment (others inherited, minus the sign-in
// variables), waits at most timeoutSeconds, and kills it after that.
ClientRun RunClient(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                    double timeoutSeconds = 60);

// The same, calling watch(pid) every 20 ms while the client runs, until it returns true.
ClientRun RunClientWatched(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::function<bool(int pid)>& watch, double timeoutSeconds = 60);

// The same with a real window on a fresh Xvfb display of 1280 × 800 (a private Xvfb). In sanitizer builds
// leak checks stay with the headless runs: the windowed one loads Mesa's drivers through SDL.
ClientRun RunWindowedClient(const std::vector<std::string>& args, double timeoutSeconds = 120);

// The same on a display of w × h pixels, for windows larger than the default display.
ClientRun RunWindowedClientOn(int w, int h, const std::vector<std::string>& args,
                              double timeoutSeconds = 120);
// The same with extra environment, as RunClient.
ClientRun RunWindowedClientOn(int w, int h, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, double timeoutSeconds = 120);

// Any program (argv[0] and its arguments) on a fresh Xvfb display, as RunWindowedClient.
ClientRun RunUnderXvfb(const std::vector<std::string>& argv, double timeoutSeconds = 120);
ClientRun RunUnderXvfbOn(int w, int h, const std::vector<std::string>& argv, double timeoutSeconds = 120);

}  // namespace test
