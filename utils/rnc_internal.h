#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Building blocks of the RNC codec, shared by its sources and their tests only.

// Unpacker: bit reader and Huffman tables.
namespace RNC_INTERNAL {

// 32-bit buffer whose lowest bit is the next bit of the stream. After every
// read the upper 16 valid bits are the unconsumed word at the read position,
// which is where a literal run starts. The read position is an offset into
// the packed data; bytes at or past its end read as 0.
struct BitStream {
    uint32_t buffer = 0;
    int count = 0;
    const unsigned char *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

struct HuffmanEntry {
    uint32_t code = 0; // bit-reversed, in stream order
    uint32_t length = 0;
    uint32_t symbol = 0;
};

struct HuffmanTable {
    int count = 0;
    std::array<HuffmanEntry, 32> entries{};
    // The entry of every code of at most kLookupBits bits, indexed by the next
    // kLookupBits bits of the stream: (length << 8) | symbol, 0 when only a
    // longer code (or none) can match there.
    static constexpr int kLookupBits = 10;
    std::array<uint16_t, 1u << kLookupBits> lookup{};
};

void bitReadInit(BitStream &bs, const unsigned char *data, size_t size, size_t pos);
unsigned bitPeek(const BitStream &bs, unsigned mask);
unsigned bitRead(BitStream &bs, unsigned mask, int n);
void bitReadFix(BitStream &bs);
unsigned mirror(unsigned value, int n);
// False for code lengths that cannot form a prefix code.
bool readHuffmanTable(HuffmanTable &table, BitStream &bs);
// -1 when no code of the table matches the next bits.
int64_t readHuffmanData(const HuffmanTable &table, BitStream &bs);
void setupCRCTable();

} // namespace RNC_INTERNAL

// Packer: state record, match finder and chunk encoders.
namespace rnc::internal {

struct huftable_s {
    uint32_t count = 0;
    uint16_t link = 0xFFFF;
    uint32_t code = 0;
    uint16_t depth = 0;
};

constexpr int kHufSymbols = 16;
using HufTable = std::array<huftable_s, kHufSymbols>;

constexpr uint32_t kWindowBufferSize = 65535;
constexpr uint32_t kDictEntries = 32768;
constexpr uint32_t kChunkSize = 12288;
constexpr uint32_t kMaxChunkMatches = 65534;

struct vars_s {
    // Parameters of the method.
    uint32_t max_matches = 4096; // longest match
    uint32_t dict_size = 65535;  // window: largest distance + 1
    uint32_t pack_block_size = kChunkSize;
    int method = 1;

    // Input (read twice: by the match finder into the window, and by the
    // encoder for literal bytes and the input CRC) and output.
    const uint8_t *input = nullptr;
    uint32_t file_size = 0;
    uint32_t input_offset = 0; // encoder
    uint32_t load_offset = 0;  // match finder
    std::vector<uint8_t> output;

    // Tokens of one chunk: literal count, (length - 2, distance - 1)... and a
    // final literal count.
    std::vector<uint16_t> tokens;

    // Bit writer and the raw bytes held back while a word is open. The
    // pending bytes grow as needed: a whole chunk of literals can wait.
    uint16_t bit_buffer = 0;
    int bit_count = 0;
    std::vector<uint8_t> tmp_crc_data;

    uint16_t unpacked_crc = 0;
    uint16_t packed_crc = 0;
    uint32_t processed_size = 0; // input bytes consumed by the encoder
    uint32_t packed_size = 0;    // bytes written after the header
    uint32_t lead = 0;
    uint32_t chunks_count = 0;

    // Match finder. The window holds the history before `pos` and the loaded
    // data after it.
    std::vector<uint8_t> mem1;
    uint32_t win_len = 0;
    uint32_t pos = 0;
    std::vector<uint16_t> heads;
    std::vector<uint16_t> tails;
    std::vector<uint16_t> links;
    std::vector<uint16_t> runs;
    std::vector<uint16_t> keys; // key each slot was entered under
    uint16_t dict_index = 0;    // current slot
    uint32_t match_count = 0;
    uint32_t match_offset = 0;
    uint32_t chunk_matches = 0;
    uint32_t run_cache_start = 0;
    uint32_t run_cache_end = 0;

    HufTable raw_table{};
    HufTable pos_table{};
    HufTable len_table{};
};

extern const std::array<uint16_t, 256> crc_table;

vars_s init_vars();
// Sets the method's parameters and allocates the working memory for `length`
// bytes of `data`; throws std::bad_alloc.
void setup_vars(vars_s &v, const uint8_t *data, uint32_t length, int method);
void init_dicts(vars_s &v);
bool do_pack_data(vars_s &v);

// Match finder.
void proc_6(vars_s &v);
void find_matches(vars_s &v, uint32_t at, uint16_t slot);
void find_and_check_matches(vars_s &v);
void encode_matches(vars_s &v, uint32_t n);
void update_bits_table(vars_s &v, HufTable &table, uint32_t value);
int bits_count(uint32_t value);
int symbol_of(uint32_t value);

// Byte and CRC plumbing.
uint8_t read_from_input(vars_s &v);
void write_to_output(vars_s &v, uint8_t byte);
void update_packed_crc(vars_s &v, uint8_t byte);
void update_unpacked_crc(vars_s &v, uint8_t byte);
void update_tmp_crc_data(vars_s &v, uint8_t byte);
void flush_tmp_crc_data(vars_s &v);
void update_lead(vars_s &v);
void write_word_be(std::vector<uint8_t> &buf, uint32_t at, uint16_t value);
void write_dword_be(std::vector<uint8_t> &buf, uint32_t at, uint32_t value);

// Chunk encoders.
void compress_data_1(vars_s &v);
void compress_data_2(vars_s &v);
void write_bits_m1(vars_s &v, uint32_t value, int n);
void write_bits_m2(vars_s &v, uint32_t value, int n);
void write_bits(vars_s &v, uint32_t value, int n);
void finish_bits(vars_s &v);
void proc_16(HufTable &table, int n);
bool proc_17(HufTable &table, int n, int &first, int &second);
void proc_20(HufTable &table, int n);
uint32_t inverse_bits(uint32_t value, int n);
void clear_table(HufTable &table, int n);
void proc_18(vars_s &v, const HufTable &table, int n);
void proc_19(vars_s &v, const HufTable &table, uint32_t value);
void encode_matches_count(vars_s &v, uint32_t n);

} // namespace rnc::internal
