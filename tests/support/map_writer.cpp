/*
 * Builds the bytes of a fixture map file. Each column's offset is taken before its tiles are
 * appended, so every offset lands just past the offset table.
 */
#include "support/map_writer.h"

#include "support/byte_writer.h"

namespace cx_test {

MapFileSpec mapFileSpec(uint32_t width, uint32_t height, uint32_t levels,
                        const std::vector<uint8_t> &tiles) {
    MapFileSpec spec{width, height, levels, {}, {}};
    const size_t columns = static_cast<size_t>(width) * height;
    for (size_t c = 0; c < columns; ++c) {
        // The table takes 4 bytes per column. A 2 × 1 map of 3 levels gives offsets 8 and 11,
        // counted from byte 12.
        spec.offsets.push_back(static_cast<uint32_t>(4 * columns + spec.columns.size()));
        for (uint32_t z = 0; z < levels; ++z) {
            const size_t at = c * levels + z;
            // Tiles missing from a short vector are written as 0.
            spec.columns.push_back(at < tiles.size() ? tiles[at] : 0);
        }
    }
    return spec;
}

std::vector<uint8_t> mapFile(const MapFileSpec &spec) {
    ByteWriter w;
    w.u32le(spec.width).u32le(spec.height).u32le(spec.levels);
    for (uint32_t offset : spec.offsets) {
        w.u32le(offset);
    }
    w.bytes(spec.columns);
    return w.take();
}

} // namespace cx_test
