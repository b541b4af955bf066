/*
 * Runs the command-line program as a child process for tests. Start forks and execs it with extra
 * environment entries, stdout and stderr sent to files in a given directory, and stdin from
 * /dev/null or a pseudo-terminal, optionally as another user. Type writes to that terminal,
 * WaitForOutput polls the output files, and Signal sends the child a signal. Finish reaps the
 * child within a deadline and collects the exit code and both outputs. Start comes first; Finish
 * sets m_pid to -1, so Signal does nothing afterwards. RunCli combines Start and Finish with a
 * 120-second bound.
 */
#include "tests/cli/CliProcess.h"

#include "platform/Clock.h"

#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {
namespace {

// A missing or unreadable file yields an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

CliProcess::~CliProcess() {
    // Only set when Start opened a pseudo-terminal.
    if (m_terminal >= 0)
        ::close(m_terminal);
}

bool CliProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser,
                       CliStreams streams) {
    static int serial = 0;
    // A counter shared by all Starts in this process, so each run gets its own cli-N.out and
    // cli-N.err.
    const std::string stem = "cli-" + std::to_string(++serial);
    m_out = dir / (stem + ".out");
    m_err = dir / (stem + ".err");

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(env);
    for (char** e = environ; *e != nullptr; ++e)
        envStore.emplace_back(*e); // earlier entries win for getenv
    std::vector<char*> envp;
    envp.reserve(envStore.size() + 1);
    for (std::string& entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string terminalPath = "/dev/null";
    if (streams.terminalInput) {
        // O_NOCTTY keeps this process from taking the terminal as its controlling one; grantpt and
        // unlockpt must succeed before the child can open the slave side.
        m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0)
            return false;
        terminalPath = ::ptsname(m_terminal); // NOLINT(concurrency-mt-unsafe): one test thread opens ptys
    }
    int outputPipe[2] = {-1, -1};
    // With closedOutput, the child writes to a pipe whose read end is closed in both processes, so
    // its output meets a broken pipe instead of a file.
    if (streams.closedOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0)
        return false;
    // Created empty, so that a test waiting for output can read it at once.
    std::ofstream(m_out).close();
    std::ofstream(m_err).close();

    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        // The child opens the pty slave read-write so the program can use it as a terminal;
        // otherwise stdin is /dev/null.
        const int in = ::open(terminalPath.c_str(), streams.terminalInput ? O_RDWR : O_RDONLY);
        if (outputPipe[0] >= 0)
            ::close(outputPipe[0]); // the reader is gone before the first line is written
        const int out =
            outputPipe[1] >= 0 ? outputPipe[1] : ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 126 marks a child that could not set up its streams, and 127 marks an execve
        // that returned.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        // Groups and the group id are dropped before the user id; after setuid the process could
        // no longer change them.
        if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                            ::setuid(static_cast<uid_t>(asUser)) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent closes both ends, so no reader remains for the child's output.
    if (outputPipe[0] >= 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
    }
    return true;
}

void CliProcess::Type(const std::string& text) const {
    // Does nothing without a terminal; the write's result is ignored.
    if (m_terminal >= 0)
        (void)!::write(m_terminal, text.data(), text.size());
}

bool CliProcess::WaitForOutput(const std::string& text, int timeoutMs, bool fromStderr) const {
    constexpr std::uint32_t kPollMs = 20;
    const std::uint64_t deadline = platform::Clock::NowMs() + static_cast<std::uint64_t>(timeoutMs);
    // Rereads the whole file every 20 ms, so text split over several writes is still found.
    while (ReadAll(fromStderr ? m_err : m_out).find(text) == std::string::npos) {
        if (platform::Clock::NowMs() > deadline)
            return false;
        platform::Clock::Sleep(kPollMs);
    }
    return true;
}

void CliProcess::Signal(int signal) const {
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

CliResult CliProcess::Finish(int timeoutMs) {
    CliResult result;
    int status = 0;
    constexpr std::uint32_t kPollMs = 20;
    const std::uint64_t deadline = platform::Clock::NowMs() + static_cast<std::uint64_t>(timeoutMs);
    // WNOHANG polls every 20 ms until the child ends. At the deadline it is killed with SIGKILL
    // and reaped with a blocking wait.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (platform::Clock::NowMs() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        platform::Clock::Sleep(kPollMs);
    }
    m_pid = -1;
    result.exited = WIFEXITED(status);
    // A child ended by a signal, including the kill above, reports exited false and exitCode -1.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(m_out);
    result.err = ReadAll(m_err);
    return result;
}

CliResult RunCli(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser) {
    CliProcess process;
    // If Start fails, a default CliResult is returned without waiting.
    if (!process.Start(program, args, env, dir, asUser))
        return {};
    return process.Finish(120000);
}

} // namespace clitest
