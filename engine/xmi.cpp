/*
 * Converts XMI song data into standard MIDI files. convert checks the outer chunk and walks either
 * a lone FORM XMID or an XDIR directory followed by a CAT of FORM XMID chunks, handing each song's
 * body to convertSong. readEvents turns the EVNT stream into timed events, splitting every note-on
 * with a duration into a note-on and a later note-off, and writeMidi sorts them and writes a
 * format-0 file with one track and a fixed tempo. Every parse failure is thrown as ConvertError
 * and caught only in convertXmiToMidi, which turns it into an error text and drops all songs.
 */
#include "engine/xmi.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/byte_reader.h"

namespace cx_eng {

namespace {

// Four 7-bit groups give 28 bits, so writeMidi refuses any longer pause rather than write a
// quantity putQuantity cannot hold.
constexpr uint32_t kMaxMidiDelta = 0x0FFFFFFF; // largest value a 4-byte quantity holds
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

// Carries the reason; convertSong prefixes it with the song's index and convertXmiToMidi with
// "Invalid XMI file: ".
struct ConvertError {
    std::string text;
};

// Callers that may meet a body too short for four bytes check the reader's ok() afterwards.
std::string chunkId(cx_utl::ByteReader &in) {
    auto id = in.bytes(4);
    return std::string(id.begin(), id.end());
}

// An IFF chunk: its id and a reader over its body.
struct Chunk {
    std::string id;
    cx_utl::ByteReader body;
};

// The header is a four-byte id and a big-endian 32-bit body length; `in` is left after the body
// and its pad byte. Example: an odd length 5 read at byte 0 gives a body of bytes 8 to 12, and
// `in` ends at byte 14.
Chunk readChunk(cx_utl::ByteReader &in) {
    if (!in.has(8)) {
        throw ConvertError{fmt::format("truncated chunk header at byte {}", in.pos())};
    }
    size_t at = in.pos();
    Chunk chunk;
    chunk.id = chunkId(in);
    uint32_t length = in.u32be();
    if (!in.has(length)) {
        throw ConvertError{fmt::format("chunk '{}' at byte {} is {} bytes long but only {} remain",
                                       chunk.id, at, length, in.remaining())};
    }
    // Taken before skip, since sub starts at the current position.
    chunk.body = in.sub(in.pos(), length);
    in.skip(length);
    // Chunks are padded to an even size; the last one may lack its pad byte.
    if ((length & 1) != 0 && in.has(1)) {
        in.skip(1);
    }
    return chunk;
}

// One complete MIDI message without its delta; time is in XMI ticks.
struct Event {
    uint64_t time;
    // At equal times: note-offs of earlier notes (0), then the file's events in order (1).
    int group;
    // File events get even numbers and each note-off its note-on's number plus one, so ties keep
    // file order and a zero-length note-off lands right after its note-on.
    uint64_t seq;
    std::vector<uint8_t> bytes;
};

// Groups of 7 bits, high byte first, with bit 7 set on every byte but the last. Example: 0x81 0x00
// gives (1 << 7) | 0 = 128.
uint32_t readQuantity(cx_utl::ByteReader &in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (!in.has(1)) {
            throw ConvertError{"truncated variable-length quantity"};
        }
        uint8_t b = in.u8();
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return value;
        }
    }
    throw ConvertError{"variable-length quantity longer than 4 bytes"};
}

// Data bytes must be below 0x80; eventAt is the event's first byte, for the message.
uint8_t dataByte(cx_utl::ByteReader &in, size_t eventAt) {
    if (!in.has(1)) {
        throw ConvertError{fmt::format("event at byte {} is cut short", eventAt)};
    }
    uint8_t b = in.u8();
    if (b >= 0x80) {
        throw ConvertError{fmt::format("event at byte {} has a bad data byte {:#04x}", eventAt, b)};
    }
    return b;
}

// Groups are collected lowest first and written in reverse, so only the last byte lacks bit 7.
// Example: 128 stores 0x00 then 0x81 and writes 0x81 0x00; 0 writes a single 0x00.
void putQuantity(std::vector<uint8_t> &out, uint32_t value) {
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while ((value >>= 7) != 0) {
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    }
    while (n > 0) {
        out.push_back(bytes[--n]);
    }
}

