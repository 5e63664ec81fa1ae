/*
 * Starts a program as a child process, alone or on a private Xvfb display, and hands back its exit
 * code and combined output. The public functions only build the argument list; Run does the
 * forking, polling, deadline and reading of the output. The windowed variants go through XvfbRun,
 * which starts the display server, learns its number, calls Run with DISPLAY set and ends the
 * server afterwards. Each call blocks until its children are reaped.
 */
#include "support/client_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // Output goes to a file rather than a pipe, so a talkative child never blocks on a full pipe
    // while the parent only polls for its end.
    const std::string outPath = tmp / "output.txt";

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const std::string key = s.substr(0, s.find('='));
        // A variable given in env is dropped here and appended below, so its name appears once.
        // The two sign-in variables are not inherited, yet a test can still pass them through env.
        if (key == "KORDAVEA_LOGIN" || key == "KORDAVEA_PASSWORD" || env.count(key)) continue;
        envStrings.push_back(s);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);

    std::vector<char*> argv, envp;
    // argv and envp hold pointers into these strings, so neither string vector may change from
    // here until the exec.
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    ClientRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            // Both streams share one open file and so one offset: their writes follow each other
            // instead of overwriting.
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when the exec fails. _exit skips the exit handlers and unflushed buffers
        // copied by the fork; the caller sees exit code 127.
        _exit(127);
    }
    if (pid < 0) return run;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool watching = static_cast<bool>(watch);
    for (;;) {
        // The exit test comes first, so watch gets only a pid not yet reaped, which the system
        // cannot have given to another process.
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
    // A child ended by a signal, such as a crash, keeps -1 with timedOut false; exit(3) gives 3.
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(outPath);
    std::stringstream ss;
    ss << in.rdbuf();
    run.output = ss.str();
    return run;
}

// The program on a fresh Xvfb display of w × h, with extra environment.
ClientRun XvfbRun(int w, int h, const std::vector<std::string>& program,
                  const std::map<std::string, std::string>& extraEnv, double timeoutSeconds);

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
    return RunWindowedClientOn(w, h, args, {}, timeoutSeconds);
}

ClientRun RunWindowedClientOn(int w, int h, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, double timeoutSeconds) {
    std::vector<std::string> argv{KORDAVEA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return XvfbRun(w, h, argv, env, timeoutSeconds);
}

ClientRun RunUnderXvfb(const std::vector<std::string>& program, double timeoutSeconds) {
    return RunUnderXvfbOn(1280, 800, program, timeoutSeconds);
}

ClientRun RunUnderXvfbOn(int w, int h, const std::vector<std::string>& program, double timeoutSeconds) {
    return XvfbRun(w, h, program, {}, timeoutSeconds);
}

namespace {

ClientRun XvfbRun(int w, int h, const std::vector<std::string>& program,
                  const std::map<std::string, std::string>& extraEnv, double timeoutSeconds) {
    // Xvfb picks a free display itself and writes its number to a pipe (-displayfd): several of these
    // at once never race for one display as `xvfb-run -a` can, where the loser waits for ever.
    ClientRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.output = "pipe for Xvfb failed";
        return run;
    }
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 once Xvfb dies; otherwise the
    // loop would wait out its ten seconds.
    close(fds[1]);
    if (xvfb < 0) {
        close(fds[0]);
        run.output = "Xvfb did not start";
        return run;
    }
    // The display number, a line; nothing within ten seconds means no server.
    std::string display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A blocking read could outlast the deadline; this way it returns -1 while nothing is there
    // and the loop sleeps 10 ms.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (display.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            display.append(buf, static_cast<size_t>(n));
        else if (n == 0)
            break;  // Xvfb ended
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fds[0]);
    if (display.find('\n') != std::string::npos) {
        // The number can arrive in pieces, hence the wait for the newline: 99 and a newline give
        // DISPLAY :99.
        display.erase(display.find('\n'));
        // Many windowed runs share the machine in a test run: the software renderer gets two
        // threads each rather than one per core apiece.
        std::map<std::string, std::string> env = extraEnv;
        // insert leaves existing keys alone, so a caller's extraEnv wins over these defaults.
        env.insert({{"ASAN_OPTIONS", "detect_leaks=0"},
                    {"DISPLAY", ":" + display},
                    {"LP_NUM_THREADS", "2"},
                    // No sound device: the tests need none, and a sound library could fork a
                    // sound server from the client's threads.
                    {"SDL_AUDIODRIVER", "dummy"}});
        run = Run(program, env, timeoutSeconds);
    } else {
        run.output = "Xvfb gave no display number";
    }
    // Until waitpid reaps it, the pid stays Xvfb's own even if it has already died, so the signal
    // cannot hit another process.
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return run;
}

}  // namespace

}  // namespace test
