// The fault soak: many whole runs in one process against the simulated pager, each with seeded
// random faults (refusals, silences, bad checksums, noise, split and late answers, the cradle
// pulled at a random command). Every run must end exactly once, in one of its endings (the
// success message, the keep path's quiet end, or one numbered message), with its port closed,
// within its bound, and leave the process with the file descriptors and threads it had.
//
//   CORVANE_SOAK_RUNS   number of runs (default 200)
//   CORVANE_SOAK_SEED   seed of the first run (default below); run i uses seed + i
#include "tests/soak/SoakRun.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "run/RunMessages.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/FaultRule.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pagersim::FaultAction;
using pagersim::FaultRule;

constexpr int kDefaultRuns = 200;
constexpr unsigned kDefaultSeed = 20170601;
constexpr double kClockSpeed = 20.0;
constexpr int kApplicationBlocks = 8;
constexpr const char* kModel = "VP100US1";
constexpr std::uint32_t kEraseMs = 60;
// No run may take longer than this in system time; the worst legitimate runs (every retry of a
// shape used up) take well under a minute.
constexpr std::uint32_t kRunBoundMs = 300000;

struct SCommand {
    std::uint8_t group;
    std::uint8_t command;
    std::uint32_t maxNth; // how many of them a run sends, roughly
};

// Every command of a run, firmware part and codeplug part.
constexpr SCommand kCommands[] = {
    {0x75, 0x70, 2}, {0x75, 0x60, 2}, {0x75, 0x63, 5},  {0x75, 0x62, 270}, {0x75, 0x64, 5},
    {0x75, 0x65, 1}, {0x75, 0x61, 2}, {0x70, 0x22, 2},  {0x70, 0x02, 8},   {0x70, 0x21, 2},
    {0x70, 0x7A, 2}, {0x70, 0x20, 2}, {0x70, 0x01, 30}, {0x70, 0x72, 2},
};
constexpr FaultAction kActions[] = {FaultAction::Refuse, FaultAction::Silence, FaultAction::WrongChecksum,
                                    FaultAction::Noise,  FaultAction::Split,   FaultAction::Delay};

unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

std::size_t Count(const char* dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

struct SResources {
    std::size_t fds;
    std::size_t threads;
    bool operator==(const SResources&) const = default;
};

SResources Resources() {
    return {Count("/proc/self/fd"), Count("/proc/self/task")};
}

// Threads leave /proc a moment after they have been joined; give them a little time.
SResources SettledResources(const SResources& wanted) {
    SResources now = Resources();
    for (int i = 0; i < 50 && !(now == wanted); ++i) {
        platform::Clock::Sleep(20);
        now = Resources();
    }
    return now;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsNumbered(const std::string& text) {
    for (const char* prefix : {"Read Error #", "Write Error #", "File Error #", "Communication Error #"})
        if (StartsWith(text, prefix))
            return true;
    return false;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find(" \r\n"));
}

struct SScenario {
    std::vector<FaultRule> rules;
    std::optional<SCommand> unplugAt;
    std::uint32_t unplugCount = 1;
    pagersim::Version firmwareVersion = pagersim::kDefaultFirmwareVersion;
    int answer = platform::IDYES;
    std::string text; // for the failure report
};

SScenario MakeScenario(std::mt19937& random) {
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    SScenario s;
    const std::uint32_t version = pick(10);
    s.firmwareVersion = version < 8    ? pagersim::Version{'R', '0', '1', '0', '7'}
                        : version == 8 ? pagersim::Version{'R', '0', '1', '0', '9'}
                                       : pagersim::Version{'R', '0', '1', '0', '8'};
    const int answers[] = {platform::IDYES, platform::IDNO, platform::IDNO, platform::IDCANCEL};
    s.answer = answers[pick(4)];
    s.text = "version " + std::string(s.firmwareVersion.begin(), s.firmwareVersion.end()) + ", answer " +
             std::to_string(s.answer);
    const std::uint32_t rules = pick(4);
    for (std::uint32_t r = 0; r < rules; ++r) {
        const SCommand& c = kCommands[pick(std::size(kCommands))];
        FaultRule rule;
        rule.group = c.group;
        rule.command = c.command;
        rule.nth = 1 + pick(c.maxNth);
        rule.count = pick(10) == 0 ? 0 : 1 + pick(6);
        rule.action = kActions[pick(std::size(kActions))];
        s.rules.push_back(rule);
        s.text += "; " + pagersim::RuleText(rule);
    }
    if (pick(8) == 0) {
        s.unplugAt = kCommands[pick(std::size(kCommands))];
        s.unplugCount = 1 + pick(s.unplugAt->maxNth);
        char text[64];
        std::snprintf(text, sizeof text, "; unplug at %02X:%02X #%u", s.unplugAt->group, s.unplugAt->command,
                      s.unplugCount);
        s.text += text;
    }
    return s;
}

class FaultSoak : public ::testing::Test {
protected:
    void SetUp() override {
        m_tempDir = std::make_unique<testsupport::TempDir>("corvane-soak");
        m_dir = m_tempDir->Path();
        ASSERT_TRUE(demokit::WriteKit(m_dir / "Samples", kModel, kApplicationBlocks));
        ::setenv("CORVANE_SYSROOT", (m_dir / "root").c_str(), 1);
        ::setenv("CORVANE_SAMPLES_DIR", (m_dir / "Samples").c_str(), 1);
        platform::Clock::SetSpeed(kClockSpeed);
    }
    void TearDown() override {
        platform::Clock::SetSpeed(1.0);
        ::unsetenv("CORVANE_SYSROOT");
        ::unsetenv("CORVANE_SAMPLES_DIR");
        m_tempDir.reset();
    }

    // One run against a fresh pager; the simulator and the unplugging thread are gone afterwards.
    soak::SRunRecord Run(const SScenario& s) {
        pagersim::PagerSimOptions options;
        options.sysroot = m_dir / "root";
        options.eraseMs = kEraseMs;
        auto sim = std::make_unique<pagersim::PagerSim>(options);
        std::string error;
        EXPECT_TRUE(sim->Start(&error)) << error;
        sim->SetFirmwareVersion(s.firmwareVersion);
        for (const FaultRule& rule : s.rules)
            sim->AddRule(rule);
        platform::Thread unplugger;
        if (s.unplugAt) {
            unplugger.Start("soak-unplug", [&sim, &s] {
                if (sim->WaitForCommand(s.unplugAt->group, s.unplugAt->command, s.unplugCount,
                                        platform::INFINITE))
                    sim->Unplug();
                return 0;
            });
        }
        const auto bound = std::chrono::milliseconds(kRunBoundMs / static_cast<int>(kClockSpeed));
        soak::SRunRecord record = soak::RunOnce(s.answer, bound + std::chrono::seconds(5));
        sim->Stop(); // also releases the unplugging thread's wait
        if (unplugger.Joinable())
            unplugger.Join();
        return record;
    }

    std::unique_ptr<testsupport::TempDir> m_tempDir;
    fs::path m_dir;
};

// The run's ending, for the tally; empty when the run broke a rule (the reason in `fault`).
std::string Ending(const soak::SRunRecord& r, std::string& fault) {
    std::vector<std::string> endings; // success, numbered messages and the self-program warning
    for (const soak::SBox& box : r.boxes)
        if (box.text == runtext::kSuccess || IsNumbered(box.text) || box.text == runtext::kSelfProgramWarning)
            endings.push_back(box.text);
    if (!r.finished)
        fault = "the run did not end within its bound";
    else if (r.endings != 1)
        fault = "the run ended " + std::to_string(r.endings) + " times";
    else if (r.portOpenAtEnd)
        fault = "the port was still open when the run ended";
    else if (r.readyAfter != 1)
        fault = "a new run cannot start";
    if (!fault.empty())
        return {};

    if (endings.empty() && r.result == RunResult::Succeeded)
        return "keep path's end (firmware left, codeplug kept)";
    if (endings.size() == 1 && endings[0] == runtext::kSuccess && r.result == RunResult::Succeeded)
        return "success message";
    if (endings.size() == 1 && r.result == RunResult::Failed)
        return IsNumbered(endings[0]) ? FirstLine(endings[0]) : "self-program warning (version refused)";
    // The keep path shows the success message before its two closing commands; a failure of
    // those follows it with its own numbered message.
    if (endings.size() == 2 && endings[0] == runtext::kSuccess && IsNumbered(endings[1]) &&
        r.result == RunResult::Failed)
        return "success message, then " + FirstLine(endings[1]) + " of the closing commands";
    fault = "the run ended in " + std::to_string(endings.size()) + " ending messages with result " +
            std::to_string(static_cast<int>(r.result));
    for (const std::string& e : endings)
        fault += "\n  " + FirstLine(e);
    return {};
}

} // namespace

