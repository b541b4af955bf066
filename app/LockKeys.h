#pragma once
// The state of the keyboard's lock keys, for the status bar's CAP, NUM and SCRL panes.

namespace app {

struct SLockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Reads the lock-key LEDs where the windowing system reports them (X11); all off elsewhere.
// GUI thread only.
SLockKeys ReadLockKeys();

} // namespace app
