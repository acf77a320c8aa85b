#pragma once

#include <functional>
#include <memory>
#include <string>

namespace cx_eng {

class System;

// What the engine frame needs from the platform layers above it: the layers
// that know SDL and the dialogs install these before the frame is built.
struct PlatformHooks {
    // A new platform object, registered as the System singleton.
    std::function<std::unique_ptr<System>()> createSystem;
    // The data-folder dialog: kChosen with a folder that passed the data-set
    // check, kCancelled when the user gave up, kUnavailable when no dialog
    // could be shown (a headless run, a chooser the desktop refused), with the
    // reason in `why`. Only kCancelled is the user's choice.
    enum class DialogResult { kChosen, kCancelled, kUnavailable };
    std::function<DialogResult(const std::string &current, std::string &chosen, std::string &why)>
        showGameDataSetup;
};

void installPlatformHooks(PlatformHooks hooks);
const PlatformHooks &platformHooks();

} // namespace cx_eng
