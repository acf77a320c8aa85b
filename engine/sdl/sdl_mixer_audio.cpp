/*
 * Plays sound effects and MIDI music through one SDL3 audio device. init opens the device, gives
 * each sound channel a stream in the device's own format, then creates an ADLMIDI player and a
 * music stream whose get-callback renders music when SDL asks for data. Sound effects are raw data
 * queued onto a channel's stream, and volumes are stream gains. The music's playing flag, sample
 * format and render buffer are globals because the callback receives only the player pointer;
 * calls that change the player hold the music stream's lock so they never overlap a render.
 */
#include "engine/sdl/sdl_mixer_audio.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include "engine/sdl/sdl_mixer_sound.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr int kEmulatorNuked = ADLMIDI_EMU_NUKED;
// Chip count and bank number are given to the player once, in init.
constexpr int kMusicChips = 1;
constexpr int kMusicBank = 19;
// Music is always rendered as two channels; the stream maps it onto the device.
constexpr int kMusicChannels = 2;

// One device per process: the callback reaches these without the object.
std::atomic<bool> g_musicPlaying{false};
// The S16 format until init picks one for the device: 2-byte samples, 4 bytes from one left sample
// to the next.
ADLMIDI_AudioFormat g_musicFormat{ADLMIDI_SampleType_S16, 2, 4};
// Used only by the music callback; grows, never shrinks.
std::vector<uint8_t> g_renderBuffer;

void reportError(const char *function, const std::string &message) {
    Log::error(Log::k_FLG_SND, "SdlMixerAudio", function, message);
}

// Pins volumes into range: -5 becomes 0.
int clampVolume(int volume) {
    return std::clamp(volume, 0, Audio::kMaxVolume);
}

// Linear gain: kMaxVolume gives 1.0, half of it 0.5.
float gainOf(int volume) {
    return static_cast<float>(volume) / Audio::kMaxVolume;
}

// Matches the player's sample type to the device's sample width; the offset is twice the container
// because two channels interleave. Any format not listed, 16-bit in either byte order among them,
// falls to S16.
ADLMIDI_AudioFormat musicFormatFor(SDL_AudioFormat format) {
    switch (format) {
    case SDL_AUDIO_U8:
        return {ADLMIDI_SampleType_U8, 1, 2};
    case SDL_AUDIO_S8:
        return {ADLMIDI_SampleType_S8, 1, 2};
    case SDL_AUDIO_S32LE:
    case SDL_AUDIO_S32BE:
        return {ADLMIDI_SampleType_S32, 4, 8};
    case SDL_AUDIO_F32LE:
    case SDL_AUDIO_F32BE:
        return {ADLMIDI_SampleType_F32, 4, 8};
    default:
        return {ADLMIDI_SampleType_S16, 2, 4};
    }
}

// The music is written in the machine's own byte order, whatever the device's is.
SDL_AudioFormat sdlFormatOf(const ADLMIDI_AudioFormat &format) {
    switch (format.type) {
    case ADLMIDI_SampleType_U8:
        return SDL_AUDIO_U8;
    case ADLMIDI_SampleType_S8:
        return SDL_AUDIO_S8;
    case ADLMIDI_SampleType_S32:
        return SDL_AUDIO_S32;
    case ADLMIDI_SampleType_F32:
        return SDL_AUDIO_F32;
    default:
        return SDL_AUDIO_S16;
    }
}

#ifdef __linux__
// The ALSA library writes its own complaints to standard error while SDL
// looks for a device: eight lines on a machine without a sound card, before
// the one line that says so. They go to the log instead.
void alsaLibraryMessage(const char *file, int line, const char *function, int error,
                        const char *format, ...) {
    // The formatted text is cut to what fits in 512 bytes.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Written as an INFO line only when sound logging is on.
    if (Log::canLog(Log::k_FLG_SND)) {
        Log::logHeader(Log::k_FLG_SND, "SdlMixerAudio", "init", "INFO ");
        Log::logMessage("ALSA lib %s:%d:(%s) %s (%d)", file, line, function, text, error);
    }
}

