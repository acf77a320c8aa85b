/*
 * Keeps the one set of platform hooks in a function-local static and builds the System object
 * through its createSystem hook.
 */
#include "engine/platform_hooks.h"

#include "engine/initialization_failed_exception.h"
#include "engine/system.h"

namespace cx_eng {

namespace {
PlatformHooks &hooks() {
    static PlatformHooks installed;
    return installed;
}
} // namespace

void installPlatformHooks(PlatformHooks newHooks) {
    hooks() = std::move(newHooks);
}

const PlatformHooks &platformHooks() {
    return hooks();
}

std::unique_ptr<System> System::createSystem() {
    // With no createSystem hook installed, the engine cannot build its platform object, so this
    // throws instead.
    if (!hooks().createSystem) {
        throw InitializationFailedException("No platform layer is installed");
    }
    return hooks().createSystem();
}

} // namespace cx_eng