void put32be(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

struct Track {
    std::vector<Event> events;
    // When the end-of-track event comes; the song lasts at least this long.
    uint64_t end = 0;
};

// Reads until an end-of-track meta event or the end of the body. Every byte below 0x80 found where
// an event would start counts as delay, so bytes 0x7F 0x10 add 143 ticks.
Track readEvents(cx_utl::ByteReader in) {
    Track track;
    std::vector<Event> &events = track.events;
    uint64_t time = 0;
    uint64_t seq = 0;
    while (in.remaining() > 0) {
        size_t at = in.pos();
        // Peeked, not consumed: a delay byte is consumed by the loop below.
        uint8_t first = in.data()[at];
        if (first < 0x80) {
            // A delay is the sum of the bytes below 0x80 that follow each other.
            while (in.has(1) && in.data()[in.pos()] < 0x80) {
                time += in.u8();
            }
            continue;
        }
        uint8_t status = in.u8();
        Event ev{time, 1, seq, {status}};
        seq += 2;
        switch (status & 0xF0) {
        case 0x80:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            ev.bytes.push_back(dataByte(in, at));
            ev.bytes.push_back(dataByte(in, at));
            break;
        case 0xC0:
        case 0xD0:
            ev.bytes.push_back(dataByte(in, at));
            break;
        // An XMI note-on is followed by a duration quantity. Example: at tick 100 with duration 30
        // the note-off comes at 130, in group 0, so it goes before the file's own events at tick
        // 130 and a note struck again there is not cut off.
        case 0x90: {
            uint8_t note = dataByte(in, at);
            uint8_t velocity = dataByte(in, at);
            uint32_t duration = readQuantity(in);
            ev.bytes.push_back(note);
            ev.bytes.push_back(velocity);
            // A note of no length is switched off right after it starts.
            Event off{time + duration,
                      duration == 0 ? 1 : 0,
                      ev.seq + 1,
                      {static_cast<uint8_t>(0x80 | (status & 0x0F)), note, 0}};
            events.push_back(std::move(ev));
            events.push_back(std::move(off));
            // Both events are already stored; skips the push below.
            continue;
        }
        default:
            // End-of-track stops reading and sets the song's end; tempo events are dropped; any
            // other meta event is copied as FF, type, length, data.
            if (status == 0xFF) {
                if (!in.has(1)) {
                    throw ConvertError{fmt::format("meta event at byte {} is cut short", at)};
                }
                uint8_t type = in.u8();
                uint32_t length = readQuantity(in);
                if (!in.has(length)) {
                    throw ConvertError{fmt::format("meta event at byte {} is cut short", at)};
                }
                auto data = in.bytes(length);
                if (type == kMetaEndOfTrack) {
                    track.end = time;
                    return track;
                }
                if (type == kMetaTempo) {
                    continue;
                }
                ev.bytes.push_back(type);
                putQuantity(ev.bytes, length);
                ev.bytes.insert(ev.bytes.end(), data.begin(), data.end());
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length = readQuantity(in);
                if (!in.has(length)) {
                    throw ConvertError{fmt::format("system exclusive at byte {} is cut short", at)};
                }
                auto data = in.bytes(length);
                putQuantity(ev.bytes, length);
                ev.bytes.insert(ev.bytes.end(), data.begin(), data.end());
            } else {
                // Any other system status is refused.
                throw ConvertError{fmt::format("unsupported event {:#04x} at byte {}", status, at)};
            }
            break;
        }
        events.push_back(std::move(ev));
    }
    // Reached when the body runs out without an end-of-track event; the end is the time of the
    // last delay.
    track.end = time;
    return track;
}

// Sorts by time, then group, then seq, so note-offs of earlier notes come before new events at the
// same tick and all else keeps file order.
std::vector<uint8_t> writeMidi(Track song) {
    std::vector<Event> &events = song.events;
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        if (a.time != b.time) {
            return a.time < b.time;
        }
        if (a.group != b.group) {
            return a.group < b.group;
        }
        return a.seq < b.seq;
    });

    // Delta 0, then FF 51 03 and the tempo's three low bytes: 500000 is 0x07A120, giving 07 A1 20.
    std::vector<uint8_t> track;
    // The tempo that makes one tick last 1/120 s.
    track.insert(track.end(),
                 {0x00, 0xFF, kMetaTempo, 0x03, static_cast<uint8_t>(kXmiMidiTempo >> 16),
                  static_cast<uint8_t>(kXmiMidiTempo >> 8), static_cast<uint8_t>(kXmiMidiTempo)});
    uint64_t now = 0;
    for (const Event &ev : events) {
        // After sorting, times never decrease, so delta cannot wrap.
        uint64_t delta = ev.time - now;
        if (delta > kMaxMidiDelta) {
            throw ConvertError{fmt::format("a pause of {} ticks is too long", delta)};
        }
        putQuantity(track, static_cast<uint32_t>(delta));
        track.insert(track.end(), ev.bytes.begin(), ev.bytes.end());
        now = ev.time;
    }
    // Notes may ring past the end-of-track event; the song ends after both.
    uint64_t endDelta = song.end > now ? song.end - now : 0;
    if (endDelta > kMaxMidiDelta) {
        throw ConvertError{fmt::format("a pause of {} ticks is too long", endDelta)};
    }
    putQuantity(track, static_cast<uint32_t>(endDelta));
    track.insert(track.end(), {0xFF, kMetaEndOfTrack, 0x00});

    // "MThd", length 6, format 0, one track, division 60 as 00 3C, then "MTrk": 18 bytes, plus the
    // 4-byte track length makes kXmiMidiTrackStart's 22.
    std::vector<uint8_t> midi = {'M',
                                 'T',
                                 'h',
                                 'd',
                                 0,
                                 0,
                                 0,
                                 6,
                                 0,
                                 0,
                                 0,
                                 1,
                                 static_cast<uint8_t>(kXmiMidiDivision >> 8),
                                 static_cast<uint8_t>(kXmiMidiDivision & 0xFF),
                                 'M',
                                 'T',
                                 'r',
                                 'k'};
    put32be(midi, static_cast<uint32_t>(track.size()));
    midi.insert(midi.end(), track.begin(), track.end());
    return midi;
}