// The static makes dlopen run once per process; when the library or its handler setter is missing,
// ALSA keeps its own output.
void keepAlsaLibraryQuiet() {
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    // Kept loaded, so that SDL's own loading finds it with the handler set.
    static void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr)
        setHandler(alsaLibraryMessage);
}
#else
// No ALSA outside Linux, so nothing to quiet.
void keepAlsaLibraryQuiet() {}
#endif

} // namespace

// The device's rate with the player's sample type and always two channels; the stream converts to
// the device. A mono U8 device at 22050 Hz gives an input of U8, two channels, 22050 Hz.
SDL_AudioSpec musicInputFormat(const SDL_AudioSpec &device) {
    SDL_AudioSpec in = device;
    in.format = sdlFormatOf(musicFormatFor(device.format));
    in.channels = kMusicChannels;
    return in;
}

// SDL asks for n bytes; they are rounded up to whole stereo frames: with S16 a frame is 4 bytes,
// so n = 1026 gives 257 frames and 1028 bytes. adl_playFormat takes a sample count (frames times
// two) and left and right pointers one container apart, and returns the samples written. Zero or
// fewer stops the music until playMusic or resumeMusic.
void cx_audio_callback(void *userData, SDL_AudioStream *stream, int n, int /*total*/) {
    // A null player, an empty request or paused music puts nothing into the stream.
    if (userData == nullptr || n < 1 || !g_musicPlaying.load()) {
        return;
    }
    const ADLMIDI_AudioFormat &format = g_musicFormat;
    const int frameBytes = static_cast<int>(format.containerSize) * kMusicChannels;
    // Whole frames, rounded up: a little more than asked does no harm.
    const int frames = (n + frameBytes - 1) / frameBytes;
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(frameBytes);
    if (g_renderBuffer.size() < bytes) {
        g_renderBuffer.resize(bytes);
    }
    uint8_t *buffer = g_renderBuffer.data();
    int written = adl_playFormat(static_cast<ADL_MIDIPlayer *>(userData), frames * kMusicChannels,
                                 buffer, buffer + format.containerSize, &format);
    if (written <= 0) {
        g_musicPlaying.store(false);
        return;
    }
    // Bytes handed to SDL are samples written times the container size.
    SDL_PutAudioStreamData(stream, buffer, written * static_cast<int>(format.containerSize));
}

// Every channel starts at full volume, even before init.
SdlMixerAudio::SdlMixerAudio() {
    channelVolumes_.fill(kMaxVolume);
}

SdlMixerAudio::~SdlMixerAudio() {
    quit();
}

ADL_MIDIPlayer *SdlMixerAudio::createMidiPlayer(long sampleRate) {
    return adl_init(sampleRate);
}

// The format and chunk size arguments are ignored: S16LE is asked for and the device's real format
// used. Frequencies other than 11025 and 22050 give 44100. A second call logs and returns true
// without changes.
bool SdlMixerAudio::init(EFrequency frequency, EFormat /*format*/, EChannel channels,
                         int /*chunkSize*/) {
    if (initialized_) {
        reportError("init", "SDL Audio has already been initialized.");
        return true;
    }
    noDeviceReason_.clear();
    keepAlsaLibraryQuiet();
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        noDeviceReason_ = SDL_GetError();
        return false;
    }

    SDL_AudioSpec wanted{};
    wanted.format = SDL_AUDIO_S16LE;
    wanted.channels = channels == kChannelMono ? 1 : 2;
    wanted.freq = frequency == kFrequency11025   ? 11025
                  : frequency == kFrequency22050 ? 22050
                                                 : 44100;
    device_ = SDL_OpenAudioDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &wanted);
    if (device_ == 0) {
        noDeviceReason_ = SDL_GetError();
        return false;
    }
    // The format asked for stays when the device cannot be queried.
    deviceFormat_ = wanted;
    SDL_AudioSpec obtained{};
    int sampleFrames = 0;
    if (SDL_GetAudioDeviceFormat(device_, &obtained, &sampleFrames)) {
        deviceFormat_ = obtained;
    }

    for (int c = 0; c < kNumChannels; ++c) {
        // Input and output formats are the same, so sound data must already be in the device's
        // format. A failed stream leaves a null slot that play, stop and volume calls skip.
        SDL_AudioStream *stream = SDL_CreateAudioStream(&deviceFormat_, &deviceFormat_);
        soundStreams_[c] = stream;
        if (stream == nullptr) {
            continue;
        }
        SDL_BindAudioStream(device_, stream);
        // Earlier per-channel volumes are reset to full here.
        channelVolumes_[c] = kMaxVolume;
        SDL_SetAudioStreamGain(stream, 1.0f);
    }

    midiPlayer_ = createMidiPlayer(deviceFormat_.freq);
    if (midiPlayer_ == nullptr) {
        reportError("init", fmt::format("Couldn't initialize ADLMIDI: {}", adl_errorString()));
        // Not initialised yet, so quit() would keep the device and streams open.
        release();
        return false;
    }
    adl_switchEmulator(midiPlayer_, kEmulatorNuked);
    adl_setNumChips(midiPlayer_, kMusicChips);
    adl_setBank(midiPlayer_, kMusicBank);

    // Sets the global format before the callback is registered and the device resumed, since the
    // callback reads it.
    initObtainedAudioFormat();

    const SDL_AudioSpec musicIn = musicInputFormat(deviceFormat_);
    musicStream_ = SDL_CreateAudioStream(&musicIn, &deviceFormat_);
    // Without a music stream init still succeeds; music simply produces nothing.
    if (musicStream_ != nullptr) {
        SDL_BindAudioStream(device_, musicStream_);
        SDL_SetAudioStreamGain(musicStream_, gainOf(musicVolume_));
        SDL_SetAudioStreamGetCallback(musicStream_, cx_audio_callback, midiPlayer_);
    }

    // Resumed last, so no callback runs before the player and format are ready.
    SDL_ResumeAudioDevice(device_);
    initialized_ = true;
    return true;
}

