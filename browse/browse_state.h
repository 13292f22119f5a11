#pragma once
// Where browsing stands: the panorama on screen, the file last asked for, and
// the load waiting to be done. Knows nothing of GL or files; the shell's load
// path asks it what a failed load means.
#include <string>

// What the shell does when a requested panorama cannot be shown.
enum class FailedLoadAction {
    EndProgram,     // nothing is on screen yet: the start's failure
    StayOnCurrent,  // say why in a box and keep showing the panorama there is
};

class BrowseState {
public:
    // Asks for `name` to be loaded next, replacing a request not yet done.
    // From now on it is the place that stepping through the folder starts from.
    void request(const std::string& name);
    // True while a request waits for the load.
    bool hasPending() const { return pending_; }
    // The name last requested (empty before any request).
    const std::string& position() const { return position_; }
    // The panorama on screen; empty until a load succeeded.
    const std::string& shown() const { return shown_; }

    // The pending request was loaded and is on screen now.
    void loaded();
    // The pending request failed. The position stays on the failed file, so
    // the next step goes past it rather than into it again.
    FailedLoadAction failed();

private:
    std::string shown_;
    std::string position_;
    bool pending_ = false;
};
