#pragma once
// One whole upgrade run in process, as the view starts it (the engine alone), against a simulator that the
// caller has started: the message boxes answered by a responder, the run's ending and the state of its port
// recorded, the wall time measured, and a bound after which the run counts as hung.
#include "platform/MessageBox.h"
#include "run/RunObserver.h"

#include <chrono>
#include <string>
#include <vector>

namespace soak {

struct SBox {
    std::string text;
    unsigned flags = 0;
};

struct SRunRecord {
    bool finished = false; // the run ended and released its thread within the bound
    int endings = 0;       // calls of OnRunEnded
    RunResult result = RunResult::Stopped;
    bool portOpenAtEnd = false; // the run's port was still open when the run ended
    std::vector<SBox> boxes;    // every message box, in order
    int readyAfter = 0;         // the caller's "ready to upgrade" flag once the run was gone
    std::chrono::milliseconds wall{0};
};

// Runs one upgrade, answering the preserve question with `answer`; gives up after `bound`.
SRunRecord RunOnce(int answer, std::chrono::milliseconds bound);

} // namespace soak