void SdlMixerAudio::initObtainedAudioFormat() {
    g_musicFormat = musicFormatFor(deviceFormat_.format);
}

// Also undoes a failed init. The music stream goes before the player, which is closed last.
void SdlMixerAudio::release() {
    for (SDL_AudioStream *&stream : soundStreams_) {
        if (stream != nullptr) {
            SDL_DestroyAudioStream(stream);
            stream = nullptr;
        }
    }
    if (musicStream_ != nullptr) {
        // After this the callback no longer runs, so the player can go.
        SDL_DestroyAudioStream(musicStream_);
        musicStream_ = nullptr;
    }
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (midiPlayer_ != nullptr) {
        adl_close(midiPlayer_);
        midiPlayer_ = nullptr;
    }
}

void SdlMixerAudio::quit() {
    if (!initialized_) {
        return;
    }
    // The flag drops first, so a callback still running renders nothing.
    g_musicPlaying.store(false);
    release();
    initialized_ = false;
}

// SDL holds this lock while it runs the stream's get-callback, so the action never overlaps a
// render. Without a music stream there is no callback and the action runs directly.
template <typename Action> void SdlMixerAudio::withPlayerLocked(Action action) {
    if (musicStream_ != nullptr) {
        SDL_LockAudioStream(musicStream_);
        action();
        SDL_UnlockAudioStream(musicStream_);
    } else {
        action();
    }
}

// Works before init too; the stored volume becomes the music stream's gain when init creates it.
void SdlMixerAudio::setMusicVolume(int volume) {
    musicVolume_ = clampVolume(volume);
    if (musicStream_ != nullptr) {
        SDL_SetAudioStreamGain(musicStream_, gainOf(musicVolume_));
    }
}

// -1 before init.
int SdlMixerAudio::getMusicVolume() {
    return initialized_ ? musicVolume_ : -1;
}

// A negative channel sets all channels; one at or past kNumChannels is ignored. The value is
// stored even without a stream.
void SdlMixerAudio::setSoundVolume(int volume, int channel) {
    if (channel >= kNumChannels) {
        return;
    }
    volume = clampVolume(volume);
    int first = channel < 0 ? 0 : channel;
    int last = channel < 0 ? kNumChannels - 1 : channel;
    for (int c = first; c <= last; ++c) {
        channelVolumes_[c] = volume;
        if (soundStreams_[c] != nullptr) {
            SDL_SetAudioStreamGain(soundStreams_[c], gainOf(volume));
        }
    }
}

int SdlMixerAudio::getSoundVolume(int channel) {
    if (!initialized_ || channel >= kNumChannels) {
        return -1;
    }
    // A negative channel reads channel 0.
    return channelVolumes_[channel < 0 ? 0 : channel];
}

