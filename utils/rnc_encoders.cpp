/*
 * Writes the packed bit stream for the RNC packer. compress_data_1 and compress_data_2 loop over
 * chunks, and for each one proc_6 fills the token list and the table counts. Method 1 then builds
 * three prefix-code tables with proc_16, writes them with proc_18 and codes each value with
 * proc_19; method 2 uses fixed codes. All output goes through write_bits into v.bit_buffer. Raw
 * bytes are handed to update_tmp_crc_data and written out by flush_tmp_crc_data after each full
 * word or byte, so they follow the bits that announce them.
 */
#include <algorithm>

#include "utils/rnc_internal.h"

namespace rnc::internal {

namespace {

constexpr uint16_t kNoLink = 0xFFFF;
constexpr int kMaxDepth = 16;

// Method 2 prefix codes, written most significant bit first. Match lengths
// 3 to 8 are indexed by length - 2 (entry 0 serves no length).
constexpr uint8_t match_count_bits_table[] = {0, 14, 8, 10, 18, 19, 22};
// Lengths 3 to 8 use entries 1 to 6 of these two tables. For example, length 3 is code 14, written
// as 1110 in 4 bits.
constexpr uint8_t match_count_bits_count_table[] = {0, 4, 4, 4, 5, 5, 5};
// Indexed by (distance - 1) >> 8.
constexpr uint8_t match_offset_bits_table[] = {0,  6,  8,  9,  21, 23, 29, 31,
                                               40, 41, 44, 45, 56, 57, 60, 61};
// For example, distance 300 gives d = 299 and index 1, so 110 is written in 3 bits, followed by
// the raw low byte 43.
constexpr uint8_t match_offset_bits_count_table[] = {1, 3, 4, 4, 5, 5, 5, 5,
                                                     6, 6, 6, 6, 6, 6, 6, 6};

constexpr uint32_t kM2LiteralCode = 0; // 0
constexpr int kM2LiteralBits = 1;
constexpr uint32_t kM2BlockCode = 0x17; // 10111
constexpr int kM2BlockBits = 5;
constexpr uint32_t kM2BlockMin = 12;
constexpr uint32_t kM2BlockMax = 72;
constexpr uint32_t kM2PairCode = 6; // 110
constexpr int kM2PairBits = 3;
constexpr uint32_t kM2LongCode = 0xF; // 1111: long match or end of chunk
constexpr int kM2LongBits = 4;
// Lengths of 9 and more use kM2LongCode plus a raw byte of length - 8, so a length of 9 is sent as
// 1.
constexpr uint32_t kM2LongMin = 9;

// Method 1 words go out low byte first; the pending raw bytes follow the word, and update_lead
// runs after them.
void flushWord(vars_s &v) {
    write_to_output(v, static_cast<uint8_t>(v.bit_buffer));
    write_to_output(v, static_cast<uint8_t>(v.bit_buffer >> 8));
    v.bit_buffer = 0;
    v.bit_count = 0;
    flush_tmp_crc_data(v);
    update_lead(v);
}

void flushByte(vars_s &v) {
    write_to_output(v, static_cast<uint8_t>(v.bit_buffer));
    v.bit_buffer = 0;
    v.bit_count = 0;
    flush_tmp_crc_data(v);
    update_lead(v);
}

void writeRawFromInput(vars_s &v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        update_tmp_crc_data(v, read_from_input(v));
    }
}

void skipInput(vars_s &v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        read_from_input(v);
    }
}

void writeMatchM2(vars_s &v, uint32_t length, uint32_t distance) {
    const uint32_t d = distance - 1;
    // A two-byte match sends only the pair code and one raw byte of d, with no high-distance code.
    if (length == 2) {
        write_bits(v, kM2PairCode, kM2PairBits);
        update_tmp_crc_data(v, static_cast<uint8_t>(d));
        return;
    }
    if (length < kM2LongMin) {
        write_bits(v, match_count_bits_table[length - 2], match_count_bits_count_table[length - 2]);
    } else {
        write_bits(v, kM2LongCode, kM2LongBits);
        update_tmp_crc_data(v, static_cast<uint8_t>(length - 8));
    }
    write_bits(v, match_offset_bits_table[d >> 8], match_offset_bits_count_table[d >> 8]);
    update_tmp_crc_data(v, static_cast<uint8_t>(d & 0xFF));
}

} // namespace

// Packs bits least significant first into a 16-bit buffer and splits a value across a word
// boundary. For example, with 14 bits held, the five bits 10110 put their low 10 into bits 14 and
// 15, flush that word, and leave 101 in bits 0 to 2.
void write_bits_m1(vars_s &v, uint32_t value, int n) {
    while (n > 0) {
        const int take = std::min(n, 16 - v.bit_count);
        const uint32_t part = value & ((1u << take) - 1u);
        v.bit_buffer = static_cast<uint16_t>(v.bit_buffer | (part << v.bit_count));
        value >>= take;
        n -= take;
        v.bit_count += take;
        if (v.bit_count == 16) {
            flushWord(v);
        }
    }
}

