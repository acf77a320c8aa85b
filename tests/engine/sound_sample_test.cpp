// The sample decoders on their own: no device, no SDL.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sound_sample.h"
#include "support/audio_writers.h"
#include "support/byte_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cx_eng::SampleData;
using cx_eng::SampleFormat;
using cx_eng::VocResult;

// Collapses the parser's result code to a yes or no for cases that only care whether parsing
// succeeded; the tests that check kMalformed or kTooLong call cx_eng::parseVoc directly.
bool parsed(std::span<const uint8_t> data, SampleData &out) {
    return cx_eng::parseVoc(data, out) == VocResult::kOk;
}

// One expected outcome: the blocks written after the header, and the format, channel count, rate
// and sample count the parser must report for them.
struct VocCase {
    const char *name;
    std::vector<cx_test::VocBlock> blocks;
    SampleFormat format;
    int channels;
    int rate;
    size_t samples;
};

// Rates follow 1000000 / (256 - divisor): 156 gives 1000000 / 100 = 10000 and 56 gives 1000000 /
// 200 = 5000. A divisor of 0 gives the same 10000 as 156, so a zero divisor is not run through
// that formula. A silence length of 9 gives 10 samples and 65535 gives 65536.
TEST(VocParseTest, BlocksGiveFormatRateAndSamples) {
    const Bytes ten(10, 7);
    // The silence case after divisor 56 adds 5 samples to the 10 for 15, and its own divisor 156
    // does not replace the earlier 5000. In the codec-4 case the rate still matches that block's
    // divisor, yet only ten of its twenty bytes count as samples. The 4-bit new-sound block keeps
    // the earlier 16-bit format but takes its own rate and channels.
    const std::vector<VocCase> cases = {
        {"divisor 156", {cx_test::vocSoundBlock(156, ten)}, SampleFormat::kU8, 1, 10000, 10},
        {"divisor 56", {cx_test::vocSoundBlock(56, ten)}, SampleFormat::kU8, 1, 5000, 10},
        {"no rate", {cx_test::vocSoundBlock(0, ten)}, SampleFormat::kU8, 1, 10000, 10},
        {"extended stereo",
         {cx_test::vocExtendedBlock(0xF447, true), cx_test::vocSoundBlock(0, ten)},
         SampleFormat::kU8,
         2,
         42652,
         10},
        {"sound divisor overrides extended",
         {cx_test::vocExtendedBlock(0xF447, true), cx_test::vocSoundBlock(156, ten)},
         SampleFormat::kU8,
         2,
         10000,
         10},
        {"silence 9", {cx_test::vocSilenceBlock(9, 0)}, SampleFormat::kU8, 1, 10000, 10},
        {"silence 65535 sets rate",
         {cx_test::vocSilenceBlock(65535, 156)},
         SampleFormat::kU8,
         1,
         10000,
         65536},
        {"silence keeps an earlier rate",
         {cx_test::vocSoundBlock(56, ten), cx_test::vocSilenceBlock(4, 156)},
         SampleFormat::kU8,
         1,
         5000,
         15},
        {"continuation",
         {cx_test::vocSoundBlock(56, ten), cx_test::vocContinuationBlock(ten)},
         SampleFormat::kU8,
         1,
         5000,
         20},
        {"other codec skipped",
         {cx_test::vocSoundBlock(156, ten, 4), cx_test::vocContinuationBlock(ten)},
         SampleFormat::kU8,
         1,
         10000,
         10},
        {"new sound 16-bit",
         {cx_test::vocNewSoundBlock(22050, 16, 2, ten)},
         SampleFormat::kS16LE,
         2,
         22050,
         10},
        {"new sound of other bits keeps the format",
         {cx_test::vocNewSoundBlock(22050, 16, 1, ten), cx_test::vocNewSoundBlock(8000, 4, 1, ten)},
         SampleFormat::kS16LE,
         1,
         8000,
         20},
        {"unknown block skipped",
         {{5, {'h', 'i', 0}}, cx_test::vocSoundBlock(156, ten)},
         SampleFormat::kU8,
         1,
         10000,
         10},
    };
    // Each case is written as a complete file, so a failed parse stops the loop and names the
    // case.
    for (const VocCase &c : cases) {
        SampleData voc;
        ASSERT_TRUE(parsed(cx_test::vocFile(c.blocks), voc)) << c.name;
        EXPECT_EQ(voc.format, c.format) << c.name;
        EXPECT_EQ(voc.channels, c.channels) << c.name;
        EXPECT_EQ(voc.rate, c.rate) << c.name;
        EXPECT_EQ(voc.samples.size(), c.samples) << c.name;
    }
}

