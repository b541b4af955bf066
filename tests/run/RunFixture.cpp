#include "tests/run/RunFixture.h"

#include "platform/Clock.h"
#include "serial/PortChoice.h"
#include "serial/SerialDiscovery.h"
#include "tests/support/RecordingBoxes.h"
#include "tools/demo-kit/DemoKit.h"
#include "upgrade/MainDlg.h"
#include "upgrade/RunFlags.h"
#include "upgrade/RunObserver.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <numeric>

namespace runtest {
namespace {

constexpr int kRunBoundMs = 120000; // real time; a run of the small kit takes a few seconds
constexpr std::size_t kHeader = 48;

} // namespace

void RunTest::SetUp() {
    m_tempDir = std::make_unique<testsupport::TempDir>("corvane-run");
    m_dir = m_tempDir->Path();
    m_samples = m_dir / "Samples";
    ASSERT_TRUE(demokit::WriteKit(m_samples, kModel, kApplicationBlocks));
    ::setenv("CORVANE_SYSROOT", (m_dir / "root").c_str(), 1);
    ::setenv("CORVANE_SAMPLES_DIR", m_samples.c_str(), 1);
    platform::Clock::SetSpeed(kClockSpeed);

    pagersim::PagerSimOptions options;
    options.sysroot = m_dir / "root";
    options.ttyNumber = 0;
    m_sim = std::make_unique<pagersim::PagerSim>(options);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;

    g_bAutoSelectPort = 1;
    g_bPortChosen = 0;
    g_strChosenPort.Set("");
}

void RunTest::TearDown() {
    if (m_sim)
        m_sim->Stop();
    platform::Clock::SetSpeed(1.0);
    ::unsetenv("CORVANE_SYSROOT");
    ::unsetenv("CORVANE_SAMPLES_DIR");
    m_tempDir.reset();
}

RunOutcome RunTest::Run(int answer, int applicationBlocks) {
    if (applicationBlocks != kApplicationBlocks)
        demokit::WriteKit(m_samples, kModel, applicationBlocks);
    RunOutcome outcome;
    std::mutex mutex;
    QWidget view;
    view.resize(800, 600);
    g_bReadyToUpgrade = 0;
    auto* dlg = new CMainDlg(nullptr);
    QPointer<CMainDlg> alive(dlg);

    // What the run looked like when each box came.
    auto responder = std::make_unique<testsupport::RecordingBoxes>(
        answer, [&](const platform::MessageBoxRequest& request) {
            std::lock_guard lock(mutex);
            Box box{request.text, request.caption, request.flags, false, {}, g_bReadyToUpgrade};
            if (alive) {
                box.portOpen = alive->m_serial.m_bOpen == 1;
                box.status = alive->m_status.text().toStdString();
            }
            outcome.boxes.push_back(box);
        });

    struct Recorder : CRunObserver {
        RunOutcome* outcome;
        std::mutex* mutex;
        void OnStatus(const std::string& text) override {
            std::lock_guard lock(*mutex);
            outcome->statuses.push_back(text);
        }
        void OnProgress(const std::string& caption, int) override {
            std::lock_guard lock(*mutex);
            outcome->progress.push_back(caption);
        }
        void OnCommand(std::string_view text) override {
            std::lock_guard lock(*mutex);
            outcome->commands.emplace_back(std::string(text), platform::Clock::NowMs());
        }
    } recorder;
    recorder.outcome = &outcome;
    recorder.mutex = &mutex;

    QEventLoop loop;
    QObject::connect(dlg, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRunBoundMs, &loop, &QEventLoop::quit);
    dlg->SetRunObserver(&recorder);
    dlg->Create(&view);
    dlg->show();
    dlg->LoadDefaultFirmware();
    dlg->StartUpgradeThread();
    if (alive)
        loop.exec();
    outcome.finished = alive.isNull();
    if (alive) {
        alive->AbortForShutdown();
        delete alive.data();
    }
    responder.reset();
    outcome.readyAfter = g_bReadyToUpgrade;
    return outcome;
}

std::vector<std::uint8_t> RunTest::ExpectedFirmware(int applicationBlocks) const {
    std::vector<std::uint8_t> firmware(pagersim::kFirmwareSize, 0xFF);
    for (std::uint32_t a = 0; a < demokit::kBootBytes; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    const std::uint32_t end = demokit::kApplicationStart + static_cast<std::uint32_t>(applicationBlocks) * 16;
    for (std::uint32_t a = demokit::kApplicationStart; a < end; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    return firmware;
}

std::vector<std::uint8_t> RunTest::ExpectedReplacedCodeplug(const std::vector<std::uint8_t>& before) const {
    const std::vector<std::uint8_t> file = demokit::MakeCodeplugFile(kModel);
    std::vector<std::uint8_t> expected = before;
    auto writeBlocks = [&](int first, int last) {
        for (int a = first * 64; a < (last + 1) * 64; ++a)
            expected[a] = file[kHeader + a];
    };
    writeBlocks(4, 27);
    writeBlocks(240, 245);
    for (int a = 0x0110; a <= 0x0149; ++a) {
        if (a > 0x0119 && a < 0x013F)
            continue;
        expected[a] = before[a];
        expected[a + 0x3B00] = before[a];
    }
    const int sum = std::accumulate(expected.begin() + 0x0100, expected.begin() + 0x015F, 0);
    expected[0x015F] = static_cast<std::uint8_t>(sum);
    expected[0x3C5F] = static_cast<std::uint8_t>(sum);
    return expected;
}

std::vector<std::uint16_t> RunTest::Commands() const {
    std::vector<std::uint16_t> commands;
    for (const pagersim::TranscriptEntry& entry : m_sim->Transcript()) {
        if (entry.direction == pagersim::Direction::Received && entry.valid && entry.bytes.size() >= 5)
            commands.push_back(static_cast<std::uint16_t>(entry.bytes[1] << 8 | entry.bytes[2]));
    }
    return commands;
}

} // namespace runtest
