/*
 * Builds, in memory, the byte images of Creative Voice files, PCM WAV files, the sample banks'
 * .tab/.dat pair and XMI music, appending fields through ByteWriter. Each VOC block helper returns
 * a type and a body, and vocFile frames every body with its type byte and a 24-bit size. XmiSong
 * stores timed events in any order and only encodes them in events(). songForm wraps that output
 * in a FORM XMID, and xmiFile or xmiSingleSong frames those forms as IFF chunks. damagedCopy takes
 * any of these images and returns a randomly broken copy.
 */
#include "support/audio_writers.h"

#include <algorithm>
#include <fstream>

#include "support/byte_writer.h"

namespace cx_test {

namespace {

// The 20-byte signature, the first-block offset, the version and its check word add up to these 26
// bytes; the static_assert in vocFile ties the two together.
constexpr uint16_t kVocHeaderSize = 26;
constexpr uint16_t kVocVersion = 0x010A;

// Keeps only the low 24 bits, low byte first: 0x012345 becomes 45 23 01.
void put24(ByteWriter &w, uint32_t v) {
    w.u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF);
}

// Writes 7 bits per byte with the most significant group first, and sets 0x80 on every byte but
// the last. For 200 the groups are 0x48 and 0x01, so the output is 0x81 0x48. Five slots are
// enough because 5 x 7 covers 32 bits.
void putQuantity(std::vector<uint8_t> &out, uint32_t value) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while ((value >>= 7) != 0) {
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    }
    while (n > 0) {
        out.push_back(bytes[--n]);
    }
}

// An IFF chunk: id, big-endian length, body and a pad byte for odd lengths.
void chunk(ByteWriter &w, std::string_view id, std::span<const uint8_t> body) {
    // The length counts only the body, never the pad byte.
    w.str(id, 4).u32be(static_cast<uint32_t>(body.size())).bytes(body);
    if (body.size() % 2 != 0) {
        w.u8(0);
    }
}

// The TIMB chunk (a little-endian count, then one patch byte and one bank byte per pair) is left
// out entirely when the list is empty. EVNT always follows it. The caller adds the surrounding
// FORM header.
std::vector<uint8_t> songForm(const XmiSong &song) {
    ByteWriter form;
    form.str("XMID", 4);
    if (!song.timbreList().empty()) {
        ByteWriter timb;
        timb.u16le(static_cast<uint16_t>(song.timbreList().size()));
        for (auto [patch, bank] : song.timbreList()) {
            timb.u8(patch).u8(bank);
        }
        chunk(form, "TIMB", timb.data());
    }
    chunk(form, "EVNT", song.events());
    return form.take();
}

} // namespace

// The body is two bytes longer than the samples.
VocBlock vocSoundBlock(uint8_t divisor, std::span<const uint8_t> samples, uint8_t codec) {
    ByteWriter w;
    w.u8(divisor).u8(codec).bytes(samples);
    return {1, w.take()};
}

VocBlock vocContinuationBlock(std::span<const uint8_t> samples) {
    return {2, std::vector<uint8_t>(samples.begin(), samples.end())};
}

// The count is stored low byte first, so 30 becomes 1E 00, and the divisor follows.
VocBlock vocSilenceBlock(uint16_t count, uint8_t divisor) {
    return {3, {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), divisor}};
}

// Four bytes: the time constant low byte first, a zero byte, then 1 for stereo or 0 for mono.
VocBlock vocExtendedBlock(uint16_t timeConstant, bool stereo) {
    return {8,
            {static_cast<uint8_t>(timeConstant & 0xFF), static_cast<uint8_t>(timeConstant >> 8), 0,
             static_cast<uint8_t>(stereo ? 1 : 0)}};
}

// A 12-byte header comes before the samples: the rate, the bits, the channels, a codec word that
// is 4 for 16-bit samples and 0 otherwise, and four filler bytes.
VocBlock vocNewSoundBlock(uint32_t rate, uint8_t bits, uint8_t channels,
                          std::span<const uint8_t> samples) {
    ByteWriter w;
    w.u32le(rate).u8(bits).u8(channels).u16le(bits == 16 ? 4 : 0).fill(4);
    w.bytes(samples);
    return {9, w.take()};
}

std::vector<uint8_t> vocFile(const std::vector<VocBlock> &blocks, bool terminator,
                             uint16_t firstBlockOffset) {
    ByteWriter w;
    // The check word is computed in int and then cast: ~0x010A + 0x1234 becomes 0x1129.
    w.str("Creative Voice File\x1A", 20)
        .u16le(firstBlockOffset)
        .u16le(kVocVersion)
        .u16le(static_cast<uint16_t>(~kVocVersion + 0x1234));
    static_assert(kVocHeaderSize == 26);
    for (const VocBlock &b : blocks) {
        w.u8(b.type);
        put24(w, static_cast<uint32_t>(b.body.size()));
        w.bytes(b.body);
    }
    if (terminator) {
        w.u8(0);
    }
    return w.take();
}