TEST(VocParseTest, SamplesAreTheBlocksBytesInOrder) {
    const Bytes a = {1, 2, 3};
    const Bytes b = {200, 201};
    SampleData voc;
    ASSERT_TRUE(
        parsed(cx_test::vocFile({cx_test::vocSoundBlock(156, a), cx_test::vocSilenceBlock(2, 0),
                                 cx_test::vocContinuationBlock(b)}),
               voc));
    // The two-long silence block becomes three bytes of 128, the unsigned 8-bit midpoint, placed
    // between the two sound blocks' bytes in file order.
    EXPECT_EQ(voc.samples, (Bytes{1, 2, 3, 128, 128, 128, 200, 201}));

    // Nothing after the terminator counts.
    Bytes file = cx_test::vocFile({cx_test::vocSoundBlock(156, a)});
    const Bytes more = cx_test::vocFile({cx_test::vocContinuationBlock(b)});
    // Skipping the first 26 bytes drops the second file's header. Its continuation block then sits
    // after the first file's terminator and must be ignored.
    file.insert(file.end(), more.begin() + 26, more.end());
    ASSERT_TRUE(parsed(file, voc));
    EXPECT_EQ(voc.samples, a);
}

// An empty file and a file whose only sound uses codec 2 are both refused. So is a file whose
// offset argument equals the length of a complete file, which points past any block.
TEST(VocParseTest, BrokenFilesGiveNoSamplesAndStayInside) {
    const Bytes ten(10, 7);
    SampleData voc;
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile({}), voc), VocResult::kMalformed);
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile({cx_test::vocSoundBlock(156, ten, 2)}), voc),
              VocResult::kMalformed);
    auto file = cx_test::vocFile({cx_test::vocSoundBlock(156, ten)});
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile({cx_test::vocSoundBlock(156, ten)}, true,
                                                static_cast<uint16_t>(file.size())),
                               voc),
              VocResult::kMalformed);
    // Too short for the header, though the signature is there.
    EXPECT_FALSE(cx_eng::isVocData(std::span<const uint8_t>(file.data(), 25)));
    // The 26-byte header length is the minimum that isVocData accepts; 25 bytes with the same
    // signature is refused.
    EXPECT_TRUE(cx_eng::isVocData(std::span<const uint8_t>(file.data(), 26)));
    // A block that claims more than the file has is cut to what remains.
    auto cut = cx_test::vocFile({cx_test::vocSoundBlock(156, Bytes(100, 7))}, false);
    // The last 50 of the block's 100 data bytes are removed, and exactly 50 samples remain, so the
    // overlong length is clamped to the bytes actually present.
    cut.resize(cut.size() - 50);
    ASSERT_TRUE(parsed(cut, voc));
    EXPECT_EQ(voc.samples.size(), 50u);
    // Every truncation of a file is read without going outside it, and gives
    // no more samples than the whole file.
    auto whole = cx_test::vocFile({cx_test::vocExtendedBlock(0xF447, true),
                                   cx_test::vocNewSoundBlock(22050, 16, 2, ten),
                                   cx_test::vocSilenceBlock(3, 100)});
    SampleData all;
    ASSERT_TRUE(parsed(whole, all));
    // Every prefix length from 0 to the whole file is tried. A prefix may be refused, but if it
    // parses it can never yield more samples than the complete file.
    for (size_t n = 0; n <= whole.size(); ++n) {
        if (parsed(std::span<const uint8_t>(whole.data(), n), voc)) {
            EXPECT_LE(voc.samples.size(), all.samples.size()) << n;
        }
    }
}

