#pragma once
// The serial-port choice the user leaves in the port dialogs and the connect step reads:
// automatic selection (the only cradle found, or the one picked in Connected Devices) or the
// port fixed in System Configuration. The application owns one and hands it to the dialogs and
// to each run; the runner makes its own. Written on the GUI thread, read by the run's worker.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

class CSerInfoArray;

// A text that one thread may replace while another reads it.
class CGuardedString {
public:
    std::string Get() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    void Set(std::string text) {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

struct SPortChoice {
    // 1 (at start): the connect step chooses the cradle's port itself; 0: it uses m_strChosenPort.
    std::atomic<int> m_bAutoSelectPort{1};
    // 1 once System Configuration was accepted with OK; never returns to 0.
    std::atomic<int> m_bPortChosen{0};
    // The port name accepted in System Configuration (empty at start).
    CGuardedString m_strChosenPort;
    // The USB serial number of the cradle on that port when it was accepted (empty: none known). A
    // cradle plugged in again while the old port is still held comes back under another name; the
    // serial number finds it there.
    CGuardedString m_strChosenSerial;
};

// After a discovery pass: when the chosen cradle now lies on another of the listed ports, that
// port becomes the chosen one. `root` is the device tree the pass read.
void FollowChosenCradle(SPortChoice& choice, const CSerInfoArray& ports, const std::filesystem::path& root);
