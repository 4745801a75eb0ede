#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifndef ONDALIS_SIM_PATH
#error "a test that runs the simulator defines ONDALIS_SIM_PATH"
#endif

namespace ondalis::test {

// The simulator process; killed outright if a failed test leaves it running.
struct SimProcess {
    pid_t pid = -1;
    ~SimProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start(const std::vector<std::string>& args, const std::string& log) {
        std::vector<char*> argv{const_cast<char*>(ONDALIS_SIM_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Only stdio: an inherited pty descriptor would keep the test's line up in the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The exit status, or -1 if it did not exit in time.
    int waitExit(std::chrono::milliseconds limit) {
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        return status;
    }
};

}  // namespace ondalis::test
