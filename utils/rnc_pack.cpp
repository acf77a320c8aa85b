/*
 * Compresses a buffer into the RNC container. pack checks the input, setup_vars picks the method 1
 * or 2 parameters and sizes the working memory, and do_pack_data writes the header, runs the chunk
 * encoder, then fills in the sizes, CRCs, leeway and chunk count known only at the end. proc_6 is
 * the match finder for one chunk: it loads input into the sliding window mem1, looks each position
 * up in hash chains of earlier positions sharing its two-byte key, and records literal counts,
 * lengths and distances as tokens while counting their symbols in three Huffman tables. All state
 * lives in one vars_s record passed by reference; the window, chains and run cache must stay in
 * step, so loadWindow and slideWindow reset the cache whenever the buffer changes.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "utils/rnc.h"
#include "utils/rnc_internal.h"

namespace rnc::internal {

namespace {

// Byte-wise CRC-16 table built with the same loop as setupCRCTable in the unpacker, so the CRCs
// written into the header are the ones unpack checks.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        }
        table[i] = static_cast<uint16_t>(value);
    }
    return table;
}

// pack refuses shorter inputs. The offsets below are header field positions; the multi-byte fields
// are written big-endian.
constexpr uint32_t kMinPackLength = 19;
constexpr size_t kMethodOffset = 3;
constexpr size_t kUnpackedSizeOffset = 4;
constexpr size_t kPackedSizeOffset = 8;
constexpr size_t kUnpackedCrcOffset = 12;
constexpr size_t kPackedCrcOffset = 14;
constexpr size_t kLeewayOffset = 16;
constexpr size_t kChunkCountOffset = 17;

// Window (largest distance + 1, also the number of slots in the dictionary ring) and longest match
// of each method.
struct MethodParams {
    uint32_t window;
    uint32_t longestMatch;
};
constexpr MethodParams kMethod1 = {32768, 4096};
constexpr MethodParams kMethod2 = {4096, 255};

// Two-byte key of a position; the top bit of the first byte is ignored.
inline uint16_t keyAt(const uint8_t *w, uint32_t at) {
    // At most 0x7FFF, so every key indexes the kDictEntries heads and tails; since the top bit is
    // dropped, find_matches must still compare both bytes.
    return static_cast<uint16_t>(((w[at] & 0x7Fu) << 8) | w[at + 1]);
}

// Equal bytes from `at` up to the end of the loaded data. Consecutive
// positions of one long run are answered from the last scan.
uint32_t runAt(vars_s &v, uint32_t at) {
    const uint8_t *w = v.mem1.data();
    // Answers from the last scan: if it covered 100..110, position 103 gets 7 without rescanning.
    if (at >= v.run_cache_start && at < v.run_cache_end && w[at] == w[v.run_cache_start]) {
        return v.run_cache_end - at;
    }
    uint32_t end = at + 1;
    while (end < v.win_len && w[end] == w[at]) {
        ++end;
    }
    v.run_cache_start = at;
    v.run_cache_end = end;
    return end - at;
}

void resetRunCache(vars_s &v) {
    v.run_cache_start = 0;
    v.run_cache_end = 0;
}

// Slot `s` is about to hold a new position: its old one, the oldest of all,
// leaves the head of its chain.
void releaseSlot(vars_s &v, uint16_t s) {
    // A self-link marks a slot in no chain (never used, or entered inside a run). Chains grow at
    // the tail in ring order, so a chained slot being reused is the oldest of its chain and leaves
    // by moving the head on.
    const uint16_t next = v.links[s];
    if (next == s) {
        return;
    }
    const uint16_t key = v.keys[s];
    v.heads[key] = next;
    // An emptied chain gets the dict_size sentinel as tail too, which enterFull tests before
    // appending.
    if (next == v.dict_size) {
        v.tails[key] = static_cast<uint16_t>(v.dict_size);
    }
}

void advanceSlot(vars_s &v) {
    // One slot per position, so the slot difference of two positions within the window equals
    // their distance.
    v.dict_index = static_cast<uint16_t>((v.dict_index + 1u) % v.dict_size);
}

// Appends position `at` to its key's chain in the current slot, stores its run for later
// candidates, and returns the run so encode_matches can skip entering its inner positions.
uint32_t enterFull(vars_s &v, uint32_t at) {
    const uint16_t s = v.dict_index;
    releaseSlot(v, s);
    const auto none = static_cast<uint16_t>(v.dict_size);
    const uint16_t key = keyAt(v.mem1.data(), at);
    v.links[s] = none;
    v.keys[s] = key;
    if (v.heads[key] == none) {
        v.heads[key] = s;
    } else {
        v.links[v.tails[key]] = s;
    }
    v.tails[key] = s;
    const uint32_t run = runAt(v, at);
    v.runs[s] = static_cast<uint16_t>(run);
    advanceSlot(v);
    return run;
}

// A position inside a run that an earlier position of the run already
// stands for: it takes a slot but joins no chain.
void enterInsideRun(vars_s &v, uint32_t run) {
    const uint16_t s = v.dict_index;
    releaseSlot(v, s);
    // The self-link keeps releaseSlot off every chain when this slot is reused, and ends a
    // find_matches walk.
    v.links[s] = s;
    v.runs[s] = static_cast<uint16_t>(run);
    advanceSlot(v);
}

void loadWindow(vars_s &v) {
    const uint32_t waiting = v.win_len - v.pos;
    // Keeps the window history, the bytes still waiting and the new bytes within the buffer: with
    // method 1 and nothing waiting, at most 65535 - 32768 = 32767 bytes load at once.
    const int64_t room = static_cast<int64_t>(kWindowBufferSize) - v.dict_size - waiting;
    uint32_t n = room > 0 ? static_cast<uint32_t>(room) : 0;
    n = std::min({n, v.file_size - v.load_offset, kWindowBufferSize - v.win_len});
    std::memcpy(v.mem1.data() + v.win_len, v.input + v.load_offset, n);
    v.win_len += n;
    v.load_offset += n;
    // The cached run ended at the old win_len and may now continue into the new bytes.
    resetRunCache(v);
}

// Keeps the window's worth of history before the current position and the
// data not yet passed.
void slideWindow(vars_s &v) {
    // Example: pos 40000 with a 32768 window moves the data down by 7232, leaving pos at 32768.
    // Chains hold slots, not buffer offsets, so they stay valid after the move.
    const uint32_t from = v.pos - std::min(v.pos, v.dict_size);
    if (from > 0) {
        std::memmove(v.mem1.data(), v.mem1.data() + from, v.win_len - from);
        v.win_len -= from;
        v.pos -= from;
    }
    resetRunCache(v);
}

// Length 2 is only worth a match close by (and method 2 cannot code it further away).
void dropFarPair(vars_s &v) {
    if (v.match_count == 2 && v.match_offset > 256) {
        v.match_count = 1;
    }
}

} // namespace

const std::array<uint16_t, 256> crc_table = makeCrcTable();

// Defaults only; setup_vars replaces the window and longest match with the chosen method's.
vars_s init_vars() {
    vars_s v;
    v.max_matches = 4096;
    v.dict_size = 65535;
    v.pack_block_size = kChunkSize;
    v.method = 1;
    return v;
}

void setup_vars(vars_s &v, const uint8_t *data, uint32_t length, int method) {
    // Any method other than 2 packs with method 1.
    const MethodParams &params = method == 2 ? kMethod2 : kMethod1;
    v.method = method == 2 ? 2 : 1;
    v.dict_size = params.window;
    v.max_matches = params.longestMatch;
    v.input = data;
    v.file_size = length;
    // Only a reservation: write_to_output appends, so larger output still grows the vector.
    const size_t workSize = std::max<size_t>(2 * static_cast<size_t>(length) + 65536, 262144);
    v.output.reserve(workSize);
    // Three tokens per match plus the final literal count, for the most matches proc_6 allows in
    // one chunk.
    v.tokens.reserve(3 * kMaxChunkMatches + 2);
    // One spare byte: the key of the last loaded byte peeks one further.
    v.mem1.assign(kWindowBufferSize + 1, 0);
    init_dicts(v);
}

void init_dicts(vars_s &v) {
    // dict_size is the no-entry sentinel in heads, tails and links; both windows (32768, 4096) fit
    // in 16 bits.
    const auto none = static_cast<uint16_t>(v.dict_size);
    v.heads.assign(kDictEntries, none);
    v.tails.assign(kDictEntries, none);
    v.links.resize(kDictEntries);
    for (uint32_t i = 0; i < kDictEntries; ++i) {
        // Each slot starts linked to itself, outside every chain.
        v.links[i] = static_cast<uint16_t>(i);
    }
    v.runs.assign(kDictEntries, 0);
    v.keys.assign(kDictEntries, 0);
    v.dict_index = 0;
}

// Significant bits, with 0 counted as 1 bit: 5 gives 3, 1024 gives 11.
int bits_count(uint32_t value) {
    int n = 1;
    while (value >>= 1) {
        ++n;
    }
    return n;
}

// 0 and 1 are their own symbols; larger values take their bit length, the bits below the top one
// following as extra bits: 5 (101) is symbol 3 with extra bits 01, which readHuffmanData rebuilds
// as (1 << 2) | 1.
int symbol_of(uint32_t value) {
    return value <= 1 ? static_cast<int>(value) : bits_count(value);
}

// Counts the symbol's frequency for the table and keeps the raw value as the next token.
void update_bits_table(vars_s &v, HufTable &table, uint32_t value) {
    table[symbol_of(value)].count++;
    v.tokens.push_back(static_cast<uint16_t>(value));
}

// Walks the key's chain from its oldest entry to its newest; the >= test lets a later, nearer
// candidate win a tie. A count below 2 means no usable match.
void find_matches(vars_s &v, uint32_t at, uint16_t slot) {
    const uint8_t *w = v.mem1.data();
    const uint32_t window = v.dict_size;
    const uint32_t run = runAt(v, at);
    uint32_t best = 1;
    uint32_t bestDistance = 0;
    uint16_t candidate = v.heads[keyAt(w, at)];
    while (candidate != window) {
        // Example: slot 5 and candidate 32760 with a 32768 window are 5 + 32768 - 32760 = 13
        // apart.
        const uint32_t distance = slot >= candidate ? slot - candidate : slot + window - candidate;
        // Distance 0 is the slot's old position, a whole window back: too far.
        if (distance != 0 && distance <= at) {
            const uint32_t from = at - distance;
            if (w[from] == w[at] && w[from + 1] == w[at + 1]) {
                const uint32_t candRun = v.runs[candidate];
                uint32_t length = 0;
                uint32_t offset = 0;
                if (distance < candRun) {
                    // The candidate's run reaches this position.
                    offset = 1;
                    length = run;
                } else {
                    // Align the candidate's run to end where ours ends.
                    offset = run < candRun ? distance + run - candRun : distance;
                    length = std::min(run, candRun);
                    if (candRun >= run) {
                        // Only a match at least as long as the best counts: test
                        // its last byte before comparing the rest.
                        const uint32_t last = at + best - 1;
                        // With best 8, a candidate differing at at + 7 cannot reach 8, so it is
                        // dropped unscanned; a last byte past the loaded data cannot match either.
                        if (best > length && (last >= v.win_len || w[last] != w[last - offset])) {
                            length = 0;
                        }
                        while (length != 0 && length < v.max_matches && at + length < v.win_len &&
                               w[at + length] == w[at + length - offset]) {
                            ++length;
                        }
                    }
                }
                // The run branches can exceed the longest match, so the cap is applied again.
                length = std::min(length, v.max_matches);
                if (length >= best) {
                    best = length;
                    bestDistance = offset;
                }
            }
        }
        const uint16_t next = v.links[candidate];
        if (next == candidate) {
            break;
        }
        candidate = next;
    }
    v.match_count = best;
    v.match_offset = bestDistance;
}

// One-step lazy matching: a match at pos stands only if pos + 1 offers no longer one.
void find_and_check_matches(vars_s &v, uint32_t chunkEnd) {
    find_matches(v, v.pos, v.dict_index);
    dropFarPair(v);
    if (v.match_count < 2 || chunkEnd - v.pos <= 2) {
        return;
    }
    const uint32_t length = v.match_count;
    const uint32_t offset = v.match_offset;
    // pos is not entered yet, so pos + 1 will take the next slot in the ring.
    find_matches(v, v.pos + 1, static_cast<uint16_t>((v.dict_index + 1u) % v.dict_size));
    dropFarPair(v);
    if (v.match_count > length) {
        // A longer match starts one byte later: this byte goes as a literal.
        v.match_count = 1;
        v.match_offset = 0;
    } else {
        v.match_count = length;
        v.match_offset = offset;
    }
}

// Enters the n positions a token covers and moves pos past them. Example: a run of 5 gives a full
// entry, three inside-run slots with runs 4, 3, 2, then a full entry for the fifth byte.
void encode_matches(vars_s &v, uint32_t n) {
    uint32_t run = enterFull(v, v.pos);
    for (uint32_t k = 1; k < n; ++k) {
        if (run - 1 >= 2) {
            --run;
            enterInsideRun(v, run);
        } else {
            run = enterFull(v, v.pos + k);
        }
    }
    v.pos += n;
}

void proc_6(vars_s &v) {
    v.tokens.clear();
    v.chunk_matches = 0;
    uint32_t literals = 0;
    uint32_t remaining = v.pack_block_size;
    for (;;) {
        loadWindow(v);
        const uint32_t start = v.pos;
        // The chunk ends in this pass when every byte it still needs is loaded; otherwise the pass
        // uses what is loaded and loops for more.
        const bool endInside = remaining <= v.win_len - start;
        const uint32_t chunkEnd = endInside ? start + remaining : v.win_len;
        bool endedEarly = false;
        // Two bytes are needed for a key; the match cap keeps matches plus the closing literal run
        // within the 16-bit piece count unpack reads.
        while (v.pos + 2 <= chunkEnd && v.chunk_matches < kMaxChunkMatches) {
            find_and_check_matches(v, chunkEnd);
            // A match crossing the chunk end starts the next chunk if this one has a match
            // already; as the first match it is cut to the end, and dropFarPair may then turn it
            // into a literal.
            if (v.match_count >= 2 && v.pos + v.match_count > chunkEnd) {
                if (v.chunk_matches > 0) {
                    endedEarly = true;
                    break;
                }
                v.match_count = chunkEnd - v.pos;
                dropFarPair(v);
            }
            if (v.match_count >= 2) {
                // Token order per match: preceding literal count, length - 2, distance - 1.
                update_bits_table(v, v.raw_table, literals);
                update_bits_table(v, v.len_table, v.match_count - 2);
                update_bits_table(v, v.pos_table, v.match_offset - 1);
                encode_matches(v, v.match_count);
                ++v.chunk_matches;
                literals = 0;
            } else {
                encode_matches(v, 1);
                ++literals;
            }
        }
        const bool inputDone = v.load_offset == v.file_size;
        // At the very end of the input fewer than two bytes cannot be keyed, so they join the
        // final literal run.
        if (inputDone && !endedEarly && chunkEnd == v.win_len && v.pos + 2 > chunkEnd) {
            // The last byte, never a match on its own, closes the data.
            literals += v.win_len - v.pos;
            v.pos = v.win_len;
        }
        const uint32_t passed = v.pos - start;
        slideWindow(v);
        if (endInside || inputDone || endedEarly || v.chunk_matches >= kMaxChunkMatches) {
            break;
        }
        // The next pass owes the chunk only what this one did not cover.
        remaining -= passed;
    }
    // Every chunk closes with a literal count, possibly 0, matching unpack's last piece.
    update_bits_table(v, v.raw_table, literals);
}

// Feeds each consumed input byte, in order, to the unpacked CRC and processed_size.
uint8_t read_from_input(vars_s &v) {
    const uint8_t byte = v.input[v.input_offset++];
    update_unpacked_crc(v, byte);
    return byte;
}

// Every byte after the header passes here, feeding the packed CRC and packed_size.
void write_to_output(vars_s &v, uint8_t byte) {
    v.output.push_back(byte);
    update_packed_crc(v, byte);
}

void update_packed_crc(vars_s &v, uint8_t byte) {
    v.packed_crc = crc_table[(v.packed_crc ^ byte) & 0xFFu] ^ (v.packed_crc >> 8);
    ++v.packed_size;
}

void update_unpacked_crc(vars_s &v, uint8_t byte) {
    v.unpacked_crc = crc_table[(v.unpacked_crc ^ byte) & 0xFFu] ^ (v.unpacked_crc >> 8);
    ++v.processed_size;
}

// While a bit word is open, raw bytes wait in tmp_crc_data until flush_tmp_crc_data; otherwise
// they go out directly.
void update_tmp_crc_data(vars_s &v, uint8_t byte) {
    if (v.bit_count == 0) {
        write_to_output(v, byte);
    } else {
        v.tmp_crc_data.push_back(byte);
    }
}

void flush_tmp_crc_data(vars_s &v) {
    for (uint8_t byte : v.tmp_crc_data) {
        write_to_output(v, byte);
    }
    v.tmp_crc_data.clear();
}

// Largest amount by which consumed input has run ahead of written output; do_pack_data turns it
// into the leeway byte.
void update_lead(vars_s &v) {
    if (v.processed_size > v.packed_size) {
        v.lead = std::max(v.lead, v.processed_size - v.packed_size);
    }
}

void write_word_be(std::vector<uint8_t> &buf, uint32_t at, uint16_t value) {
    buf[at] = static_cast<uint8_t>(value >> 8);
    buf[at + 1] = static_cast<uint8_t>(value);
}

void write_dword_be(std::vector<uint8_t> &buf, uint32_t at, uint32_t value) {
    write_word_be(buf, at, static_cast<uint16_t>(value >> 16));
    write_word_be(buf, at + 2, static_cast<uint16_t>(value));
}

bool do_pack_data(vars_s &v) {
    // Zeroed header space; sizes and CRCs are filled in once the data is written.
    v.output.assign(kHeaderSize, 0);
    v.output[0] = 'R';
    v.output[1] = 'N';
    v.output[2] = 'C';
    v.output[kMethodOffset] = static_cast<uint8_t>(v.method);
    write_dword_be(v.output, kUnpackedSizeOffset, v.file_size);

    // Two leading zero bits, which unpack reads and discards before the first table.
    write_bits(v, 0, 2);
    if (v.method == 2) {
        compress_data_2(v);
    } else {
        compress_data_1(v);
    }
    flush_tmp_crc_data(v);
    if (v.output.size() <= kHeaderSize) {
        return false;
    }

    // Example: lead 10 with 1000 input bytes packed to 995 gives shortfall 5 and leeway 5; a lead
    // no larger than the shortfall gives 0.
    const uint32_t shortfall = v.file_size - v.packed_size;
    uint32_t leeway = shortfall > v.lead ? 0 : v.lead - shortfall;
    if (v.method == 2) {
        leeway += 2;
    }
    write_dword_be(v.output, kPackedSizeOffset,
                   static_cast<uint32_t>(v.output.size() - kHeaderSize));
    write_word_be(v.output, kUnpackedCrcOffset, v.unpacked_crc);
    write_word_be(v.output, kPackedCrcOffset, v.packed_crc);
    v.output[kLeewayOffset] = static_cast<uint8_t>(leeway);
    v.output[kChunkCountOffset] = static_cast<uint8_t>(v.chunks_count);
    return true;
}

} // namespace rnc::internal

namespace rnc {

// Every failure, including null or too-short input and allocation failure, reports
// kFileSizeMismatch; `out` is replaced only on success.
RncRetCode pack(const unsigned char *data, unsigned long length, std::vector<unsigned char> &out,
                int method) {
    using namespace internal;
    if (data == nullptr || length < kMinPackLength ||
        length > std::numeric_limits<uint32_t>::max()) {
        return kFileSizeMismatch;
    }
    try {
        vars_s v = init_vars();
        setup_vars(v, data, static_cast<uint32_t>(length), method);
        if (!do_pack_data(v)) {
            return kFileSizeMismatch;
        }
        out = std::move(v.output);
    } catch (const std::bad_alloc &) {
        return kFileSizeMismatch;
    }
    return kNoError;
}

} // namespace rnc
