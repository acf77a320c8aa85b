// RNC ProPack unpacking: a packed file whose header, bit streams or CRCs lie.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/rnc.h"

namespace {

void unpack(const unsigned char *data, size_t size) {
    unsigned long length = 0;
    if (rnc::unpackedLength(data, size, length) != 0) {
        return;
    }
    // The loaders refuse larger sizes before unpacking; a smaller cap keeps
    // the fuzzer fast.
    if (length > (1u << 22)) {
        return;
    }
    std::vector<unsigned char> out(length + 1);
    unsigned long unpacked = 0;
    rnc::unpack(data, size, out.data(), unpacked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rnc::isRncCompressed(data, size);
    unpack(data, size);
    // Mutated packed data seldom keeps its CRC; a copy whose packed size and
    // CRC are made right reaches the bit streams.
    if (size >= rnc::kHeaderSize) {
        std::vector<unsigned char> fixed(data, data + size);
        const auto packedSize = static_cast<uint32_t>(size - rnc::kHeaderSize);
        const unsigned int crc = rnc::crc(fixed.data() + rnc::kHeaderSize, packedSize);
        for (int i = 0; i < 4; ++i) {
            fixed[8 + i] = static_cast<unsigned char>(packedSize >> (24 - 8 * i));
        }
        fixed[14] = static_cast<unsigned char>(crc >> 8);
        fixed[15] = static_cast<unsigned char>(crc);
        unpack(fixed.data(), fixed.size());
    }
    return 0;
}
