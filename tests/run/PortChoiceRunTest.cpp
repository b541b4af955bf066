// The connect step takes its port from the choice it is handed, not from anything it shares with
// other runs: with two cradles connected and a port fixed in System Configuration, only that
// cradle's pager is written, and a chosen cradle that came back under a new name is followed.
#include "tests/run/RunFixture.h"

#include "run/RunMessages.h"
#include "tools/pager-sim/CradleTree.h"

using namespace runtest;

TEST_F(RunTest, TheRunWritesThePagerOfTheChosenPortAndFollowsItsCradle) {
    struct Case {
        const char* what;
        const char* chosenPort; // as System Configuration left it
        const char* portAfter;  // the choice after the run
    };
    const Case cases[] = {
        {"chosen port still there", "ttyUSB1", "ttyUSB1"},
        {"cradle replugged under a new name", "ttyUSB6", "ttyUSB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pagersim::PagerSimOptions options;
        options.sysroot = m_dir / "root";
        options.ttyNumber = 1;
        pagersim::PagerSim chosen(options);
        std::string error;
        ASSERT_TRUE(chosen.Start(&error)) << error;
        const std::vector<std::uint8_t> firstFirmware = m_sim->Firmware();

        m_portChoice.m_bAutoSelectPort = 0;
        m_portChoice.m_bPortChosen = 1;
        m_portChoice.m_strChosenPort.Set(c.chosenPort);
        m_portChoice.m_strChosenSerial.Set(pagersim::CradleSerialNumber(1));
        m_cradleChoice = 0; // the other cradle, were the run to ask
        const RunOutcome run = Run(platform::IDYES);
        chosen.Stop();

        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.cradlesOffered, 0);
        EXPECT_EQ(m_portChoice.m_strChosenPort.Get(), c.portAfter);
        ASSERT_FALSE(run.boxes.empty());
        EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);
        EXPECT_EQ(chosen.Firmware(), ExpectedFirmware());
        EXPECT_NE(firstFirmware, ExpectedFirmware()) << "the other pager cannot show the fault";
        EXPECT_EQ(m_sim->Firmware(), firstFirmware);
        EXPECT_TRUE(m_sim->Transcript().empty()) << m_sim->TranscriptText();
    }
}
