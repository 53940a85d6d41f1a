#pragma once
// Runs the real executable from a test, with chosen environment variables, and collects what
// it printed and how it ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "address_space_cap.h"

struct ChildResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Caps for a child that runs hostile input, so that a fault cannot take the machine: bytes of
// address space (none where such caps cannot hold) and of any one file it writes (0: no cap). A
// file over its cap fails the write rather than ending the child, as a full disk would.
struct ChildLimits {
    rlim_t address_space = 0;
    rlim_t file_size = 0;
};

class ChildProcess {
public:
    // With `only_env` the child sees `env` and nothing of this process's environment.
    ChildProcess(std::vector<std::string> args, const std::map<std::string, std::string>& env,
                 const std::string& folder = ".", ChildLimits limits = {}, bool only_env = false) {
        // Everything the child needs is made before the fork: a child of a threaded process may
        // make only async-signal-safe calls until it execs, as another thread may have held the
        // allocator's lock when it forked (the sanitizer's allocator then waits for ever).
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = child_environment(env, only_env);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int out_pipe[2], err_pipe[2];
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            close(out_pipe[0]);
            close(err_pipe[0]);
            if (limits.address_space && kAddressSpaceCapsHold) {
                const rlimit cap{limits.address_space, limits.address_space};
                setrlimit(RLIMIT_AS, &cap);
            }
            if (limits.file_size) {
                const rlimit cap{limits.file_size, limits.file_size};
                setrlimit(RLIMIT_FSIZE, &cap);
                ::signal(SIGXFSZ, SIG_IGN);
            }
            if (chdir(folder.c_str()) != 0) _exit(127);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
    }

    void signal(int number) const { kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // Reads until the child closes its output; gives up (and kills it) after `limit`.
    ChildResult wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        ChildResult result;
        result.err = err_seen_;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                break;
            }
            pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            poll(fds, 2, 100);
            drain(out_fd_, fds[0].revents, result.out);
            drain(err_fd_, fds[1].revents, result.err);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // What the child has printed to standard output so far (for waiting on a line); its
    // standard error is read meanwhile into `errors_so_far`, so that a full pipe never stops it.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds limit, std::string& seen) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            poll(fds, 2, 100);
            drain(out_fd_, fds[0].revents, seen);
            drain(err_fd_, fds[1].revents, err_seen_);
            if (out_fd_ < 0) break;
        }
        return seen.find(text) != std::string::npos;
    }
    const std::string& errors_so_far() const { return err_seen_; }

private:
    // This process's environment with `env` over it, or `env` alone.
    static std::vector<std::string> child_environment(const std::map<std::string, std::string>& env, bool only_env) {
        std::vector<std::string> entries;
        if (!only_env)
            for (char** entry = environ; *entry; ++entry) {
                const std::string_view text = *entry;
                if (!env.contains(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
            }
        for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
        return entries;
    }

    static void drain(int& fd, short revents, std::string& into) {
        if (fd < 0 || !(revents & (POLLIN | POLLHUP))) return;
        char buffer[4096];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
        } else {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string err_seen_;
};
