#include "support/client_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace test {

namespace {

ClientRun Run(std::vector<std::string> argStrings, const std::map<std::string, std::string>& env,
              double timeoutSeconds, const std::function<bool(int pid)>& watch = {}) {
    TempDir tmp("kordavea-run");
    const std::string outPath = tmp / "output.txt";

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const std::string key = s.substr(0, s.find('='));
        if (key == "KORDAVEA_LOGIN" || key == "KORDAVEA_PASSWORD" || env.count(key)) continue;
        envStrings.push_back(s);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);

    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    ClientRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) return run;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool watching = static_cast<bool>(watch);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (watching && watch(pid)) watching = false;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(outPath);
    std::stringstream ss;
    ss << in.rdbuf();
    run.output = ss.str();
    return run;
}

}  // namespace

ClientRun RunClient(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    double timeoutSeconds) {
    std::vector<std::string> argv{KORDAVEA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(std::move(argv), env, timeoutSeconds);
}

ClientRun RunClientWatched(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::function<bool(int pid)>& watch, double timeoutSeconds) {
    std::vector<std::string> argv{KORDAVEA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(std::move(argv), env, timeoutSeconds, watch);
}

ClientRun RunWindowedClient(const std::vector<std::string>& args, double timeoutSeconds) {
    std::vector<std::string> argv{KORDAVEA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunUnderXvfb(argv, timeoutSeconds);
}

ClientRun RunWindowedClientOn(int w, int h, const std::vector<std::string>& args, double timeoutSeconds) {
    std::vector<std::string> argv{KORDAVEA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunUnderXvfbOn(w, h, argv, timeoutSeconds);
}

ClientRun RunUnderXvfb(const std::vector<std::string>& program, double timeoutSeconds) {
    return RunUnderXvfbOn(1280, 800, program, timeoutSeconds);
}

ClientRun RunUnderXvfbOn(int w, int h, const std::vector<std::string>& program, double timeoutSeconds) {
    std::vector<std::string> argv{"xvfb-run", "-a", "-s",
                                  "-screen 0 " + std::to_string(w) + "x" + std::to_string(h) + "x24"};
    argv.insert(argv.end(), program.begin(), program.end());
    return Run(std::move(argv), {{"ASAN_OPTIONS", "detect_leaks=0"}}, timeoutSeconds);
}

}  // namespace test
