#pragma once
// The serial-port choice the user leaves in the port dialogs and the connect step reads:
// automatic selection (the only cradle found, or the one picked in Connected Devices) or the
// port fixed in System Configuration. Written on the GUI thread, read by the run's worker.
#include <atomic>
#include <mutex>
#include <string>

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

// 1 (at load): the connect step chooses the cradle's port itself; 0: it uses g_strChosenPort.
extern std::atomic<int> g_bAutoSelectPort;
// 1 once System Configuration was accepted with OK; never returns to 0.
extern std::atomic<int> g_bPortChosen;
// The port name accepted in System Configuration (empty at load).
extern CGuardedString g_strChosenPort;
// 1 when Connected Devices was closed with OK, 0 after Cancel.
extern std::atomic<int> g_bDeviceChosen;
// The row chosen in Connected Devices, -1 when none was selected.
extern std::atomic<int> g_nDeviceIndex;
