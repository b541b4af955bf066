/*
 * Runs the runner as a child of /usr/bin/time and measures it: posix_spawn starts time in a new
 * process group with standard input from /dev/null and both outputs in files, a pidfd polled up to
 * the bound sees the end or triggers a kill of the group, wait4 reaps time and yields the CPU
 * time, and the last line of time's report gives the peak memory. Wall time runs on the steady
 * clock from just before the spawn to the end of the poll, so reaping after a kill is not counted.
 */
#include "bench/station/MeasuredRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchstation {
namespace {

// posix_spawn does not search PATH, so the full path is needed.
constexpr const char* kTimeProgram = "/usr/bin/time";

// 1 s and 250000 us give 1.25.
double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Appends to the whole path rather than replacing an extension: "x/alone-1" gives "x/alone-1.out".
std::filesystem::path WithSuffix(const std::filesystem::path& files, const char* suffix) {
    return files.string() + suffix;
}

} // namespace

SRunnerFigures RunMeasured(const std::filesystem::path& runner, const std::vector<std::string>& args,
                           const std::filesystem::path& files, std::uint32_t boundS) {
    SRunnerFigures figures;
    const std::string timeReport = WithSuffix(files, ".time").string();
    const std::string outFile = WithSuffix(files, ".out").string();
    const std::string errFile = WithSuffix(files, ".err").string();
    // "-f %M" makes time report only the peak resident size in kilobytes, and "-o" sends that
    // report to its own file, so the runner's standard error stays unmixed.
    std::vector<std::string> command{kTimeProgram, "-f", "%M", "-o", timeReport, runner.string()};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // The pointers point into command's strings, which must stay unchanged until the spawn
    // returns.
    for (std::string& arg : command)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    // A group of its own: a runner that outlives its bound goes together with GNU time.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, kTimeProgram, &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns with started false and every other figure at its default.
    if (spawned != 0)
        return figures;
    figures.started = true;

    // The end is seen the moment it comes, and a hung runner cannot hold the benchmark forever.
    // Through syscall: glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // If pidfd_open fails there is no bound: wait4 below blocks until the runner ends, and
    // timedOut stays false.
    if (pidFd >= 0) {
        pollfd ended{pidFd, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&ended, 1, static_cast<int>(boundS * 1000));
        while (ready < 0 && errno == EINTR);
        ::close(pidFd);
        // The negative pid addresses the whole group set at spawn, so the runner that time started
        // dies with it.
        if (ready == 0) {
            figures.timedOut = true;
            ::kill(-pid, SIGKILL);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    // Reaping time gives rusage covering time itself plus its reaped child, the runner.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    figures.wallS = std::chrono::duration<double>(end - start).count();
    figures.cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // GNU time passes its child's exit code on as its own.
    figures.exited = WIFEXITED(status) && !figures.timedOut;
    // A runner that exits with 3 makes time exit with 3, giving exitCode 3; a signal gives -1.
    figures.exitCode = figures.exited ? WEXITSTATUS(status) : -1;
    // Its last line; a line before it tells a non-zero exit.
    std::ifstream report(timeReport);
    long peakKb = 0;
    // The last non-empty line wins: after "Command exited with non-zero status 3" and then "5120",
    // peakKb is 5120.
    for (std::string line; std::getline(report, line);)
        if (!line.empty())
            peakKb = std::atol(line.c_str());
    // 5120 kB gives 5.0 MB; a missing or empty report leaves 0.
    figures.peakMb = static_cast<double>(peakKb) / 1024.0;
    return figures;
}

} // namespace benchstation
