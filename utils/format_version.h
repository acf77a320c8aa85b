#pragma once

namespace cx_utl {

// The format version stored in the first two bytes of a saved game, handed to
// every section reader so that it can read the older layouts.
struct FormatVersion {
    int major = 0;
    int minor = 0;
};

} // namespace cx_utl
