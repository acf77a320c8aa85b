#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cx_eng {

// XMI counts time at a fixed 120 Hz. The converted files use 60 ticks per
// quarter note at the default tempo of 500000 us per quarter, so one MIDI tick
// is one XMI tick.
inline constexpr int kXmiTicksPerSecond = 120;
inline constexpr uint16_t kXmiMidiDivision = 60;
inline constexpr uint32_t kXmiMidiTempo = 500000;
// Size of the header and track header that start every converted file.
inline constexpr size_t kXmiMidiTrackStart = 22;

// The songs of an XMI file, each as a standard MIDI file (format 0, one track).
struct XmiSongs {
    std::vector<std::vector<uint8_t>> midi;
    // Empty on success; otherwise why the file was refused (and `midi` is empty).
    std::string error;

    bool ok() const { return error.empty(); }
};

// Reads FORM XDIR + CAT XMID (several songs) or a lone FORM XMID (one song).
// XMI's note-ons carry their duration; they become note-on/note-off pairs.
// Tempo events are dropped: the 120 Hz clock is the song's timing.
XmiSongs convertXmiToMidi(std::span<const uint8_t> xmi);

} // namespace cx_eng
