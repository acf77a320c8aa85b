#pragma once

// Fixture writers for the audio formats: Creative Voice (VOC) samples, WAV
// files, the data set's sample banks (.tab/.dat) and XMI music.

#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace cx_test {

// ---- Creative Voice ----

struct VocBlock {
    uint8_t type = 0;
    std::vector<uint8_t> body;
};

// Type 1: rate divisor, codec, samples.
VocBlock vocSoundBlock(uint8_t divisor, std::span<const uint8_t> samples, uint8_t codec = 0);
// Type 2: more samples.
VocBlock vocContinuationBlock(std::span<const uint8_t> samples);
// Type 3: count + 1 bytes of silence, with a rate divisor.
VocBlock vocSilenceBlock(uint16_t count, uint8_t divisor);
// Type 8: time constant and stereo flag for the next sound block.
VocBlock vocExtendedBlock(uint16_t timeConstant, bool stereo);
// Type 9: rate, bits per sample, channels, samples.
VocBlock vocNewSoundBlock(uint32_t rate, uint8_t bits, uint8_t channels,
                          std::span<const uint8_t> samples);

// The 26-byte header, the blocks and (unless told otherwise) a terminator.
// `firstBlockOffset` is written into the header; the blocks start at byte 26
// whatever it says.
std::vector<uint8_t> vocFile(const std::vector<VocBlock> &blocks, bool terminator = true,
                             uint16_t firstBlockOffset = 26);

// Valid Creative Voice files that between them use every block type: seeds
// for damaged copies.
std::vector<std::vector<uint8_t>> vocSeedFiles();

// One damaged copy of a sample file for robustness tests: bytes changed (half
// of them in the first `hot` bytes, where headers and first sizes lie), cut,
// extended, or a field set to 0, all ones or a huge value.
std::vector<uint8_t> damagedCopy(std::mt19937 &rng, std::vector<uint8_t> file, size_t hot);

// ---- WAV ----

// A PCM WAV file of 8-bit unsigned or 16-bit little-endian samples.
std::vector<uint8_t> wavFile(int rate, int channels, int bits, std::span<const uint8_t> samples);
std::vector<uint8_t> wavFileS16(int rate, int channels, std::span<const int16_t> samples);
void writeWavS16(const std::filesystem::path &path, int rate, int channels,
                 std::span<const int16_t> samples);

// ---- Sample banks ----

// Bytes of a .tab entry: 32 of them, the sample's size at byte 26 of the entry,
// after a 32-byte header; so the size of entry k is at 58 + 32 k.
inline constexpr size_t kBankTabHeaderSize = 32;
inline constexpr size_t kBankTabEntrySize = 32;
inline constexpr size_t kBankTabSizeField = 26;

struct SoundBank {
    std::vector<uint8_t> tab;
    std::vector<uint8_t> dat;
};

// The samples back to back in the .dat, each entry's size as given (the
// sample's own size when `sizes` is empty or shorter).
SoundBank soundBank(const std::vector<std::vector<uint8_t>> &samples,
                    const std::vector<uint32_t> &sizes = {});
// Writes "<base>.TAB" and "<base>.DAT" into the folder.
void writeSoundBank(const std::filesystem::path &folder, const std::string &base,
                    const SoundBank &bank);

// A Creative Voice sample of at least `minLength` bytes (one 8-bit sound block
// with the given divisor), whose samples are all `fill`.
std::vector<uint8_t> bankSample(uint8_t fill, size_t minLength = 200, uint8_t divisor = 156);

// ---- XMI ----

// One song of an XMI file, built event by event in ticks of 1/120 s.
class XmiSong {
  public:
    XmiSong &program(uint32_t time, uint8_t channel, uint8_t program);
    XmiSong &note(uint32_t time, uint8_t channel, uint8_t key, uint8_t velocity, uint32_t duration);
    XmiSong &controller(uint32_t time, uint8_t channel, uint8_t number, uint8_t value);
    XmiSong &tempo(uint32_t time, uint32_t microsPerQuarter);
    // Any bytes, written as they are at that time.
    XmiSong &raw(uint32_t time, std::vector<uint8_t> bytes);
    // The end-of-track event; written at the last event's time when not given.
    XmiSong &end(uint32_t time);
    // Adds a TIMB chunk (patch, bank pairs) before the events.
    XmiSong &timbres(std::vector<std::pair<uint8_t, uint8_t>> list);

    // The EVNT chunk's body.
    std::vector<uint8_t> events() const;
    const std::vector<std::pair<uint8_t, uint8_t>> &timbreList() const { return timbres_; }

  private:
    struct Event {
        uint32_t time;
        std::vector<uint8_t> bytes;
    };
    std::vector<Event> events_;
    std::vector<std::pair<uint8_t, uint8_t>> timbres_;
    bool hasEnd_ = false;
    uint32_t endTime_ = 0;
};

// FORM XDIR (with the song count) and CAT XMID holding one FORM XMID per song.
std::vector<uint8_t> xmiFile(const std::vector<XmiSong> &songs);
// A lone FORM XMID, as files with one song may be.
std::vector<uint8_t> xmiSingleSong(const XmiSong &song);

} // namespace cx_test
