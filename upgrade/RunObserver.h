#pragma once
// What a run shows, for whoever follows it besides the dialog's own controls: the headless runner
// prints it, tests record it. Called on the run's worker thread, in the order of the run.
#include <string>
#include <string_view>

// How a run ended.
enum class RunResult {
    Succeeded, // its normal end: the pager is programmed (or was left as it was, by choice)
    Failed,    // a numbered message or the codeplug-version warning ended it
    Stopped,   // the technician stopped it (choice cancelled, program closing) or the port did not open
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
    // The run has ended (called once, before the dialog closes).
    virtual void OnRunEnded(RunResult result) { (void)result; }
};
