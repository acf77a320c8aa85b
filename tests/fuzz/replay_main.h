#pragma once

// The fuzz entry points linked into the replay program, by target name; the
// table ends with a null entry.

#include <cstddef>
#include <cstdint>

namespace cx_fuzz {

struct EntryPoint {
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
};

extern const EntryPoint kEntryPoints[];

} // namespace cx_fuzz
