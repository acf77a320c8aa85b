#include <algorithm>
#include <cstring>

#include "utils/byte_reader.h"
#include "utils/rnc.h"
#include "utils/rnc_internal.h"

namespace {

constexpr unsigned char kSignature[4] = {'R', 'N', 'C', 1};
constexpr size_t kUnpackedSizeOffset = 4;
constexpr int kMaxTableSymbols = 31;

// crcTables[0] is the CRC of one byte; crcTables[k] that of a byte followed by
// k zero bytes, so that eight bytes are folded in one step.
uint16_t crcTables[8][256];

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
    if (at < bs.size && bs.size - at >= 2) {
        return bs.data[at] | (static_cast<uint32_t>(bs.data[at + 1]) << 8);
    }
    return byteAt(bs, at) | (byteAt(bs, at + 1) << 8);
}

// The bit reader's step, inlined into the decoder's hot paths.
inline unsigned readBits(RNC_INTERNAL::BitStream &bs, unsigned mask, int n) {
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

// Copies a match from `distance` bytes back; the source may overlap the bytes
// being written, which repeats the last `distance` bytes.
inline void copyMatch(unsigned char *dst, size_t distance, size_t length) {
    const unsigned char *src = dst - distance;
    if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    // What lies between src and dst repeats with the match's period, so each
    // copy may take all of it without overlapping, doubling the next one.
    size_t span = distance;
    while (length > 0) {
        const size_t n = std::min(span, length);
        std::memcpy(dst, src, n);
        dst += n;
        length -= n;
        span += n;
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
    return readBits(bs, mask, n);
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
            table.lookup.fill(0);
            return false;
        }
        counter <<= 1;
    }
    table.count = count;
    table.lookup.fill(0);
    for (int i = 0; i < count; ++i) {
        const HuffmanEntry &entry = table.entries[i];
        if (entry.length > static_cast<uint32_t>(HuffmanTable::kLookupBits)) {
            break; // entries stand by increasing length
        }
        const auto hit = static_cast<uint16_t>((entry.length << 8) | entry.symbol);
        for (uint32_t at = entry.code; at < table.lookup.size(); at += 1u << entry.length) {
            table.lookup[at] = hit;
        }
    }
    return true;
}

int64_t readHuffmanData(const HuffmanTable &table, BitStream &bs) {
    // At least 16 bits are buffered after every read: the lookup index is whole.
    uint32_t length = 0;
    int symbol = 0;
    const uint16_t hit = table.lookup[bs.buffer & (table.lookup.size() - 1)];
    if (hit != 0) {
        length = hit >> 8;
        symbol = hit & 0xFF;
    } else {
        const HuffmanEntry *found = nullptr;
        for (int i = 0; i < table.count; ++i) {
            const HuffmanEntry &entry = table.entries[i];
            if (entry.length > static_cast<uint32_t>(HuffmanTable::kLookupBits) &&
                bitPeek(bs, (1u << entry.length) - 1u) == entry.code) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) {
            return -1;
        }
        length = found->length;
        symbol = static_cast<int>(found->symbol);
    }
    readBits(bs, (1u << length) - 1u, static_cast<int>(length));
    if (symbol < 2) {
        return symbol;
    }
    // Up to 29 extra bits; a read takes at most 16.
    const int extra = symbol - 1;
    uint32_t bits = 0;
    if (extra <= 16) {
        bits = readBits(bs, (1u << extra) - 1u, extra);
    } else {
        bits = readBits(bs, 0xFFFF, 16);
        bits |= readBits(bs, (1u << (extra - 16)) - 1u, extra - 16) << 16;
    }
    return static_cast<int64_t>((1u << extra) | bits);
}

void setupCRCTable() {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        }
        crcTables[0][i] = static_cast<uint16_t>(value);
    }
    for (int k = 1; k < 8; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint16_t previous = crcTables[k - 1][i];
            crcTables[k][i] =
                static_cast<uint16_t>((previous >> 8) ^ crcTables[0][previous & 0xFFu]);
        }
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
    const unsigned char *p = data;
    // Eight bytes a step: the 16-bit register folds into the first two.
    for (unsigned long left = length / 8; left > 0; --left, p += 8) {
        value = crcTables[7][p[0] ^ (value & 0xFFu)] ^ crcTables[6][p[1] ^ (value >> 8)] ^
                crcTables[5][p[2]] ^ crcTables[4][p[3]] ^ crcTables[3][p[4]] ^ crcTables[2][p[5]] ^
                crcTables[1][p[6]] ^ crcTables[0][p[7]];
    }
    for (unsigned long left = length % 8; left > 0; --left, ++p) {
        value = crcTables[0][(value ^ *p) & 0xFFu] ^ (value >> 8);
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
