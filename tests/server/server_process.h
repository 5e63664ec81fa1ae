#pragma once
// kordavea-server started as a child process on 127.0.0.1:0: the constructor waits for its
// "listening on" line and reads the port and the CA file from what it prints.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stest {

class ServerProcess {
  public:
    // port 0: a free one; a restart passes the port of the first run, where clients remember it.
    explicit ServerProcess(const std::string& dataDir, std::vector<std::string> extra = {}, uint16_t at = 0) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {KORDAVEA_SERVER_BINARY, "--listen",
                                         "127.0.0.1:" + std::to_string(at), "--data-dir", dataDir};
        // Two computer ships unless the test asks for its own number.
        bool bots = false;
        for (const auto& e : extra) bots = bots || e == "--bots";
        if (!bots) args.insert(args.end(), {"--bots", "2"});
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
        char line[4096];
        while (std::fgets(line, sizeof line, out_)) {
            const std::string l(line);
            stdout_ += l;
            if (l.rfind("CA: ", 0) == 0) ca = l.substr(4, l.size() - 5);
            if (l.rfind("listening on 127.0.0.1:", 0) == 0) {
                port = static_cast<uint16_t>(std::stoi(l.substr(23)));
                break;
            }
        }
    }
    ~ServerProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    // SIGTERM, then the exit status (-1 when it had to be killed after 15 s).
    int Stop() {
        Terminate();
        for (int i = 0; i < 1500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // SIGTERM without waiting for the exit; Stop() then waits.
    void Terminate() { ::kill(pid_, SIGTERM); }
    // SIGKILL: the process ends at once, with nothing stored that was not stored already.
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

    uint16_t port = 0;
    std::string ca;

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string stdout_;
    bool reaped_ = false;
};

}  // namespace stest
