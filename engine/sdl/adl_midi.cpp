/*
 * Provides an adl_ C interface over an OPL chip emulator and a MIDI player. Opening data converts
 * its XMI songs to standard MIDI files held in memory, selecting a song loads one of them into a
 * SongPlayer, and playing renders chip output between player steps. The device struct holds the
 * songs, the current player, the loop flag and the fractional frame count to the next step. Each
 * call checks for a null device and records its failures in the device's error string; adl_init
 * must succeed first and keeps its own failures in a file-wide string.
 */
#include "engine/sdl/adl_midi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <adplug/mid.h>
#include <adplug/nemuopl.h>
#include <binstr.h>
#include <fmt/format.h>

#include "engine/xmi.h"

namespace {

constexpr long kMinSampleRate = 1000;
constexpr long kMaxSampleRate = 384000;
// Music files are small; anything far bigger is not one.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;
// Frames the chip renders in one go before they are converted to the output type.
constexpr int kChunkFrames = 1024;

// A failed adl_init has no device to hold its message, so the message is kept here.
std::string g_initError;

} // namespace

// The player's own types are named: the player struct below holds one.
namespace adl_songs {

// Hands the player one converted song from memory instead of a file.
class SongProvider : public CFileProvider {
  public:
    explicit SongProvider(std::vector<uint8_t> &song) : song_(song) {}

    // The requested name is ignored; each call returns a new stream over the referenced song
    // bytes, which close deletes.
    binistream *open(std::string) const override {
        return new binisstream(song_.data(), song_.size());
    }
    void close(binistream *f) const override { delete f; }

  private:
    std::vector<uint8_t> &song_;
};

// The player takes the track length of the file's header for the track's end
// offset in the file; our files hold one track that runs to the end of the
// file, so the end is put right after every rewind.
class SongPlayer : public CmidPlayer {
  public:
    using CmidPlayer::CmidPlayer;

    void rewind(int subsong) override {
        CmidPlayer::rewind(subsong);
        track[0].tend = static_cast<unsigned long>(flen);
    }
};

} // namespace adl_songs

namespace {

// memcpy writes the value byte for byte in host order at any alignment.
template <typename T> void put(uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

// Bytes per sample of each type; 0 marks a type adl_playFormat rejects.
unsigned naturalSize(ADLMIDI_SampleType type) {
    switch (type) {
    case ADLMIDI_SampleType_S8:
    case ADLMIDI_SampleType_U8:
        return 1;
    case ADLMIDI_SampleType_S16:
    case ADLMIDI_SampleType_U16:
        return 2;
    case ADLMIDI_SampleType_S24:
    case ADLMIDI_SampleType_U24:
        return 3;
    case ADLMIDI_SampleType_S32:
    case ADLMIDI_SampleType_U32:
    case ADLMIDI_SampleType_F32:
        return 4;
    case ADLMIDI_SampleType_F64:
        return 8;
    default:
        return 0;
    }
}

// Converts one 16-bit chip sample. Examples: v = -32768 gives -128 as S8 and 0 as U8; v = 0 gives
// 32768 as U16; v = 16384 gives 0.5 as F32. The default branch writes S16 unchanged.
void writeSample(uint8_t *at, int16_t v, ADLMIDI_SampleType type) {
    switch (type) {
    case ADLMIDI_SampleType_S8:
        put(at, static_cast<int8_t>(v >> 8));
        break;
    case ADLMIDI_SampleType_U8:
        put(at, static_cast<uint8_t>((v >> 8) + 128));
        break;
    case ADLMIDI_SampleType_U16:
        put(at, static_cast<uint16_t>(v + 32768));
        break;
    case ADLMIDI_SampleType_S24:
    case ADLMIDI_SampleType_U24: {
        // Example: v = -1 gives s = -256; as U24 that is 0x7FFF00, written low byte first as 00 FF
        // 7F.
        int32_t s = static_cast<int32_t>(v) * 256;
        uint32_t u = type == ADLMIDI_SampleType_U24 ? static_cast<uint32_t>(s + 0x800000)
                                                    : static_cast<uint32_t>(s);
        at[0] = static_cast<uint8_t>(u);
        at[1] = static_cast<uint8_t>(u >> 8);
        at[2] = static_cast<uint8_t>(u >> 16);
        break;
    }
    case ADLMIDI_SampleType_S32:
        put(at, static_cast<int32_t>(v) * 65536);
        break;
    case ADLMIDI_SampleType_U32:
        // The sum is formed in 64 bits: v = 32767 gives 2147418112 + 2147483648 = 4294901760, too
        // big for int32 but within uint32.
        put(at, static_cast<uint32_t>(static_cast<int64_t>(v) * 65536 + 0x80000000LL));
        break;
    case ADLMIDI_SampleType_F32:
        put(at, static_cast<float>(v) / 32768.0f);
        break;
    case ADLMIDI_SampleType_F64:
        put(at, static_cast<double>(v) / 32768.0);
        break;
    default:
        put(at, v);
        break;
    }
}

} // namespace

struct ADL_MIDIPlayer {
    long rate = 0;
    int bank = 0;
    std::unique_ptr<CNemuopl> opl;
    // The songs of the open file, as standard MIDI files.
    std::vector<std::vector<uint8_t>> songs;
    // -1 when no song is selected or the last selection failed.
    int song = -1;
    std::unique_ptr<adl_songs::SongPlayer> player;
    bool loop = false;
    // True when there is nothing to play; render then returns 0 frames.
    bool ended = true;
    // Frames to render before the player's next step; keeps the fraction so
    // that the tempo does not drift.
    double framesToStep = 0.0;
    std::vector<int16_t> chunk;
    std::string error;

