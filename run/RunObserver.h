#pragma once
// What a run shows: the upgrade dialog puts it on its controls, the headless runner prints it,
// tests record it. Called on the run's worker thread, in the order of the run (a run whose
// firmware file cannot be used ends on the thread that loaded it).
#include "run/PagerVersion.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How a run ended.
enum class RunResult {
    Succeeded, // its normal end: the pager is programmed (or was left as it was, by choice)
    Failed,    // a numbered message, the codeplug-version warning or a port that did not open ended it
    Stopped,   // the technician stopped it (choice cancelled, program closing)
};

class CRunObserver {
public:
    virtual ~CRunObserver() = default;
    virtual void OnStatus(const std::string& text) { (void)text; }
    virtual void OnProgress(const std::string& caption, int position) {
        (void)caption;
        (void)position;
    }
    virtual void OnProgressShown(bool shown) { (void)shown; }
    // A command text just before it is written to the port.
    virtual void OnCommand(std::string_view text) { (void)text; }
    // The cradle's port is open.
    virtual void OnPortOpened(const std::string& portName) { (void)portName; }
    // The cradle's port could not be opened (the channel has said so); the run ends Failed.
    virtual void OnPortNotOpened(const std::string& portName) { (void)portName; }
    // The pager's firmware version as the run compares it (an erased one reads as all zero).
    virtual void OnFirmwareVersion(const PagerVersion& version) { (void)version; }
    // What the version comparison and the question decided.
    virtual void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) {
        (void)firmwareSkipped;
        (void)replaceCodeplug;
    }
    // The pager acknowledged the end of a firmware update that wrote the kit's firmware.
    virtual void OnFirmwareWritten() {}
    // The pager's own codeplug bytes 0x0100 to 0x01FF, and the model code among them.
    virtual void OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) {
        (void)bytes;
        (void)modelCode;
    }
    virtual void OnCodeplugVersion(const PagerVersion& version) { (void)version; }
    // The pager acknowledged the close of a complete codeplug write.
    virtual void OnCodeplugWritten() {}
    // A message box, just before it is shown.
    virtual void OnMessage(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
    }
    // The link failed under the run: the cradle was disconnected, or the pager sent faster than
    // its bytes could be taken (reads lost). Called once, just before OnRunEnded, when either
    // happened.
    virtual void OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) {
        (void)cradleDisconnected;
        (void)lostReads;
    }
    // The run has ended (called once, before the dialog closes).
    virtual void OnRunEnded(RunResult result) { (void)result; }
    // The last call of the worker thread: the run's thread ends now, and Join returns at once.
    virtual void OnRunReleased() {}
};
