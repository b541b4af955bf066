// A system that refuses the run a thread (address space, thread limits) ends the run with a
// message and exit code 1 before anything reaches the pager, instead of waiting for ever.
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// With a stack limit this large every new thread asks for more address space than the machine
// has, so thread creation fails while the main thread runs normally.
constexpr const char* kHugeStackLimit = "--stack=2000000000000";
constexpr const char* kPrlimit = "/usr/bin/prlimit";

TEST(CliResources, AThreadTheSystemRefusesEndsTheRunWithAMessageAndSendsNothing) {
    if (::access(kPrlimit, X_OK) != 0)
        GTEST_SKIP() << kPrlimit << " is missing";
    const testsupport::TempDir temp("corvane-cli-res");
    const fs::path& dir = temp.Path();
    ASSERT_TRUE(demokit::WriteKit(dir / "Samples", "VP100US1", 4));
    pagersim::PagerSimOptions options;
    options.sysroot = dir / "root";
    options.ttyNumber = 0;
    pagersim::PagerSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    const clitest::CliResult result = clitest::RunCli(
        kPrlimit, {kHugeStackLimit, CORVANE_CLI_PATH, "--codeplug", "default"},
        {"CORVANE_SYSROOT=" + (dir / "root").string(), "CORVANE_SAMPLES_DIR=" + (dir / "Samples").string()},
        dir);
    sim.Stop();

    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find("out of resources"), std::string::npos)
        << result.out << result.err;
    const auto transcript = sim.Transcript();
    EXPECT_TRUE(std::none_of(transcript.begin(), transcript.end(),
                             [](const auto& e) { return e.direction == pagersim::Direction::Received; }));
}

} // namespace
