#include <cstring>

#include "utils/byte_reader.h"
#include "utils/rnc.h"
#include "utils/rnc_internal.h"

namespace {

constexpr unsigned char kSignature[4] = {'R', 'N', 'C', 1};
constexpr size_t kUnpackedSizeOffset = 4;
constexpr int kMaxTableSymbols = 31;

uint16_t crcTable[256];

void ensureCrcTable() {
    // The flag is a magic static, so that the one-time build stays safe even
    // if a tool calls us from several threads.
    static const bool built = (RNC_INTERNAL::setupCRCTable(), true);
    (void)built;
}

inline unsigned byteAt(const RNC_INTERNAL::BitStream &bs, size_t at) {
    return at < bs.size ? bs.data[at] : 0u;
}

inline uint32_t wordAt(const RNC_INTERNAL::BitStream &bs, size_t at) {
    return byteAt(bs, at) | (byteAt(bs, at + 1) << 8);
}

// Copies a match from `distance` bytes back; the source may overlap the bytes
// being written, which repeats the last `distance` bytes.
inline void copyMatch(unsigned char *dst, size_t distance, size_t length) {
    const unsigned char *src = dst - distance;
    if (distance >= length) {
        std::memcpy(dst, src, length);
        return;
    }
    if (distance >= 16) {
        // Blocks of `distance` bytes never overlap within themselves.
        while (length >= distance) {
            std::memcpy(dst, src, distance);
            dst += distance;
            src += distance;
            length -= distance;
        }
    }
    for (size_t i = 0; i < length; ++i) {
        dst[i] = src[i];
    }
}

} // namespace

namespace RNC_INTERNAL {

void bitReadInit(BitStream &bs, const unsigned char *data, size_t size, size_t pos) {
    bs.data = data;
    bs.size = size;
    bs.pos = pos;
    bs.buffer = wordAt(bs, pos);
    bs.count = 16;
}

unsigned bitPeek(const BitStream &bs, unsigned mask) {
    return bs.buffer & mask;
}

unsigned bitRead(BitStream &bs, unsigned mask, int n) {
    const unsigned value = bs.buffer & mask;
    bs.buffer >>= n;
    bs.count -= n;
    if (bs.count <= 15) {
        bs.pos += 2;
        bs.buffer |= wordAt(bs, bs.pos) << bs.count;
        bs.count += 16;
    }
    return value;
}

void bitReadFix(BitStream &bs) {
    const int low = bs.count - 16;
    bs.buffer = (bs.buffer & ((1u << low) - 1u)) | (wordAt(bs, bs.pos) << low);
}

unsigned mirror(unsigned value, int n) {
    unsigned reversed = 0;
    for (int i = 0; i < n; ++i) {
        reversed = (reversed << 1) | ((value >> i) & 1u);
    }
    const unsigned high = n >= 32 ? 0u : value & ~((1u << n) - 1u);
    return high | reversed;
}

bool readHuffmanTable(HuffmanTable &table, BitStream &bs) {
    const int n = static_cast<int>(bitRead(bs, 0x1F, 5));
    if (n == 0) {
        return true; // keeps the previous chunk's table
    }
    int lengths[kMaxTableSymbols] = {};
    int maxLength = 1;
    for (int s = 0; s < n; ++s) {
        lengths[s] = static_cast<int>(bitRead(bs, 0x0F, 4));
        maxLength = lengths[s] > maxLength ? lengths[s] : maxLength;
    }
    int count = 0;
    uint32_t counter = 0;
    for (int length = 1; length <= maxLength; ++length) {
        for (int s = 0; s < n; ++s) {
            if (lengths[s] == length) {
                table.entries[count++] = {mirror(counter, length), static_cast<uint32_t>(length),
                                          static_cast<uint32_t>(s)};
                ++counter;
            }
        }
        // More codes than the length allows: no prefix code has these lengths.
        if (counter > (1u << length)) {
            table.count = 0;
            return false;
        }
        counter <<= 1;
    }
    table.count = count;
    return true;
}

int64_t readHuffmanData(const HuffmanTable &table, BitStream &bs) {
    for (int i = 0; i < table.count; ++i) {
        const HuffmanEntry &entry = table.entries[i];
        const unsigned mask = (1u << entry.length) - 1u;
        if (bitPeek(bs, mask) != entry.code) {
            continue;
        }
        bitRead(bs, mask, static_cast<int>(entry.length));
        const int symbol = static_cast<int>(entry.symbol);
        if (symbol < 2) {
            return symbol;
        }
        // Up to 29 extra bits; a read takes at most 16.
        const int extra = symbol - 1;
        uint32_t bits = 0;
        if (extra <= 16) {
            bits = bitRead(bs, (1u << extra) - 1u, extra);
        } else {
            bits = bitRead(bs, 0xFFFF, 16);
            bits |= bitRead(bs, (1u << (extra - 16)) - 1u, extra - 16) << 16;
        }
        return static_cast<int64_t>((1u << extra) | bits);
    }
    return -1;
}

void setupCRCTable() {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        }
        crcTable[i] = static_cast<uint16_t>(value);
    }
}

} // namespace RNC_INTERNAL