// Between them the four files use block types 1, 2, 3, 8 and 9. The third file has no terminator,
// and the last one comes from bankSample.
std::vector<std::vector<uint8_t>> vocSeedFiles() {
    const std::vector<uint8_t> ramp = {0, 40, 80, 120, 160, 200, 240, 200, 160, 120, 80, 40};
    const std::vector<uint8_t> words = {0x00, 0x10, 0xFF, 0x7F, 0x01, 0x80, 0x34, 0x12};
    return {
        vocFile({vocSoundBlock(156, ramp)}),
        vocFile({vocExtendedBlock(0xD2F0, true), vocSoundBlock(0, ramp), vocContinuationBlock(ramp),
                 vocSilenceBlock(30, 100)}),
        vocFile({vocNewSoundBlock(22050, 16, 2, words), vocNewSoundBlock(11025, 8, 1, ramp)},
                false),
        bankSample(0x60, 200),
    };
}

std::vector<uint8_t> damagedCopy(std::mt19937 &rng, std::vector<uint8_t> file, size_t hot) {
    // Returns 0 for n == 0 so that an empty file never takes a modulo by zero; the loops check
    // !file.empty() before they index.
    auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : rng() % n; };
    // Half the picks fall within the first min(hot, size) bytes.
    auto at = [&] { return rng() % 2 ? below(std::min(hot, file.size())) : below(file.size()); };
    // Cases 3 and 4 both reach the default branch, so overwriting fields is twice as likely as
    // each other kind of damage.
    switch (rng() % 5) {
    case 0:
        for (size_t i = 1 + below(6); i > 0 && !file.empty(); --i) {
            file[at()] = static_cast<uint8_t>(rng());
        }
        break;
    case 1:
        // The new size may be anywhere from 0 up to the unchanged size.
        file.resize(below(file.size() + 1));
        break;
    case 2:
        // Appends between 1 and 64 copies of a single value: either 0xFF or one random byte.
        file.insert(file.end(), 1 + below(64), rng() % 2 ? 0xFF : static_cast<uint8_t>(rng()));
        break;
    default: {
        static constexpr uint32_t kValues[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x00FFFFFFu, 1, 2, 9};
        const uint32_t value = kValues[below(std::size(kValues))];
        for (int fields = 1 + static_cast<int>(below(3)); fields > 0 && !file.empty(); --fields) {
            // Each field is 1, 2 or 4 bytes wide and is written low byte first. A field is cut
            // short where it runs past the end of the file.
            const size_t width = size_t{1} << below(3);
            const size_t start = at();
            for (size_t i = 0; i < width && start + i < file.size(); ++i) {
                file[start + i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        break;
    }
    }
    return file;
}

std::vector<uint8_t> wavFile(int rate, int channels, int bits, std::span<const uint8_t> samples) {
    ByteWriter w;
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    // 36 covers "WAVE", the 24-byte fmt chunk and the 8-byte data header; the pad byte is left
    // out. With 2 channels of 16 bits, blockAlign is 4, so 22050 Hz gives 88200 bytes per second.
    w.str("RIFF", 4).u32le(static_cast<uint32_t>(36 + samples.size())).str("WAVE", 4);
    w.str("fmt ", 4).u32le(16).u16le(1).u16le(static_cast<uint16_t>(channels));
    w.u32le(static_cast<uint32_t>(rate)).u32le(static_cast<uint32_t>(rate) * blockAlign);
    w.u16le(static_cast<uint16_t>(blockAlign)).u16le(static_cast<uint16_t>(bits));
    w.str("data", 4).u32le(static_cast<uint32_t>(samples.size())).bytes(samples);
    if (samples.size() % 2 != 0) {
        w.u8(0);
    }
    return w.take();
}

// Each sample becomes two little-endian bytes, so the data size is twice the sample count.
std::vector<uint8_t> wavFileS16(int rate, int channels, std::span<const int16_t> samples) {
    ByteWriter data;
    for (int16_t s : samples) {
        data.s16le(s);
    }
    return wavFile(rate, channels, 16, data.data());
}

void writeWavS16(const std::filesystem::path &path, int rate, int channels,
                 std::span<const int16_t> samples) {
    auto bytes = wavFileS16(rate, channels, samples);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The tab starts with a blank 32-byte header. Each entry then holds "SAMPLE" in a 26-byte field,
// the 32-bit size and 2 filler bytes. A size given in `sizes` overrides only the tab entry, while
// the .dat always holds the real bytes, so a test can declare a wrong size.
SoundBank soundBank(const std::vector<std::vector<uint8_t>> &samples,
                    const std::vector<uint32_t> &sizes) {
    ByteWriter tab;
    ByteWriter dat;
    tab.fill(kBankTabHeaderSize);
    for (size_t k = 0; k < samples.size(); ++k) {
        uint32_t size = k < sizes.size() ? sizes[k] : static_cast<uint32_t>(samples[k].size());
        tab.str("SAMPLE", kBankTabSizeField)
            .u32le(size)
            .fill(kBankTabEntrySize - kBankTabSizeField - 4);
        dat.bytes(samples[k]);
    }
    return {tab.take(), dat.take()};
}

void writeSoundBank(const std::filesystem::path &folder, const std::string &base,
                    const SoundBank &bank) {
    // The folder is created first because the streams would not create it.
    std::filesystem::create_directories(folder);
    for (auto [ext, bytes] : {std::pair{".TAB", &bank.tab}, std::pair{".DAT", &bank.dat}}) {
        std::ofstream out(folder / (base + ext), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
    }
}

// The overhead is 33 bytes, so for minLength 200 there are 167 samples and the file is exactly 200
// bytes. At or below 33, one sample is written and the file is 34 bytes.
std::vector<uint8_t> bankSample(uint8_t fill, size_t minLength, uint8_t divisor) {
    // Header 26, block header 4, divisor and codec 2, terminator 1.
    const size_t overhead = 26 + 4 + 2 + 1;
    std::vector<uint8_t> samples(minLength > overhead ? minLength - overhead : 1, fill);
    return vocFile({vocSoundBlock(divisor, samples)});
}

// The channel is ORed into the status byte, so it must fit in the low four bits.
XmiSong &XmiSong::program(uint32_t time, uint8_t channel, uint8_t program) {
    return raw(time, {static_cast<uint8_t>(0xC0 | channel), program});
}

XmiSong &XmiSong::note(uint32_t time, uint8_t channel, uint8_t key, uint8_t velocity,
                       uint32_t duration) {
    // The duration follows the velocity as a variable-length quantity.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(0x90 | channel), key, velocity};
    putQuantity(bytes, duration);
    return raw(time, std::move(bytes));
}

XmiSong &XmiSong::controller(uint32_t time, uint8_t channel, uint8_t number, uint8_t value) {
    return raw(time, {static_cast<uint8_t>(0xB0 | channel), number, value});
}

XmiSong &XmiSong::tempo(uint32_t time, uint32_t microsPerQuarter) {
    // 500000 microseconds per quarter is written as 07 A1 20, most significant byte first.
    return raw(time, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
                      static_cast<uint8_t>(microsPerQuarter >> 8),
                      static_cast<uint8_t>(microsPerQuarter)});
}

XmiSong &XmiSong::raw(uint32_t time, std::vector<uint8_t> bytes) {
    events_.push_back({time, std::move(bytes)});
    return *this;
}

// events() never places the end before the last event, even when the given time is earlier.
XmiSong &XmiSong::end(uint32_t time) {
    hasEnd_ = true;
    endTime_ = time;
    return *this;
}

XmiSong &XmiSong::timbres(std::vector<std::pair<uint8_t, uint8_t>> list) {
    timbres_ = std::move(list);
    return *this;
}

std::vector<uint8_t> XmiSong::events() const {
    // The stable sort keeps events that share a time in the order they were added. A wait of 300
    // ticks becomes 127, 127, 46, and a wait of zero writes no bytes. The FF 2F 00 end-of-track
    // event always comes last.
    std::vector<Event> sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Event &a, const Event &b) { return a.time < b.time; });
    uint32_t last = sorted.empty() ? 0 : sorted.back().time;
    sorted.push_back({hasEnd_ ? std::max(endTime_, last) : last, {0xFF, 0x2F, 0x00}});

    std::vector<uint8_t> out;
    uint32_t now = 0;
    for (const Event &e : sorted) {
        // A delay is a run of bytes below 0x80 that add up.
        for (uint32_t wait = e.time - now; wait > 0;) {
            uint8_t part = static_cast<uint8_t>(std::min<uint32_t>(wait, 127));
            out.push_back(part);
            wait -= part;
        }
        now = e.time;
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
}

std::vector<uint8_t> xmiFile(const std::vector<XmiSong> &songs) {
    ByteWriter info;
    // The song count is truncated to 16 bits.
    info.u16le(static_cast<uint16_t>(songs.size()));
    ByteWriter dir;
    dir.str("XDIR", 4);
    chunk(dir, "INFO", info.data());

    ByteWriter cat;
    cat.str("XMID", 4);
    for (const XmiSong &song : songs) {
        chunk(cat, "FORM", songForm(song));
    }

    ByteWriter file;
    // The XDIR form comes first, then the CAT holding one FORM XMID per song.
    chunk(file, "FORM", dir.data());
    chunk(file, "CAT ", cat.data());
    return file.take();
}

std::vector<uint8_t> xmiSingleSong(const XmiSong &song) {
    ByteWriter file;
    chunk(file, "FORM", songForm(song));
    return file.take();
}

} // namespace cx_test