// Bits go most significant first, one at a time, and a byte is flushed as soon as it holds eight.
void write_bits_m2(vars_s &v, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        v.bit_buffer = static_cast<uint16_t>((v.bit_buffer << 1) | ((value >> i) & 1u));
        if (++v.bit_count == 8) {
            flushByte(v);
        }
    }
}

void write_bits(vars_s &v, uint32_t value, int n) {
    if (v.method == 2) {
        write_bits_m2(v, value, n);
    } else {
        write_bits_m1(v, value, n);
    }
}

// The unfinished word or byte after the last chunk.
void finish_bits(vars_s &v) {
    if (v.bit_count == 0) {
        return;
    }
    if (v.method == 2) {
        // Method 2 left-aligns the remaining bits, so three held bits 101 go out as 10100000.
        write_to_output(v, static_cast<uint8_t>(v.bit_buffer << (8 - v.bit_count)));
    } else {
        write_to_output(v, static_cast<uint8_t>(v.bit_buffer));
        // The high byte keeps the pending raw bytes where the reader looks for them.
        if (v.bit_count > 8 || !v.tmp_crc_data.empty()) {
            write_to_output(v, static_cast<uint8_t>(v.bit_buffer >> 8));
        }
    }
    v.bit_buffer = 0;
    v.bit_count = 0;
}

// Reverses the low n bits, so 001 over 3 bits becomes 100. Method 1 writes least significant bit
// first, so the reversal makes a code's first bit go out first.
uint32_t inverse_bits(uint32_t value, int n) {
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) {
        reversed = (reversed << 1) | ((value >> i) & 1u);
    }
    return reversed;
}

void clear_table(HufTable &table, int n) {
    for (int i = 0; i < n; ++i) {
        table[i] = huftable_s{};
    }
}

// Finds the two entries with the smallest non-zero counts. Ties go to the lower index, and false
// means fewer than two remain.
bool proc_17(HufTable &table, int n, int &first, int &second) {
    first = -1;
    for (int i = 0; i < n; ++i) {
        if (table[i].count != 0 && (first < 0 || table[i].count < table[first].count)) {
            first = i;
        }
    }
    second = -1;
    for (int i = 0; i < n; ++i) {
        if (i != first && table[i].count != 0 &&
            (second < 0 || table[i].count < table[second].count)) {
            second = i;
        }
    }
    return first >= 0 && second >= 0;
}

// Assigns canonical codes: within each depth, entries take consecutive values in index order, and
// the running code doubles between depths.
void proc_20(HufTable &table, int n) {
    uint32_t code = 0;
    for (int depth = 1; depth <= kMaxDepth; ++depth) {
        for (int i = 0; i < n; ++i) {
            if (table[i].depth == depth) {
                table[i].code = inverse_bits(code, depth);
                ++code;
            }
        }
        code <<= 1;
    }
}

// Builds Huffman depths by repeated merging. The second group's count moves into the first, every
// entry on both linked chains gains a level, and the second chain is appended to the first. Each
// link must start at kNoLink, and the counts are left merged. For example, counts 1, 1, 2 end at
// depths 2, 2, 1, and proc_20 then gives the third entry code 0 and the first two 01 and 11 after
// reversal.
void proc_16(HufTable &table, int n) {
    const auto used = std::count_if(table.begin(), table.begin() + n,
                                    [](const huftable_s &e) { return e.count != 0; });
    if (used == 0) {
        return;
    }
    // A lone symbol still gets a one-bit code, because proc_18 treats a depth of 0 as an unused
    // symbol.
    if (used == 1) {
        for (int i = 0; i < n; ++i) {
            if (table[i].count != 0) {
                table[i].depth = 1;
                table[i].code = 0;
            }
        }
        return;
    }
    int first = 0;
    int second = 0;
    while (proc_17(table, n, first, second)) {
        table[first].count += table[second].count;
        table[second].count = 0;
        int last = first;
        for (int e = first; e != kNoLink; e = table[e].link) {
            table[e].depth++;
            last = e;
        }
        for (int e = second; e != kNoLink; e = table[e].link) {
            table[e].depth++;
        }
        table[last].link = static_cast<uint16_t>(second);
    }
    proc_20(table, n);
}

