/*
 * Lays a StaticRecord out as the 30-byte record: filler 4, the four x/y bytes 4, z 2, filler 4,
 * three animation words 6, filler 5, subtype 1, direction 1, filler 3.
 */
#include "support/static_record_writer.h"

#include "support/byte_writer.h"

namespace cx_test {

std::vector<uint8_t> writeStaticRecord(const StaticRecord &r) {
    const uint8_t f = r.filler;
    ByteWriter w;
    w.fill(4, f)
        .u8(static_cast<uint8_t>(r.pos.ox))
        .u8(static_cast<uint8_t>(r.pos.tx))
        .u8(static_cast<uint8_t>(r.pos.oy))
        .u8(static_cast<uint8_t>(r.pos.ty))
        .u16le(static_cast<uint16_t>(r.pos.tz * 128 + r.pos.oz))
        .fill(4, f)
        .u16le(r.firstAnim)
        .u16le(r.frameIndex)
        .u16le(r.currentAnim)
        .fill(5, f)
        .u8(r.subtype)
        .u8(r.direction)
        .fill(3, f);
    return w.take();
}

} // namespace cx_test
