#include "tests/cli/CliProcess.h"

#include "platform/Clock.h"

#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool CliProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser) {
    static int serial = 0;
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

    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                            ::setuid(static_cast<uid_t>(asUser)) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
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
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(m_out);
    result.err = ReadAll(m_err);
    return result;
}

CliResult RunCli(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser) {
    CliProcess process;
    if (!process.Start(program, args, env, dir, asUser))
        return {};
    return process.Finish(120000);
}

} // namespace clitest
