// The run as an engine of its own: its waits and how a host's open question lets it go.
#include "tests/run/RunFixture.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/PagerCommands.h"
#include "run/PendingAnswers.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"
#include "tools/pager-sim/FaultRule.h"

#include <filesystem>

using namespace runtest;

namespace {

// A host that shows its question to nobody: only a stop can answer it.
class CUnansweredHost : public CRunHost {
public:
    int ShowMessage(const std::string& text, const std::string&, unsigned) override {
        m_text = text;
        const CPendingAnswers::Question question = m_answers.Open();
        m_asked.Set();
        return m_answers.Wait(question).value_or(platform::IDCANCEL);
    }
    void ReportMessage(const std::string&, const std::string&, unsigned) override {}
    int ChooseCradle(const CSerInfoArray&) override { return -1; }
    void CancelQuestions() override { m_answers.Cancel(); }

    platform::Event m_asked{platform::Event::Reset::Manual};
    std::string m_text; // written before m_asked is set
    CPendingAnswers m_answers;
};

class CReleaseWatch : public CRunObserver {
public:
    void OnRunEnded(RunResult) override { ++m_endings; }
    void OnRunReleased() override { m_released.Set(); }
    platform::Event m_released{platform::Event::Reset::Manual};
    std::atomic<int> m_endings{0};
};

} // namespace

TEST_F(RunTest, StoppingTheRunAnswersItsOpenQuestionWithCancel) {
    m_sim->Stop(); // no cradle: the run stops at Communication Error #1 and waits for its answer
    std::filesystem::create_directories(m_dir / "root/sys/class/tty");
    CUnansweredHost host;
    CReleaseWatch watch;
    CUpgradeRun run(host, &watch);
    run.LoadDefaultFirmware();
    run.StartUpgradeThread();
    ASSERT_EQ(host.m_asked.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(host.m_text, runtext::kCommError1);
    // The question stays open until the run is stopped.
    EXPECT_EQ(watch.m_released.Wait(500), platform::WAIT_TIMEOUT);
    run.RequestAbort();
    ASSERT_EQ(watch.m_released.Wait(60000), platform::WAIT_OBJECT_0) << "the question kept the run";
    run.Join();
    EXPECT_TRUE(run.RunEnded());
    EXPECT_EQ(watch.m_endings, 1);
    EXPECT_FALSE(run.PortOpen());
}

TEST(PendingAnswers, AStoppedRunIsAskedNothingMore) {
    CPendingAnswers answers;
    const CPendingAnswers::Question first = answers.Open();
    EXPECT_FALSE(first->Settled());
    answers.Cancel();
    EXPECT_TRUE(first->Settled());
    EXPECT_FALSE(first->Answer(platform::IDYES)) << "the answer came after the stop";
    EXPECT_EQ(answers.Wait(first), std::nullopt);
    const CPendingAnswers::Question later = answers.Open();
    EXPECT_TRUE(later->Settled());
    EXPECT_EQ(answers.Wait(later), std::nullopt);
}

TEST(PendingAnswers, TheFirstAnswerCounts) {
    CPendingAnswers answers;
    const CPendingAnswers::Question question = answers.Open();
    EXPECT_TRUE(question->Answer(platform::IDNO));
    EXPECT_FALSE(question->Answer(platform::IDYES));
    answers.Cancel();
    EXPECT_EQ(answers.Wait(question), platform::IDNO);
}

// The boot erase waits for its acknowledge up to 50 ticks of 100 ms, counted from the start of
// the erase or from the last cycle that waited them out. Four refused cycles each wait the bound
// out; the fifth is acknowledged and the run goes on.
TEST_F(RunTest, RefusedEraseCyclesEachWaitOutTheTickBoundAndTheLastOneCounts) {
    platform::Clock::SetSpeed(4.0); // the margins below are system time: 4000 ms = 1 s real
    std::string error;
    auto rule = pagersim::ParseFaultRule("cmd=75:64,count=4", &error);
    ASSERT_TRUE(rule) << error;
    m_sim->AddRule(*rule);
    m_sim->SetEraseMs(20);

    const RunOutcome run = Run(platform::IDYES);
    ASSERT_TRUE(run.finished);
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);

    std::uint64_t firstErase = 0;
    std::uint64_t firstBootBlock = 0;
    int erases = 0;
    for (const auto& [text, timeMs] : run.commands) {
        if (text == pagercmd::kEraseBoot && erases++ == 0)
            firstErase = timeMs;
        else if (erases == 5 && text.rfind(pagercmd::kWriteBootBlock, 0) == 0 && firstBootBlock == 0)
            firstBootBlock = timeMs;
    }
    ASSERT_EQ(erases, 5);
    ASSERT_NE(firstBootBlock, 0u);
    // Four bounds of 5000 ms, then the fifth cycle's settle (20), answer and settle (1000).
    const std::uint64_t erase = firstBootBlock - firstErase;
    EXPECT_GE(erase, 4 * 5000u + 1020u);
    EXPECT_LT(erase, 4 * 5000u + 1020u + 4000u) << "the bound was waited out late";
}