namespace rnc {

bool isRncCompressed(const unsigned char *data) {
    return data != nullptr && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

bool isRncCompressed(const unsigned char *data, unsigned long size) {
    return size >= sizeof(kSignature) && isRncCompressed(data);
}

int unpackedLength(const unsigned char *data, unsigned long &length) {
    return unpackedLength(data, kHeaderSize, length);
}

int unpackedLength(const unsigned char *data, unsigned long size, unsigned long &length) {
    if (size < kHeaderSize || !isRncCompressed(data)) {
        return kNotRncFormat;
    }
    cx_utl::ByteReader header(data, size);
    header.seek(kUnpackedSizeOffset);
    length = header.u32be();
    return kNoError;
}

unsigned int crc(const unsigned char *data, unsigned long length) {
    ensureCrcTable();
    unsigned value = 0;
    for (unsigned long i = 0; i < length; ++i) {
        value = crcTable[(value ^ data[i]) & 0xFFu] ^ (value >> 8);
    }
    return value;
}

const char *errorString(int code) {
    static const char *const kTexts[] = {
        "No error",           "File is not RNC-1 format", "Huffman decode error",
        "File size mismatch", "CRC error in packed data", "CRC error in unpacked data",
        "Unknown error",
    };
    if (code > 0) {
        return kTexts[0];
    }
    if (code < kUnpackedCrcError) {
        return kTexts[6];
    }
    return kTexts[-code];
}

const char *errorString(RncRetCode code) {
    return errorString(static_cast<int>(code));
}

RncRetCode unpack(const unsigned char *packed, unsigned long packedLength, unsigned char *out,
                  unsigned long &length) {
    using namespace RNC_INTERNAL;
    if (packed == nullptr || !isRncCompressed(packed, packedLength)) {
        return kNotRncFormat;
    }
    cx_utl::ByteReader header(packed, packedLength);
    header.skip(kUnpackedSizeOffset);
    const uint32_t unpackedSize = header.u32be();
    const uint32_t packedSize = header.u32be();
    const uint32_t unpackedCrc = header.u16be();
    const uint32_t packedCrc = header.u16be();
    // A header cut short, or packed data said to run past the buffer.
    if (!header.ok() || packedLength < kHeaderSize || packedSize > packedLength - kHeaderSize) {
        return kFileSizeMismatch;
    }
    const unsigned char *data = packed + kHeaderSize;
    if (crc(data, packedSize) != packedCrc) {
        return kPackedCrcError;
    }
    if (unpackedSize > 0 && out == nullptr) {
        return kFileSizeMismatch;
    }

    BitStream bs;
    bitReadInit(bs, data, packedSize, 0);
    bs.pos = 2;
    bs.buffer |= wordAt(bs, bs.pos) << 16;
    bs.count = 32;
    bitRead(bs, 0x3, 2);

    HuffmanTable rawTable;
    HuffmanTable distTable;
    HuffmanTable lenTable;
    size_t written = 0;
    while (written < unpackedSize) {
        if (!readHuffmanTable(rawTable, bs) || !readHuffmanTable(distTable, bs) ||
            !readHuffmanTable(lenTable, bs)) {
            return kHuffmanDecodeError;
        }
        unsigned pieces = bitRead(bs, 0xFFFF, 16);
        // Every chunk ends with a literal run. Zero pieces is also what the
        // zeros past the end of a stream that stopped short read as.
        if (pieces == 0) {
            return kFileSizeMismatch;
        }
        for (;;) {
            const int64_t run = readHuffmanData(rawTable, bs);
            if (run < 0) {
                return kHuffmanDecodeError;
            }
            if (run > 0) {
                const size_t n = static_cast<size_t>(run);
                if (n > unpackedSize - written || bs.pos > bs.size || n > bs.size - bs.pos) {
                    return kFileSizeMismatch;
                }
                std::memcpy(out + written, data + bs.pos, n);
                written += n;
                bs.pos += n;
                bitReadFix(bs);
            }
            if (--pieces == 0) {
                break;
            }
            const int64_t distance = readHuffmanData(distTable, bs);
            if (distance < 0) {
                return kHuffmanDecodeError;
            }
            const int64_t matchLength = readHuffmanData(lenTable, bs);
            if (matchLength < 0) {
                return kHuffmanDecodeError;
            }
            const size_t d = static_cast<size_t>(distance) + 1;
            const size_t m = static_cast<size_t>(matchLength) + 2;
            // A match reaching before the output or past its end.
            if (d > written || m > unpackedSize - written) {
                return kFileSizeMismatch;
            }
            copyMatch(out + written, d, m);
            written += m;
        }
    }
    if (written != unpackedSize) {
        return kFileSizeMismatch;
    }
    if (crc(out, unpackedSize) != unpackedCrc) {
        return kUnpackedCrcError;
    }
    length = unpackedSize;
    return kNoError;
}

} // namespace rnc
