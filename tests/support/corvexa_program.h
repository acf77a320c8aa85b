#pragma once

// The real corvexa program run as a child process by the whole-program tests.
// Header-only: the program's path comes from the including test program's
// CORVEXA_BINARY_DIR.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cx_test {

inline const char *const kCorvexaProgram = CORVEXA_BINARY_DIR "/bin/corvexa";

// An environment variable for the child: set to the value, or removed.
struct EnvVar {
    std::string name;
    std::optional<std::string> value;
};

// A child process whose standard output goes to a file, and its standard
// error to the same file or, when given, to a file of its own. It runs
// headless (offscreen video) unless `env` says otherwise.
class Program {
  public:
    Program(const std::vector<std::string> &args, const std::filesystem::path &output,
            const std::vector<EnvVar> &env = {}, const std::filesystem::path &errors = {},
            const std::filesystem::path &workingDir = {}) {
        // Emptied before the child starts: a caller waiting for a text must
        // not find it in the output of an earlier run to the same file.
        std::ofstream(output, std::ios::trunc);
        if (!errors.empty()) {
            std::ofstream(errors, std::ios::trunc);
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) {
                _exit(126);
            }
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(errors.empty() ? fd : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            setenv("SDL_RENDER_DRIVER", "software", 1);
            // A runner started in the background hands down an ignored SIGINT,
            // which would keep the interrupt from ever reaching the program.
            signal(SIGINT, SIG_DFL);
            for (const EnvVar &var : env) {
                if (var.value) {
                    setenv(var.name.c_str(), var.value->c_str(), 1);
                } else {
                    unsetenv(var.name.c_str());
                }
            }
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(kCorvexaProgram));
            for (const std::string &a : args) {
                argv.push_back(const_cast<char *>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(kCorvexaProgram, argv.data());
            _exit(127);
        }
    }

    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void interrupt() const { sendSignal(SIGINT); }
    void sendSignal(int number) const { kill(pid_, number); }
    pid_t pid() const { return pid_; }
    // True once a wait saw the program end.
    bool exited() const { return exited_; }

    // The exit code, or -1 when the program did not end in time or died of a signal.
    int wait(std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Polls the condition until it holds (true) or the time is up (false).
inline bool waitFor(const std::function<bool()> &condition, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace cx_test
