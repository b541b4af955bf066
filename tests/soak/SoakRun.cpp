#include "tests/soak/SoakRun.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/UpgradeRun.h"

#include <memory>
#include <mutex>

namespace soak {
namespace {

// Answers the run's boxes as the responder would, and watches its ending and its release.
class CSoakHost : public CRunHost, public CRunObserver {
public:
    CSoakHost(SRunRecord& record, int answer) : m_record(record), m_answer(answer) {}

    int Box(const std::string& text, unsigned flags) {
        const std::lock_guard lock(m_mutex);
        m_record.boxes.push_back({text, flags});
        return (flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL ? m_answer : platform::IDOK;
    }
    int ShowMessage(const std::string& text, const std::string&, unsigned flags) override {
        return Box(text, flags);
    }
    void ReportMessage(const std::string& text, const std::string&, unsigned flags) override {
        Box(text, flags);
    }
    int ChooseCradle(const CSerInfoArray&) override { return -1; }

    // Called on the worker thread, before the run lets go of its port: it must be closed by then.
    void OnRunEnded(RunResult result) override {
        const std::lock_guard lock(m_mutex);
        ++m_record.endings;
        m_record.result = result;
        m_record.portOpenAtEnd = m_run != nullptr && m_run->PortOpen();
    }
    void OnRunReleased() override { m_released.Set(); }

    void Follow(const CUpgradeRun* run) {
        const std::lock_guard lock(m_mutex);
        m_run = run;
    }
    bool WaitReleased(std::chrono::milliseconds bound) {
        const double ms = static_cast<double>(bound.count()) * platform::Clock::Speed();
        return m_released.Wait(static_cast<std::uint32_t>(ms)) == platform::WAIT_OBJECT_0;
    }

private:
    std::mutex m_mutex;
    SRunRecord& m_record;
    const int m_answer;
    const CUpgradeRun* m_run = nullptr;
    platform::Event m_released{platform::Event::Reset::Manual};
};

} // namespace

SRunRecord RunOnce(int answer, std::chrono::milliseconds bound) {
    SRunRecord record;
    CSoakHost host(record, answer);

    const auto start = std::chrono::steady_clock::now();
    // As the view does: no second run until this one and everything it holds are gone.
    int bReadyToUpgrade = 0;
    {
        CUpgradeRun run(host, &host);
        host.Follow(&run);
        run.LoadDefaultFirmware();
        run.StartUpgradeThread();
        record.finished = (run.ThreadStarted() ? host.WaitReleased(bound) : true) && run.RunEnded();
        record.wall =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!record.finished)
            run.AbortForShutdown();
        host.Follow(nullptr);
    }
    bReadyToUpgrade = 1;
    record.readyAfter = bReadyToUpgrade;
    return record;
}

} // namespace soak
