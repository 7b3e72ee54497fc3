// Tools run as processes by their tests: started with every signal at its
// default action, their standard error in a file, a pipe or a terminal,
// waited for with a time limit; and the folders they write, listed.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace toolprocess {

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a started tool's standard error goes.
enum class Errors {
    File,       // a file, read once the tool ends
    Pipe,       // a pipe read by the test
    ClosedPipe, // a pipe whose reading end is closed: a write raises SIGPIPE
    Terminal,   // a pseudo-terminal read by the test
};

// A tool started with `args` (through `program`, when given, e.g. a shell
// that prepares something first), its output kept in files or read from a
// pipe or a terminal as it comes.
struct RunningTool {
    pid_t pid = 0;
    std::string outputPath;
    std::string errorsPath;
    int errorsFd = -1; // the reading end of a pipe or terminal
    std::string errors;
};

// Its output files are kept in `outputDir`, which must exist.
inline RunningTool startTool(const std::string& path, const std::vector<std::string>& args,
                             const std::string& outputDir,
                             const std::vector<std::string>& program = {},
                             Errors errors = Errors::File) {
    static int started = 0;
    RunningTool tool;
    std::string stem =
        outputDir + "/run-" + std::to_string(::getpid()) + "-" + std::to_string(++started);
    tool.outputPath = stem + ".stdout";
    tool.errorsPath = stem + ".stderr";
    std::vector<std::string> all = program;
    all.push_back(path);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, tool.outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pipeEnds[2] = {-1, -1};
    switch (errors) {
    case Errors::File:
        posix_spawn_file_actions_addopen(&actions, 2, tool.errorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Errors::Pipe:
    case Errors::ClosedPipe:
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            return tool;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        if (errors == Errors::ClosedPipe) {
            ::close(pipeEnds[0]);
        } else {
            tool.errorsFd = pipeEnds[0];
        }
        break;
    case Errors::Terminal: {
        tool.errorsFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tool.errorsFd < 0 || ::grantpt(tool.errorsFd) != 0 || ::unlockpt(tool.errorsFd) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return tool;
        }
        posix_spawn_file_actions_addopen(&actions, 2, ::ptsname(tool.errorsFd), O_WRONLY | O_NOCTTY,
                                         0);
        break;
    }
    }
    if (tool.errorsFd >= 0) {
        ::fcntl(tool.errorsFd, F_SETFL, O_NONBLOCK);
    }
    // The tool starts with every signal's default action, as from a shell,
    // whatever the test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&tool.pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        tool.pid = 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
    }
    return tool;
}

// Takes in what the tool has written to a pipe or terminal so far.
inline void readErrors(RunningTool* tool) {
    char buffer[4096];
    for (ssize_t got;
         tool->errorsFd >= 0 && (got = ::read(tool->errorsFd, buffer, sizeof(buffer))) > 0;) {
        tool->errors.append(buffer, (size_t)got);
    }
}

// Waits for the tool to end; one that runs on past `seconds` (as it would
// if it worked before refusing its arguments) is killed and reported as 124.
inline ToolRun finishTool(RunningTool tool, int seconds = 120) {
    ToolRun run;
    if (tool.pid > 0) {
        int status = 0;
        for (int waited = 0;; waited++) {
            readErrors(&tool);
            pid_t done = waitpid(tool.pid, &status, WNOHANG);
            if (done == tool.pid) {
                run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (waited >= seconds * 100) {
                ::kill(tool.pid, SIGKILL);
                waitpid(tool.pid, &status, 0);
                run.exitCode = 124;
                break;
            }
            ::usleep(10000);
        }
    }
    readErrors(&tool);
    if (tool.errorsFd >= 0) {
        ::close(tool.errorsFd);
    }
    run.output = readText(tool.outputPath);
    run.errors = tool.errorsFd >= 0 ? tool.errors : readText(tool.errorsPath);
    std::remove(tool.outputPath.c_str());
    std::remove(tool.errorsPath.c_str());
    return run;
}

// The names in a folder, sorted.
inline std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    for (dirent* entry; dir != nullptr && (entry = ::readdir(dir)) != nullptr;) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir != nullptr) {
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until a running tool catches SIGINT, as /proc shows.
inline bool waitUntilCatching(pid_t pid, int seconds) {
    for (int waited = 0; waited < seconds * 100; waited++) {
        std::string status = readText("/proc/" + std::to_string(pid) + "/status");
        size_t at = status.find("SigCgt:");
        if (at != std::string::npos) {
            unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
            if (caught & (1ull << (SIGINT - 1))) {
                return true;
            }
        }
        ::usleep(10000);
    }
    return false;
}
} // namespace toolprocess
