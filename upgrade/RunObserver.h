#pragma once
// What a run shows, for whoever follows it besides the dialog's own controls: the headless runner
// prints it, tests record it. Called on the run's worker thread, in the order of the run.
#include <string>

class CRunObserver {
public:
    virtual ~CRunObserver() = default;
    virtual void OnStatus(const std::string& text) { (void)text; }
    virtual void OnProgress(const std::string& caption, int position) {
        (void)caption;
        (void)position;
    }
    virtual void OnProgressShown(bool shown) { (void)shown; }
};
