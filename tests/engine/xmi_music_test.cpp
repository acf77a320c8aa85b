/*
 * Tests convertXmiToMidi by building XMI files with test writers and parsing the produced MIDI
 * back with a small reader. readMidi checks the header and the single track chunk, then splits the
 * track into events with absolute tick times. channelEvents keeps only channel messages, so notes
 * can be compared without the meta and sysex events. The cases cover note on/off pairs at XMI
 * times, ordering at equal times, tempo handling, multi-song collections, and refusal of cut or
 * malformed input with a reason.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/xmi.h"
#include "support/audio_writers.h"
#include "support/byte_writer.h"

namespace {

using cx_eng::convertXmiToMidi;
using cx_test::XmiSong;

// Holds an absolute tick and the raw event bytes, including the status byte. The defaulted ==
// compares both.
struct MidiEvent {
    uint64_t time;
    std::vector<uint8_t> bytes;
    bool operator==(const MidiEvent &) const = default;
};

struct Midi {
    uint16_t format = 0;
    uint16_t tracks = 0;
    uint16_t division = 0;
    std::vector<MidiEvent> events;
};

// Reads a MIDI variable-length quantity of 7 bits per byte, where a set high bit means more bytes
// follow. For example, 0x82 0x2C gives (2 << 7) | 44 = 300. at is advanced past the bytes read,
// and vector::at throws if the data runs out.
uint32_t quantity(const std::vector<uint8_t> &d, size_t &at) {
    uint32_t v = 0;
    uint8_t b;
    do {
        b = d.at(at++);
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    return v;
}

// Reads back a format-0 file as the converter writes it (no running status).
Midi readMidi(const std::vector<uint8_t> &d) {
    // Format, track count and division are big-endian at offsets 8, 10 and 12. The track length at
    // 18..21 must cover exactly the rest of the file.
    Midi m;
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "MThd");
    m.format = static_cast<uint16_t>(d.at(8) << 8 | d.at(9));
    m.tracks = static_cast<uint16_t>(d.at(10) << 8 | d.at(11));
    m.division = static_cast<uint16_t>(d.at(12) << 8 | d.at(13));
    EXPECT_EQ(std::string(d.begin() + 14, d.begin() + 18), "MTrk");
    uint32_t length =
        static_cast<uint32_t>(d.at(18) << 24 | d.at(19) << 16 | d.at(20) << 8 | d.at(21));
    EXPECT_EQ(length + cx_eng::kXmiMidiTrackStart, d.size());
    size_t at = cx_eng::kXmiMidiTrackStart;
    uint64_t time = 0;
    while (at < d.size()) {
        time += quantity(d, at);
        size_t start = at;
        uint8_t status = d.at(at++);
        // A meta event has a type byte and then a length, and sysex has just a length. Channel
        // messages take one data byte for 0xCn and 0xDn and two for the rest.
        if (status == 0xFF) {
            at++;
            uint32_t n = quantity(d, at);
            at += n;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t n = quantity(d, at);
            at += n;
        } else {
            at += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        }
        m.events.push_back({time, std::vector<uint8_t>(d.begin() + static_cast<long>(start),
                                                       d.begin() + static_cast<long>(at))});
    }
    return m;
}

std::vector<MidiEvent> channelEvents(const Midi &m) {
    std::vector<MidiEvent> out;
    for (const auto &e : m.events) {
        // Status bytes below 0xF0 are channel messages. Meta and sysex events start at 0xF0 or
        // above.
        if (e.bytes[0] < 0xF0) {
            out.push_back(e);
        }
    }
    return out;
}

// Times are absolute ticks and each note's last argument is its length. So the note at 30 with
// length 300 ends at 330, and the end-of-track event lands on the last event's tick, 400.
// Note-offs are written as 0x8n with velocity 0. The leading tempo value is 0x07A120, 500000 µs
// per quarter note.
TEST(XmiMusicTest, NotesBecomeNoteOnOffPairsAtXmiTicks) {
    XmiSong song;
    song.program(0, 0, 5)
        .note(0, 0, 60, 100, 60)
        .note(30, 1, 64, 90, 300) // a delay above 127 is written as several bytes
        .controller(400, 0, 7, 80);
    auto result = convertXmiToMidi(cx_test::xmiFile({song}));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.midi.size(), 1u);

    Midi m = readMidi(result.midi[0]);
    EXPECT_EQ(m.format, 0);
    EXPECT_EQ(m.tracks, 1);
    EXPECT_EQ(m.division, cx_eng::kXmiMidiDivision);
    // The first event sets the tempo that makes a tick 1/120 s.
    EXPECT_EQ(m.events.front(), (MidiEvent{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}));
    EXPECT_EQ(m.events.back(), (MidiEvent{400, {0xFF, 0x2F, 0x00}}));
    std::vector<MidiEvent> expected = {
        {0, {0xC0, 5}},      {0, {0x90, 60, 100}}, {30, {0x91, 64, 90}},
        {60, {0x80, 60, 0}}, {330, {0x81, 64, 0}}, {400, {0xB0, 7, 80}},
    };
    EXPECT_EQ(channelEvents(m), expected);
}

// At tick 10 the earlier note's off comes first, then the new on. A note of length 0 gets its off
// at the same tick, right after its on.
TEST(XmiMusicTest, NoteOffComesBeforeANewNoteAtTheSameTime) {
    XmiSong song;
    song.note(0, 0, 60, 100, 10).note(10, 0, 60, 100, 0).note(20, 0, 62, 100, 5);
    auto result = convertXmiToMidi(cx_test::xmiFile({song}));
    ASSERT_TRUE(result.ok()) << result.error;
    std::vector<MidiEvent> expected = {
        {0, {0x90, 60, 100}},  {10, {0x80, 60, 0}}, // the first note ends...
        {10, {0x90, 60, 100}},                      // ...before the same key starts again
        {10, {0x80, 60, 0}}, // and a note of no length ends right after it starts
        {20, {0x90, 62, 100}}, {25, {0x80, 62, 0}},
    };
    EXPECT_EQ(channelEvents(readMidi(result.midi[0])), expected);
}

// The song's own tempo event is dropped, so the converter's leading tempo is the only one. The
// text meta at 5 and the sysex at 6 are copied unchanged and follow it at indices 1 and 2.
TEST(XmiMusicTest, TempoEventsAreDroppedAndOtherMetaAndSysexKept) {
    XmiSong song;
    song.tempo(0, 250000).raw(5, {0xFF, 0x01, 0x02, 'h', 'i'}).raw(6, {0xF0, 0x02, 0x7D, 0xF7});
    song.note(10, 2, 50, 70, 1);
    auto result = convertXmiToMidi(cx_test::xmiFile({song}));
    ASSERT_TRUE(result.ok()) << result.error;
    Midi m = readMidi(result.midi[0]);
    int tempos = 0;
    for (const auto &e : m.events) {
        tempos += e.bytes.size() > 1 && e.bytes[0] == 0xFF && e.bytes[1] == 0x51;
    }
    EXPECT_EQ(tempos, 1);
    EXPECT_EQ(m.events[1], (MidiEvent{5, {0xFF, 0x01, 0x02, 'h', 'i'}}));
    EXPECT_EQ(m.events[2], (MidiEvent{6, {0xF0, 0x02, 0x7D, 0xF7}}));
}

// Each song's first note key, 40 + i, shows which output it became. Converting song 1 as a
// single-song file must give exactly the bytes it got inside the collection.
TEST(XmiMusicTest, EverySongOfTheCollectionIsConvertedInOrder) {
    std::vector<XmiSong> songs(3);
    for (int i = 0; i < 3; ++i) {
        songs[static_cast<size_t>(i)]
            .timbres({{0, 0}, {5, 1}})
            .note(0, 0, static_cast<uint8_t>(40 + i), 100, 12);
    }
    auto result = convertXmiToMidi(cx_test::xmiFile(songs));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.midi.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto events = channelEvents(readMidi(result.midi[static_cast<size_t>(i)]));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].bytes[1], 40 + i);
    }

    auto single = convertXmiToMidi(cx_test::xmiSingleSong(songs[1]));
    ASSERT_TRUE(single.ok()) << single.error;
    EXPECT_EQ(single.midi, std::vector<std::vector<uint8_t>>{result.midi[1]});
}

TEST(XmiMusicTest, EveryTruncationIsRefusedWithAReason) {
    XmiSong a, b;
    a.program(0, 0, 1).note(0, 0, 60, 100, 200).raw(3, {0xF0, 0x01, 0xF7});
    // A length of 0x4000 needs three quantity bytes, so a cut can also fall inside a long length.
    b.note(5, 3, 70, 100, 0x4000);
    auto file = cx_test::xmiFile({a, b});
    ASSERT_TRUE(convertXmiToMidi(file).ok());
    // The file ends on an even-sized chunk, so every shorter prefix is cut inside one.
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        auto result = convertXmiToMidi(cut);
        EXPECT_FALSE(result.ok()) << n;
        EXPECT_TRUE(result.midi.empty());
        EXPECT_EQ(result.error.rfind("Invalid XMI file: ", 0), 0u) << result.error;
    }
}

// Wraps raw EVNT data in FORM XMID. The FORM length 12 + n covers "XMID" (4), the EVNT tag and
// length (8), and the data itself.
std::vector<uint8_t> withEvents(std::vector<uint8_t> evnt) {
    cx_test::ByteWriter w;
    w.str("FORM", 4).u32be(static_cast<uint32_t>(12 + evnt.size())).str("XMID", 4);
    w.str("EVNT", 4).u32be(static_cast<uint32_t>(evnt.size())).bytes(evnt);
    return w.take();
}

// Each reason is searched for as a substring of the error. noEvnt's FORM length 14 is "XMID" plus
// a TIMB chunk of 8 header bytes and 2 data bytes. emptyCat is a CAT holding only its type. The
// quantity case has five bytes, one more than allowed, and 0xC0 stands where a note's key byte
// should be.
TEST(XmiMusicTest, MalformedFilesAreRefused) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *reason;
    };
    cx_test::ByteWriter noEvnt;
    noEvnt.str("FORM", 4).u32be(14).str("XMID", 4).str("TIMB", 4).u32be(2).u16le(0);
    cx_test::ByteWriter emptyCat;
    emptyCat.str("CAT ", 4).u32be(4).str("XMID", 4);
    cx_test::ByteWriter otherForm;
    otherForm.str("FORM", 4).u32be(4).str("AIFF", 4);
    const std::vector<Case> cases = {
        {"not IFF", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "not an XMI file"},
        {"other FORM", otherForm.take(), "is not XMI"},
        {"no EVNT", noEvnt.take(), "no EVNT chunk"},
        {"empty collection", emptyCat.take(), "no song"},
        {"unsupported status", withEvents({0xF1, 0x00}), "unsupported event"},
        {"long quantity", withEvents({0x90, 60, 100, 0x81, 0x82, 0x83, 0x84, 0x05}),
         "longer than 4 bytes"},
        {"data byte with high bit", withEvents({0x90, 0xC0, 100, 0x01}), "bad data byte"},
        {"meta length past end", withEvents({0xFF, 0x01, 0x7F, 'x'}), "cut short"},
        {"sysex length past end", withEvents({0xF0, 0x10, 0x00}), "cut short"},
        {"note cut short", withEvents({0x90, 60}), "cut short"},
    };
    for (const Case &c : cases) {
        auto result = convertXmiToMidi(c.bytes);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << ": " << result.error;
    }
}

} // namespace