// Regression: 7 bytes of silence block make 65536 samples, so a few kilobytes
// of them once asked for gigabytes before anything looked at the length.
TEST(VocParseTest, SamplesBeyondTheCapAreRefusedAsTheyCome) {
    // Each silence block adds 65536 samples, so this many blocks is just over kMaxSampleBytes. The
    // refusal must come before the buffer grows, which the capacity check of 0 confirms.
    const size_t blocks = cx_eng::kMaxSampleBytes / 65536 + 1;
    std::vector<cx_test::VocBlock> silence(blocks, cx_test::vocSilenceBlock(65535, 156));
    SampleData voc;
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile(silence), voc), VocResult::kTooLong);
    EXPECT_EQ(voc.samples.capacity(), 0u);

    // One block less fits, and so does sound data up to the cap exactly.
    silence.pop_back();
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile(silence), voc), VocResult::kOk);
    // Fills the space left under the cap with one continuation block, so the total lands exactly
    // on kMaxSampleBytes.
    const size_t room = cx_eng::kMaxSampleBytes - voc.samples.size();
    silence.push_back(cx_test::vocContinuationBlock(Bytes(room, 1)));
    ASSERT_EQ(cx_eng::parseVoc(cx_test::vocFile(silence), voc), VocResult::kOk);
    EXPECT_EQ(voc.samples.size(), cx_eng::kMaxSampleBytes);
    // Reaching the cap must not have reserved more than the cap.
    EXPECT_LE(voc.samples.capacity(), cx_eng::kMaxSampleBytes);
    // One byte over the cap turns the same file into kTooLong.
    silence.push_back(cx_test::vocContinuationBlock(Bytes(1, 1)));
    EXPECT_EQ(cx_eng::parseVoc(cx_test::vocFile(silence), voc), VocResult::kTooLong);
}

TEST(VocParseTest, DamagedVocFilesParseOrAreRefused) {
    const auto seeds = cx_test::vocSeedFiles();
    // These are the invariants any accepted file must meet: some samples, no more than the cap,
    // and a positive rate. The last bound counts one possible block per four bytes of file, since
    // a block header is four bytes.
    auto parse = [](const Bytes &bytes) {
        SampleData voc;
        if (parsed(bytes, voc)) {
            ASSERT_FALSE(voc.samples.empty());
            ASSERT_LE(voc.samples.size(), cx_eng::kMaxSampleBytes);
            ASSERT_GE(voc.rate, 1);
            // The samples come from the file, bar silence (65536 at most per block).
            ASSERT_LE(voc.samples.size(), bytes.size() / 4 * 65536);
        }
    };
    // Every prefix of each seed is parsed, from empty up to the whole seed.
    for (const Bytes &seed : seeds) {
        for (size_t len = 0; len <= seed.size(); ++len) {
            parse(Bytes(seed.begin(), seed.begin() + len));
        }
    }
    // A fixed seed makes a failing round repeat the same damaged bytes.
    std::mt19937 rng(0x70C5EEDu);
    for (int round = 0; round < 2000; ++round) {
        parse(cx_test::damagedCopy(rng, seeds[rng() % seeds.size()], 40));
    }
    // The first-block offset at its limits.
    for (uint16_t first : {0, 1, 25, 26, 27, 0xFFFF}) {
        Bytes file = seeds[0];
        // Writes the first-block offset little-endian into bytes 20 and 21. The values tried are
        // zero, values inside the 26-byte header, its end, one past it, and the largest 16-bit
        // value.
        file[20] = static_cast<uint8_t>(first);
        file[21] = static_cast<uint8_t>(first >> 8);
        parse(file);
    }
}

// ---- WAV structure ----