// Only the first EVNT chunk of the form is used; other chunks are skipped.
std::vector<uint8_t> convertSong(cx_utl::ByteReader form, size_t index) {
    while (form.remaining() > 0) {
        Chunk chunk = readChunk(form);
        if (chunk.id == "EVNT") {
            try {
                return writeMidi(readEvents(chunk.body));
            } catch (const ConvertError &e) {
                throw ConvertError{fmt::format("song {}: {}", index, e.text)};
            }
        }
    }
    throw ConvertError{fmt::format("song {} has no EVNT chunk", index)};
}

// Reads one "FORM" chunk of type "XMID" from a CAT's body.
void readSongs(cx_utl::ByteReader cat, XmiSongs &out) {
    // Chunks other than FORM and forms of another type are skipped; each XMID form becomes the
    // next song, its index being the number of songs so far. The sub-reader skips the four-byte
    // form type.
    while (cat.remaining() > 0) {
        Chunk chunk = readChunk(cat);
        if (chunk.id != "FORM") {
            continue;
        }
        if (chunkId(chunk.body) != "XMID" || !chunk.body.ok()) {
            continue;
        }
        out.midi.push_back(convertSong(chunk.body.sub(4, chunk.body.size() - 4), out.midi.size()));
    }
}

// The id is read from a separate reader so `in` still starts at the header for readChunk; std::min
// covers files under four bytes.
void convert(cx_utl::ByteReader in, XmiSongs &out) {
    cx_utl::ByteReader head = in.sub(0, std::min<size_t>(4, in.size()));
    std::string first = chunkId(head);
    if (first != "FORM" && first != "CAT ") {
        throw ConvertError{"not an XMI file"};
    }
    Chunk top = readChunk(in);
    if (top.id == "FORM") {
        std::string type = chunkId(top.body);
        if (!top.body.ok()) {
            throw ConvertError{"FORM chunk has no type"};
        }
        if (type == "XMID") {
            out.midi.push_back(convertSong(top.body.sub(4, top.body.size() - 4), 0));
            return;
        }
        if (type != "XDIR") {
            throw ConvertError{fmt::format("FORM of type '{}' is not XMI", type)};
        }
        // The directory only counts the songs; the CAT that follows holds them.
        top = readChunk(in);
    }
    if (top.id != "CAT ") {
        throw ConvertError{fmt::format("no XMI song collection (found '{}')", top.id)};
    }
    if (chunkId(top.body) != "XMID" || !top.body.ok()) {
        throw ConvertError{"CAT chunk does not hold XMID songs"};
    }
    readSongs(top.body.sub(4, top.body.size() - 4), out);
    // A CAT holding no XMID form is refused too.
    if (out.midi.empty()) {
        throw ConvertError{"no song in XMI file"};
    }
}

} // namespace

// An error anywhere discards songs already converted, so the result holds either all songs or
// none.
XmiSongs convertXmiToMidi(std::span<const uint8_t> xmi) {
    XmiSongs songs;
    try {
        convert(cx_utl::ByteReader(xmi), songs);
    } catch (const ConvertError &e) {
        songs.midi.clear();
        songs.error = "Invalid XMI file: " + e.text;
    }
    return songs;
}

} // namespace cx_eng
