// Map files, raw or RNC-packed, read into a map.

#include <cstddef>
#include <cstdint>

#include "kernel/missions/map_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_knl::MapManager manager(nullptr);
    manager.createMap(1, data, size, {});
    return 0;
}