TEST_F(FaultSoak, EveryRunEndsOnceWithItsPortClosedAndLeavesNothingBehind) {
    const unsigned runs = EnvNumber("CORVANE_SOAK_RUNS", kDefaultRuns);
    const unsigned seed = EnvNumber("CORVANE_SOAK_SEED", kDefaultSeed);

    // A clean run first: the toolkit creates what it keeps for the process's life on first use.
    const soak::SRunRecord warmUp = Run(SScenario{});
    std::string fault;
    ASSERT_EQ(Ending(warmUp, fault), "success message") << fault;
    const SResources baseline = SettledResources(Resources());

    std::map<std::string, unsigned> tally;
    std::chrono::milliseconds longest{0};
    unsigned unplugs = 0;
    for (unsigned i = 0; i < runs; ++i) {
        std::mt19937 random(seed + i);
        const SScenario scenario = MakeScenario(random);
        unplugs += scenario.unplugAt ? 1 : 0;
        const soak::SRunRecord record = Run(scenario);
        const std::string ending = Ending(record, fault);
        ASSERT_FALSE(ending.empty()) << "run " << i << " (seed " << seed + i << ": " << scenario.text
                                     << "): " << fault;
        const SResources now = SettledResources(baseline);
        ASSERT_EQ(now.fds, baseline.fds) << "run " << i << " (seed " << seed + i << ") left file descriptors";
        ASSERT_EQ(now.threads, baseline.threads) << "run " << i << " (seed " << seed + i << ") left threads";
        ++tally[ending];
        longest = std::max(longest, record.wall);
    }

    std::printf("fault soak: %u runs, seeds %u to %u, clock x%.0f, %u with the cradle pulled\n", runs, seed,
                seed + runs - 1, kClockSpeed, unplugs);
    for (const auto& [ending, count] : tally)
        std::printf("  %5u  %s\n", count, ending.c_str());
    std::printf(
        "longest run %.1f s wall (%.0f s system time, bound %u s); fds %zu and threads %zu as at start\n",
        longest.count() / 1000.0, longest.count() * kClockSpeed / 1000.0, kRunBoundMs / 1000, baseline.fds,
        baseline.threads);
}
