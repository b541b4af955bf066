#pragma once
// Whether the cradle counts as connected, from the idle checks. A cradle just plugged in is opened
// and probed by other programs (brltty, ModemManager) within its first second, and a loose plug
// comes and goes: the answer changes only when two checks in a row agree.
class CCradlePresence {
public:
    // Takes one check's finding; returns whether the cradle counts as present now.
    bool Update(bool found) {
        if (found == m_bLastFound)
            m_bPresent = found;
        m_bLastFound = found;
        return m_bPresent;
    }
    bool Present() const { return m_bPresent; }

private:
    bool m_bLastFound = false;
    bool m_bPresent = false;
};
