// Browsing's bookkeeping.
#include "browse/browse_state.h"

void BrowseState::request(const std::string& name) {
    position_ = name;
    pending_ = true;
}

void BrowseState::loaded() {
    // Only a pending request becomes the shown panorama, so a repeated loaded() call changes
    // nothing.
    if (pending_) shown_ = position_;
    pending_ = false;
}

FailedLoadAction BrowseState::failed() {
    pending_ = false;
    // Decided by shown_ alone: a failure before any successful load ends the program.
    return shown_.empty() ? FailedLoadAction::EndProgram : FailedLoadAction::StayOnCurrent;
}