// Writes the table as a 5-bit entry count up to the last symbol with a depth, then each depth in 4
// bits; unused symbols before it are sent as 0. For example, depths 2, 0, 1 followed by zeros give
// 3, then 2, 0, 1.
void proc_18(vars_s &v, const HufTable &table, int n) {
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (table[i].depth != 0) {
            used = i + 1;
        }
    }
    write_bits(v, static_cast<uint32_t>(used), 5);
    for (int i = 0; i < used; ++i) {
        write_bits(v, table[i].depth, 4);
    }
}

// Sends the table code for the value's symbol, then, for symbol 2 and above, the symbol - 1 low
// bits of value - 2^(symbol - 1). With symbol 4 and value 10, those three bits hold 2.
void proc_19(vars_s &v, const HufTable &table, uint32_t value) {
    const int symbol = symbol_of(value);
    write_bits(v, table[symbol].code, table[symbol].depth);
    if (symbol >= 2) {
        write_bits(v, value - (1u << (symbol - 1)), symbol - 1);
    }
}

// Sends a literal run as one-byte literals and blocks of 12 to 72 bytes, with the block size sent
// in 4 bits as (size - 12) / 4. Blocks need a multiple of 4, so single literals are spent until
// the count is one. For example, 30 gives two literals and a block of 28 (field 4), and 11 or
// fewer are all single literals.
void encode_matches_count(vars_s &v, uint32_t n) {
    while (n > 11) {
        if (n % 4 != 0) {
            write_bits(v, kM2LiteralCode, kM2LiteralBits);
            writeRawFromInput(v, 1);
            --n;
        } else {
            const uint32_t block = std::min(n, kM2BlockMax);
            write_bits(v, kM2BlockCode, kM2BlockBits);
            write_bits(v, (block - kM2BlockMin) / 4, 4);
            writeRawFromInput(v, block);
            n -= block;
        }
    }
    for (; n > 0; --n) {
        write_bits(v, kM2LiteralCode, kM2LiteralBits);
        writeRawFromInput(v, 1);
    }
}

void compress_data_1(vars_s &v) {
    while (v.processed_size < v.file_size) {
        clear_table(v.raw_table, kHufSymbols);
        clear_table(v.pos_table, kHufSymbols);
        clear_table(v.len_table, kHufSymbols);
        proc_6(v);
        proc_16(v.raw_table, kHufSymbols);
        proc_16(v.pos_table, kHufSymbols);
        proc_16(v.len_table, kHufSymbols);
        proc_18(v, v.raw_table, kHufSymbols);
        proc_18(v, v.pos_table, kHufSymbols);
        proc_18(v, v.len_table, kHufSymbols);

        // The token list alternates a literal count with a length and a distance and ends with a
        // last literal count, so there is one more run than there are matches.
        const uint32_t runs = v.chunk_matches + 1;
        write_bits(v, runs, 16);
        size_t t = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            const uint32_t literals = v.tokens[t++];
            proc_19(v, v.raw_table, literals);
            writeRawFromInput(v, literals);
            if (r + 1 == runs) {
                break;
            }
            const uint32_t lengthCode = v.tokens[t++];
            const uint32_t distanceCode = v.tokens[t++];
            // The distance symbol is sent before the length, even though the tokens store the
            // length first.
            proc_19(v, v.pos_table, distanceCode);
            proc_19(v, v.len_table, lengthCode);
            // Matched bytes are stepped over in the input and not written; the token holds the
            // length minus 2.
            skipInput(v, lengthCode + 2);
        }
        // With the bit buffer empty, no word flush is coming to carry the chunk's raw bytes, so
        // they are flushed here.
        if (v.bit_count == 0) {
            flush_tmp_crc_data(v);
        }
        ++v.chunks_count;
    }
    finish_bits(v);
}

void compress_data_2(vars_s &v) {
    while (v.processed_size < v.file_size) {
        clear_table(v.raw_table, kHufSymbols);
        clear_table(v.pos_table, kHufSymbols);
        clear_table(v.len_table, kHufSymbols);
        proc_6(v);
        const uint32_t runs = v.chunk_matches + 1;
        size_t t = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            encode_matches_count(v, v.tokens[t++]);
            if (r + 1 == runs) {
                break;
            }
            // Tokens hold length - 2 and distance - 1, as in method 1.
            const uint32_t length = v.tokens[t++] + 2u;
            const uint32_t distance = v.tokens[t++] + 1u;
            writeMatchM2(v, length, distance);
            skipInput(v, length);
        }
        // A chunk ends with the long code, a raw zero byte where a length would go, and one bit
        // that is 1 when more input remains.
        write_bits(v, kM2LongCode, kM2LongBits);
        update_tmp_crc_data(v, 0);
        write_bits(v, v.processed_size < v.file_size ? 1u : 0u, 1);
        if (v.bit_count == 0) {
            flush_tmp_crc_data(v);
        }
        ++v.chunks_count;
    }
    finish_bits(v);
}

} // namespace rnc::internal
