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

namespace ondalis::test {

// How a program of ours is run from a test.
struct Launch {
    std::vector<std::string> args{};
    // NAME=value pairs ahead of the test's own environment, so they win over it; with
    // `inheritEnv` false the child gets these alone.
    std::vector<std::string> env{};
    bool inheritEnv = true;
    std::string out{};  // standard output to this file
    std::string err{};  // standard error to this file; empty: to `out` as well
};

// A program of ours as a child process; killed outright if a failed test leaves it running.
struct ChildProcess {
    pid_t pid = -1;

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid > 0) kill();
    }

    void start(const char* program, const Launch& launch) {
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envText = launch.env;
        if (launch.inheritEnv)
            for (char** e = environ; *e; ++e) envText.push_back(*e);  // the first name wins
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, launch.out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (launch.err.empty())
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, launch.err.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only stdio: an inherited pty descriptor would keep the test's line up in the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid = -1;
        ASSERT_EQ(spawned, 0) << program;
    }

    // The wait status, or -1 if it did not end within `limit` (or never started).
    int waitExit(std::chrono::milliseconds limit) {
        if (pid <= 0) return -1;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        return status;
    }

    // Ends it at once; its wait status.
    int kill() {
        if (pid <= 0) return -1;
        int status = 0;
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

}  // namespace ondalis::test
