#pragma once
// The command-line runner as a child process: its arguments, extra environment, standard input
// from /dev/null (no terminal), standard output and error captured in files.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct CliResult {
    bool exited = false; // ended through exit (not killed by a signal)
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // `program` runs with `args`, the environment plus `env` ("NAME=value"); its output goes to
    // files in `dir`. With `asUser` (a uid, when the test runs as root) the child drops to it.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser = -1);
    void Signal(int signal) const;
    // Waits for the child's end (at most `timeoutMs`; then it is killed) and collects its output.
    CliResult Finish(int timeoutMs);

private:
    pid_t m_pid = -1;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

// Start and Finish in one.
CliResult RunCli(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser = -1);

} // namespace clitest