uint32_t u32At(const Bytes &bytes, size_t at) {
    // Reads little-endian. The top byte is cast to uint32_t before the shift by 24, because a byte
    // promoted to int and shifted that far could exceed int's range. at() throws rather than
    // reading past the end.
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

void setU32(Bytes &bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        // Writes value little-endian, lowest byte first.
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The 8-bit mono WAV of the writer: RIFF header 12, "fmt " chunk 24, then
// the "data" chunk's header at 36 and its bytes from 44.
constexpr size_t kDataSizeAt = 40;

TEST(WavStructureTest, AWellFormedFileIsKeptAsItIs) {
    const Bytes ramp = {1, 2, 3, 4, 5, 6, 7};
    const Bytes file = cx_test::wavFile(22050, 1, 8, ramp);
    // A correct file and bytes without a WAV header both come back byte for byte.
    EXPECT_EQ(cx_eng::wavWithChunksInside(file), file);
    const Bytes notWav = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0};
    EXPECT_EQ(cx_eng::wavWithChunksInside(notWav), notWav);
}

TEST(WavStructureTest, ChunksLongerThanTheFileAreCutToIt) {
    const Bytes ramp(12, 0x80);
    Bytes file = cx_test::wavFile(22050, 1, 8, ramp);
    // 44 header bytes plus the 12 data bytes make 56.
    ASSERT_EQ(file.size(), 56u);
    setU32(file, kDataSizeAt, 0xDD00000Cu);
    setU32(file, 4, 0xFFFFFFFFu);
    const Bytes fixed = cx_eng::wavWithChunksInside(file);
    ASSERT_EQ(fixed.size(), file.size());
    // The RIFF size becomes 56 - 8 = 48, which is everything after its own size field.
    EXPECT_EQ(u32At(fixed, 4), 48u);
    // The data size becomes 56 - 44 = 12, the bytes that really follow the data chunk header.
    EXPECT_EQ(u32At(fixed, kDataSizeAt), 12u);
    // Only the two sizes changed.
    setU32(file, 4, 48);
    setU32(file, kDataSizeAt, 12);
    EXPECT_EQ(fixed, file);
}

// Regression: SDL's loader also takes a bare "WAVE" with the chunks after
// it, and this 36-byte one declared a data chunk of 1.18 GB.
TEST(WavStructureTest, ABareWaveHeaderHasItsChunksCutToo) {
    const Bytes ramp(12, 0x80);
    const Bytes file = cx_test::wavFile(22050, 1, 8, ramp);
    // The same chunks behind "WAVE" alone: each moves 8 bytes forward.
    Bytes bare(file.begin() + 8, file.end());
    EXPECT_EQ(cx_eng::wavWithChunksInside(bare), bare);

    setU32(bare, kDataSizeAt - 8, 0x46500000u);
    Bytes fixed = cx_eng::wavWithChunksInside(bare);
    // The declared size is cut to 48 - 36 = 12.
    EXPECT_EQ(u32At(fixed, kDataSizeAt - 8), 12u);
    setU32(bare, kDataSizeAt - 8, 12);
    EXPECT_EQ(fixed, bare);

    // The format chunk too, with nothing after it.
    Bytes header(bare.begin(), bare.begin() + 12);
    // The 12 bytes are "WAVE", "fmt " and the format chunk's size field, so nothing follows that
    // field. The size is therefore cut to 0.
    setU32(header, 8, 0x7FFFFFF0u);
    EXPECT_EQ(u32At(cx_eng::wavWithChunksInside(header), 8), 0u);
}

TEST(SampleLengthTest, SamplesLongerThanTheCapAreNotConverted) {
    constexpr uint64_t kMax = cx_eng::kMaxSampleSeconds;
    struct Case {
        const char *name;
        uint64_t bytes;
        int frameBytes;
        int rate;
        bool allowed;
    };
    // The allowed length is whole frames (bytes / frameBytes) divided by rate, compared with
    // kMaxSampleSeconds. An extra 3 bytes at 4 bytes a frame leave the frame count unchanged, so
    // that case is still allowed. UINT64_MAX must be refused without overflow, while a rate or
    // frame size of zero is let through.
    const Case cases[] = {
        {"8-bit mono at the limit", kMax * 1000, 1, 1000, true},
        {"8-bit mono a frame over", kMax * 1000 + 1, 1, 1000, false},
        {"16-bit stereo at the limit", kMax * 44100 * 4, 4, 44100, true},
        {"16-bit stereo a frame over", kMax * 44100 * 4 + 4, 4, 44100, false},
        {"a part frame does not count", kMax * 44100 * 4 + 3, 4, 44100, true},
        {"an hour of silence at 1000 Hz", 3735552, 1, 1000, false},
        {"the most bytes there are", UINT64_MAX, 1, 1000000, false},
        {"no rate is the converter's to refuse", UINT64_MAX, 1, 0, true},
        {"no frame is the converter's to refuse", UINT64_MAX, 0, 1000, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cx_eng::sampleLengthAllowed(c.bytes, c.frameBytes, c.rate), c.allowed) << c.name;
    }
    // A sample is one byte for kU8 and two for kS16LE.
    EXPECT_EQ(cx_eng::sampleFormatBytes(SampleFormat::kU8), 1);
    EXPECT_EQ(cx_eng::sampleFormatBytes(SampleFormat::kS16LE), 2);
}

} // namespace