// Clearing drops the queued data, so the sound stops at once.
void SdlMixerAudio::stopSound(int channel) {
    if (!initialized_ || channel >= kNumChannels) {
        return;
    }
    int first = channel < 0 ? 0 : channel;
    int last = channel < 0 ? kNumChannels - 1 : channel;
    for (int c = first; c <= last; ++c) {
        if (soundStreams_[c] != nullptr) {
            SDL_ClearAudioStream(soundStreams_[c]);
        }
    }
}

void SdlMixerAudio::playSoundOnChannel(int channel, const unsigned char *data, int length,
                                       int loops) {
    if (length < 1 || data == nullptr || !initialized_) {
        return;
    }
    // An out-of-range channel takes the first stream with nothing queued, or channel 0 when all
    // are busy.
    if (channel < 0 || channel >= kNumChannels) {
        channel = 0;
        for (int c = 0; c < kNumChannels; ++c) {
            if (soundStreams_[c] != nullptr && SDL_GetAudioStreamQueued(soundStreams_[c]) == 0) {
                channel = c;
                break;
            }
        }
    }
    SDL_AudioStream *stream = soundStreams_[channel];
    if (stream == nullptr) {
        return;
    }
    // Cleared first, so the new sound replaces whatever was left on the channel.
    SDL_ClearAudioStream(stream);
    // Queued loops + 1 times: loops 0 plays once, loops 2 three times, and a negative count acts
    // as 0.
    for (int i = 0; i <= std::max(loops, 0); ++i) {
        SDL_PutAudioStreamData(stream, data, length);
    }
}

std::unique_ptr<Sound> SdlMixerAudio::createSound() {
    return std::make_unique<SdlMixerSound>(this);
}

bool SdlMixerAudio::openFile(std::string path) {
    if (midiPlayer_ == nullptr) {
        return false;
    }
    int result = 0;
    // Loaded under the lock so the callback never renders from a half-opened file.
    withPlayerLocked([&] { result = adl_openFile(midiPlayer_, path.c_str()); });
    if (result < 0) {
        reportError("openFile",
                    fmt::format("Couldn't open music file: {}", adl_errorInfo(midiPlayer_)));
        return false;
    }
    // Playback starts only with playMusic.
    g_musicPlaying.store(false);
    return true;
}

void SdlMixerAudio::playMusic(int song, bool loop) {
    if (midiPlayer_ == nullptr) {
        return;
    }
    // Pausing stops rendering and drops audio of the previous song before the new one is selected.
    pauseMusic();
    withPlayerLocked([&] {
        adl_setLoopEnabled(midiPlayer_, loop ? 1 : 0);
        adl_selectSongNum(midiPlayer_, song);
    });
    // The next callback renders the selected song.
    resumeMusic();
}

void SdlMixerAudio::stopMusic() {
    g_musicPlaying.store(false);
    if (midiPlayer_ != nullptr) {
        // The player is reset under the lock, and audio already rendered is dropped after it.
        withPlayerLocked([&] { adl_reset(midiPlayer_); });
    }
    if (musicStream_ != nullptr) {
        SDL_ClearAudioStream(musicStream_);
    }
}

// The player's position is kept; only audio already rendered is dropped, so rendering resumes
// where it stopped.
void SdlMixerAudio::pauseMusic() {
    g_musicPlaying.store(false);
    if (musicStream_ != nullptr) {
        SDL_ClearAudioStream(musicStream_);
    }
}

void SdlMixerAudio::resumeMusic() {
    g_musicPlaying.store(true);
}

// Null for a channel out of range.
SDL_AudioStream *SdlMixerAudio::soundStream(int channel) const {
    return channel >= 0 && channel < kNumChannels ? soundStreams_[channel] : nullptr;
}

// Turns false on its own once the callback gets no more samples, for example at the end of a song
// that does not loop.
bool SdlMixerAudio::isMusicPlaying() {
    return g_musicPlaying.load();
}

// The format the callback renders in; after init it matches the device's sample width.
const ADLMIDI_AudioFormat &SdlMixerAudio::musicOutputFormat() {
    return g_musicFormat;
}

} // namespace cx_eng
