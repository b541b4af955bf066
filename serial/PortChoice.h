#pragma once
// The serial-port choice the user leaves in the port dialogs and the connect step reads:
// automatic selection (the only cradle found, or the one picked in Connected Devices) or the
// port fixed in System Configuration. Written on the GUI thread, read by the run's worker.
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

// 1 (at load): the connect step chooses the cradle's port itself; 0: it uses g_strChosenPort.
extern std::atomic<int> g_bAutoSelectPort;
// 1 once System Configuration was accepted with OK; never returns to 0.
extern std::atomic<int> g_bPortChosen;
// The port name accepted in System Configuration (empty at load).
extern CGuardedString g_strChosenPort;
// The USB serial number of the cradle on that port when it was accepted (empty: none known). A
// cradle plugged in again while the old port is still held comes back under another name; the
// serial number finds it there.
extern CGuardedString g_strChosenSerial;

// After a discovery pass: when the chosen cradle now lies on another of the listed ports, that
// port becomes the chosen one. `root` is the device tree the pass read.
void FollowChosenCradle(const CSerInfoArray& ports, const std::filesystem::path& root);
// 1 when Connected Devices was closed with OK, 0 after Cancel.
extern std::atomic<int> g_bDeviceChosen;
// The row chosen in Connected Devices, -1 when none was selected.
extern std::atomic<int> g_nDeviceIndex;
