// Runs a piece of a test in a child process with a time limit, so that a call that would block
// for ever (an open of a pipe, a read of a device) fails the test instead of freezing it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

struct DeadlineResult {
    bool finished = false;  // false: still running at the deadline, and killed
    std::string problem;    // what `fn` returned ("" when all it checked held)
};

// Forks; the child runs `fn` and hands back the text it returns. The parent waits at most
// `seconds`, then kills the child.
inline DeadlineResult RunWithDeadline(const std::function<std::string()>& fn, int seconds = 20) {
    DeadlineResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.problem = "no pipe";
        return result;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string problem = fn();
        std::size_t done = 0;
        while (done < problem.size()) {
            ssize_t n = ::write(fds[1], problem.data() + done, problem.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool eof = false;
    while (!eof) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            eof = true;
        } else {
            result.problem.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (!eof) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.finished = eof && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace testsupport