    // With a player, the song is rewound and marked as playing. Without one, the emulator is
    // reinitialised and the song is marked as ended.
    void restart() {
        framesToStep = 0.0;
        if (player) {
            player->rewind(0);
            ended = false;
        } else {
            opl->init();
            ended = true;
        }
    }

    void select(int n) {
        // The old player is dropped first, so a failed selection leaves no song playing. Example:
        // select(3) on a two-song file sets the error "Song 3 does not exist: the file has 2
        // songs", song -1 and ended true.
        player.reset();
        song = n;
        if (n < 0 || n >= static_cast<int>(songs.size())) {
            error = fmt::format("Song {} does not exist: the file has {} songs", n, songs.size());
            song = -1;
        } else {
            auto next = std::make_unique<adl_songs::SongPlayer>(opl.get());
            if (next->load("song.mid", adl_songs::SongProvider(songs[static_cast<size_t>(n)]))) {
                player = std::move(next);
            } else {
                error = fmt::format("Song {} could not be loaded", n);
            }
        }
        restart();
    }

    // Takes the player one step on; false once the song has ended for good.
    bool step() {
        if (player->update()) {
            return true;
        }
        if (!loop) {
            return false;
        }
        // With looping on, the song is rewound and stepped once more; a second false ends it.
        player->rewind(0);
        // A song with nothing in it would end again at once; do not spin on it.
        return player->update();
    }

    // When fewer than one frame remains before the next step, the player steps and rate / refresh
    // frames are added. Example: at 48000 Hz and a refresh of 70, that is about 685.7, and the
    // fraction carries over so the steps alternate between 685 and 686 frames. Returns the frames
    // written, fewer than asked once the song ends.
    int render(int frames, uint8_t *left, uint8_t *right, const ADLMIDI_AudioFormat &format) {
        int done = 0;
        while (done < frames && !ended) {
            if (framesToStep < 1.0) {
                if (!step()) {
                    ended = true;
                    break;
                }
                framesToStep += static_cast<double>(rate) / player->getrefresh();
                continue;
            }
            // Limited to kChunkFrames because chunk holds that many stereo frames; the cast drops
            // the fraction, which stays in framesToStep.
            int n = std::min({frames - done, static_cast<int>(framesToStep), kChunkFrames});
            opl->update(chunk.data(), n);
            for (int i = 0; i < n; ++i) {
                // The emulator's output is interleaved left and right at 2i and 2i + 1, and each
                // channel buffer advances by sampleOffset bytes per frame.
                size_t at = static_cast<size_t>(done + i) * format.sampleOffset;
                writeSample(left + at, chunk[2 * static_cast<size_t>(i)], format.type);
                writeSample(right + at, chunk[2 * static_cast<size_t>(i) + 1], format.type);
            }
            framesToStep -= n;
            done += n;
        }
        return done;
    }
};

ADL_MIDIPlayer *adl_init(long sampleRate) {
    // Accepts 1000 to 384000 Hz, both ends included.
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
        g_initError = fmt::format("Sample rate {} Hz is not supported", sampleRate);
        return nullptr;
    }
    auto device = std::make_unique<ADL_MIDIPlayer>();
    device->rate = sampleRate;
    device->opl = std::make_unique<CNemuopl>(static_cast<int>(sampleRate));
    // No song is loaded yet, so ended stays true and playback renders nothing until data is
    // opened.
    device->opl->init();
    // The emulator always writes stereo frames.
    device->chunk.resize(static_cast<size_t>(kChunkFrames) * 2);
    // The caller owns the device and frees it with adl_close.
    return device.release();
}

