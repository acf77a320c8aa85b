#pragma once

// Fixture writer for map files: a header (width, height, levels stored per
// column), a table of column offsets counted from the end of the header, and
// the columns' tile numbers.

#include <cstdint>
#include <vector>

namespace cx_test {

struct MapFileSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    // One per column, rows y outer, x inner; counted from byte 12.
    std::vector<uint32_t> offsets;
    // Everything after the offset table.
    std::vector<uint8_t> columns;
};

// The map whose cell (x, y, z) holds tiles[(y * width + x) * levels + z],
// each column stored on its own, in order.
MapFileSpec mapFileSpec(uint32_t width, uint32_t height, uint32_t levels,
                        const std::vector<uint8_t> &tiles);
std::vector<uint8_t> mapFile(const MapFileSpec &spec);

} // namespace cx_test
