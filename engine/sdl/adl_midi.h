#pragma once

// The small MIDI synthesiser the audio device plays music with: an XMI file's
// songs, converted to standard MIDI, played by libadplug's General MIDI player
// on its Nuked OPL3 emulator (one chip). The operations keep the names and
// meanings the device relies on. A player is not thread-safe: its owner
// serialises every call.

struct ADL_MIDIPlayer;

typedef unsigned char ADL_UInt8;

enum ADLMIDI_SampleType {
    ADLMIDI_SampleType_S16 = 0,
    ADLMIDI_SampleType_S8,
    ADLMIDI_SampleType_F32,
    ADLMIDI_SampleType_F64,
    ADLMIDI_SampleType_S24,
    ADLMIDI_SampleType_S32,
    ADLMIDI_SampleType_U8,
    ADLMIDI_SampleType_U16,
    ADLMIDI_SampleType_U24,
    ADLMIDI_SampleType_U32,
    ADLMIDI_SampleType_Count
};

// How adl_playFormat writes samples: the type, the bytes one sample takes, and
// the distance in bytes from one left (or right) sample to the next.
struct ADLMIDI_AudioFormat {
    ADLMIDI_SampleType type;
    unsigned containerSize;
    unsigned sampleOffset;
};

enum ADL_Emulator { ADLMIDI_EMU_NUKED = 0 };

// A new player rendering at `sampleRate` Hz, or null (see adl_errorString).
ADL_MIDIPlayer *adl_init(long sampleRate);
void adl_close(ADL_MIDIPlayer *device);

// Only the Nuked OPL3 emulator and one chip exist; other values fail with -1.
int adl_switchEmulator(ADL_MIDIPlayer *device, int emulator);
int adl_setNumChips(ADL_MIDIPlayer *device, int numChips);
// The number is recorded; the instruments are always the General MIDI set of
// the player.
int adl_setBank(ADL_MIDIPlayer *device, int bank);

// Opens an XMI file (one or several songs) and selects its song 0.
// 0 on success, negative on failure with the reason in adl_errorInfo.
int adl_openFile(ADL_MIDIPlayer *device, const char *filePath);
// Same for XMI data in memory.
int adl_openData(ADL_MIDIPlayer *device, const void *data, unsigned long size);

void adl_setLoopEnabled(ADL_MIDIPlayer *device, int loopEn);
// Selects song n of the open file and restarts it from its beginning. A number
// outside the file's songs leaves nothing to play.
void adl_selectSongNum(ADL_MIDIPlayer *device, int songNumber);
int adl_getSongsCount(ADL_MIDIPlayer *device);

// Renders `sampleCount` samples (left and right count one each) interleaved
// through `left` and `right`. Returns the samples written: fewer than asked
// when a song that does not loop ends, and 0 from then on until a song is
// selected again; -1 on bad arguments.
int adl_playFormat(ADL_MIDIPlayer *device, int sampleCount, ADL_UInt8 *left, ADL_UInt8 *right,
                   const ADLMIDI_AudioFormat *format);

// Silences the chip and puts the selected song back at its beginning.
void adl_reset(ADL_MIDIPlayer *device);

// Why the last adl_init failed.
const char *adl_errorString();
// Why the last operation on this player failed.
const char *adl_errorInfo(ADL_MIDIPlayer *device);
