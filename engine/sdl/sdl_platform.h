#pragma once

namespace cx_eng {

// Makes the SDL3 platform the one the engine frame builds, with its dialogs.
void installSdlPlatform();

} // namespace cx_eng