void adl_close(ADL_MIDIPlayer *device) {
    delete device;
}

int adl_switchEmulator(ADL_MIDIPlayer *device, int emulator) {
    if (device == nullptr) {
        return -1;
    }
    // Only ADLMIDI_EMU_NUKED is accepted, and accepting it changes nothing.
    if (emulator != ADLMIDI_EMU_NUKED) {
        device->error = fmt::format("Emulator {} is not available", emulator);
        return -1;
    }
    return 0;
}

int adl_setNumChips(ADL_MIDIPlayer *device, int numChips) {
    if (device == nullptr) {
        return -1;
    }
    if (numChips != 1) {
        device->error = fmt::format("{} chips asked for; only one is available", numChips);
        return -1;
    }
    return 0;
}

int adl_setBank(ADL_MIDIPlayer *device, int bank) {
    if (device == nullptr) {
        return -1;
    }
    // Any value is stored.
    device->bank = bank;
    return 0;
}

int adl_openData(ADL_MIDIPlayer *device, const void *data, unsigned long size) {
    if (device == nullptr) {
        return -1;
    }
    // A null pointer with size 0 passes on as an empty span, and the converter's result decides.
    if (data == nullptr && size > 0) {
        device->error = "No data";
        return -1;
    }
    cx_eng::XmiSongs songs =
        cx_eng::convertXmiToMidi({static_cast<const uint8_t *>(data), static_cast<size_t>(size)});
    // On failure, the songs and the player already loaded stay as they were.
    if (!songs.ok()) {
        // The song playing so far stays as it was.
        device->error = songs.error;
        return -1;
    }
    device->songs = std::move(songs.midi);
    // A newly opened file always starts at its song 0, rewound.
    device->select(0);
    return 0;
}

int adl_openFile(ADL_MIDIPlayer *device, const char *filePath) {
    if (device == nullptr) {
        return -1;
    }
    if (filePath == nullptr) {
        device->error = "No file name";
        return -1;
    }
    std::ifstream in(filePath, std::ios::binary);
    std::error_code ec;
    // The error_code form reports a size failure instead of throwing; both the stream and the size
    // must succeed.
    std::uintmax_t size = std::filesystem::file_size(filePath, ec);
    if (!in || ec) {
        device->error = fmt::format("Can't open file {}", filePath);
        return -1;
    }
    // The 16 MiB limit is checked before the buffer is allocated.
    if (size > kMaxFileSize) {
        device->error = fmt::format("File {} is too large for a music file", filePath);
        return -1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size))) {
        device->error = fmt::format("Can't read file {}", filePath);
        return -1;
    }
    return adl_openData(device, bytes.data(), bytes.size());
}

void adl_setLoopEnabled(ADL_MIDIPlayer *device, int loopEn) {
    if (device != nullptr) {
        // Only read when the song next ends; playback is not restarted.
        device->loop = loopEn != 0;
    }
}

void adl_selectSongNum(ADL_MIDIPlayer *device, int songNumber) {
    if (device != nullptr) {
        device->select(songNumber);
    }
}

int adl_getSongsCount(ADL_MIDIPlayer *device) {
    return device == nullptr ? 0 : static_cast<int>(device->songs.size());
}

int adl_playFormat(ADL_MIDIPlayer *device, int sampleCount, ADL_UInt8 *left, ADL_UInt8 *right,
                   const ADLMIDI_AudioFormat *format) {
    if (device == nullptr || format == nullptr || left == nullptr || right == nullptr ||
        sampleCount < 0) {
        return -1;
    }
    unsigned size = naturalSize(format->type);
    // The container must be at least as large as the type's natural size.
    if (size == 0 || format->containerSize < size) {
        device->error = "Unsupported sample format";
        return -1;
    }
    // sampleCount counts samples of both channels, so half of it is the frame count and an odd
    // count loses one. Example: 1025 asks for 512 frames and returns 1024 when all of them are
    // rendered.
    return 2 * device->render(sampleCount / 2, left, right, *format);
}

void adl_reset(ADL_MIDIPlayer *device) {
    if (device != nullptr) {
        device->restart();
    }
}

// Holds only adl_init's failures; device failures are read through adl_errorInfo.
const char *adl_errorString() {
    return g_initError.c_str();
}

// The pointer stays valid until that device's error string changes or the device is closed.
const char *adl_errorInfo(ADL_MIDIPlayer *device) {
    return device == nullptr ? "No player" : device->error.c_str();
}
