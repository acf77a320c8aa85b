/*
 * Checks the campaign clock: how advancing by milliseconds rolls hours, days and years, which
 * dates setTime accepts, how many days lie between two clocks, the hour:day:year text, splitting a
 * period into days and hours, and the year, day and hour section of a saved game. A table test
 * drives most calendar rules by starting a clock, applying one operation and comparing every
 * visible field, plus the day count from a copy taken first. The file tests write through
 * PortableFile into a temporary folder and read the bytes back, big-endian for format 1.3 and
 * little-endian for format 1.0.
 */
#include "kernel/missions/game_time.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "support/temp_dir.h"
#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace {

using cx_knl::GameTime;

// The millisecond cases rest on this length: 3999 + 1 rolls one hour, so an hour is 4000 ms. A
// step of UINT_MAX from remainder 3999 makes 4294971294 ms, which is 1073742 hours with 3294 ms
// left, as its row expects.
constexpr unsigned kHour = GameTime::kDefaultHourDurationInMs;

struct Date {
    unsigned year;
    unsigned day;
    unsigned hour;
};

// The remainder goes in first: it stays under an hour, so it only sets the part of an hour, and
// setTime then sets the date while keeping that part.
GameTime clockAt(const Date &d, unsigned remainder = 0) {
    GameTime t;
    t.updateTime(remainder);
    t.setTime(d.year, d.day, d.hour);
    return t;
}

// Each row starts a clock, applies one operation, and checks the answer, the
// calendar, the text, and the days a copy taken before the operation counts
// to it, as the campaign counts the days for its daily updates.
TEST(GameTimeTest, CalendarEdgeCases) {
    struct Case {
        const char *name;
        Date start;
        unsigned startRemainder;
        std::function<unsigned(GameTime &)> op; // its answer, or 0
        unsigned answer;
        Date end;
        unsigned remainder;
        const char *text;
        unsigned daysPassed;
    };
    // Each operation returns its answer: updateTime gives the whole hours it rolled, and setTime
    // gives 0 here.
    auto advance = [](unsigned ms) { return [ms](GameTime &t) { return t.updateTime(ms); }; };
    auto set = [](Date d) {
        return [d](GameTime &t) {
            t.setTime(d.year, d.day, d.hour);
            return 0u;
        };
    };
    // The text is a two-digit hour, then plain day and year, then NC. The day counts use 365-day
    // years: from 85/1 to 86/40 is 365 + 39 = 404, and from day 364 the next year's day 1 is two
    // days on.
    const Case cases[] = {
        {"a new clock", {85, 1, 0}, 0, advance(0), 0, {85, 1, 0}, 0, "00:1:85NC", 0},
        {"two-digit hour, plain day and year",
         {85, 1, 0},
         0,
         set({86, 40, 9}),
         0,
         {86, 40, 9},
         0,
         "09:40:86NC",
         404},
        {"short of an hour", {85, 1, 0}, 0, advance(3999), 0, {85, 1, 0}, 3999, "00:1:85NC", 0},
        {"the last millisecond of the hour",
         {85, 1, 0},
         3999,
         advance(1),
         1,
         {85, 1, 1},
         0,
         "01:1:85NC",
         0},
        {"a whole day", {85, 1, 0}, 0, advance(kHour * 24), 24, {85, 2, 0}, 0, "00:2:85NC", 1},
        {"the hour rolls the day",
         {85, 40, 23},
         2000,
         advance(kHour),
         1,
         {85, 41, 0},
         2000,
         "00:41:85NC",
         1},
        {"the last hour of the year: 364 to 1 counts two days",
         {85, 364, 23},
         0,
         advance(kHour),
         1,
         {86, 1, 0},
         0,
         "00:1:86NC",
         2},
        {"days past the year's end are dropped",
         {85, 360, 0},
         0,
         advance(kHour * 24 * 10),
         240,
         {86, 1, 0},
         0,
         "00:1:86NC",
         6},
        {"a year in one step",
         {85, 100, 7},
         0,
         advance(kHour * 8760),
         8760,
         {86, 100, 7},
         0,
         "07:100:86NC",
         365},
        {"a loaded day 365 rolls on its next day",
         {85, 365, 23},
         0,
         advance(kHour),
         1,
         {86, 1, 0},
         0,
         "00:1:86NC",
         1},
        {"the longest step does not wrap",
         {85, 1, 0},
         3999,
         advance(UINT_MAX),
         1073742,
         {207, 210, 6},
         3294,
         "06:210:207NC",
         122 * 365 + 209},
        {"day 366 refused", {85, 1, 0}, 0, set({86, 366, 5}), 0, {85, 1, 0}, 0, "00:1:85NC", 0},
        {"hour 24 refused", {85, 1, 0}, 0, set({86, 10, 24}), 0, {85, 1, 0}, 0, "00:1:85NC", 0},
        {"day 365 and hour 23 accepted",
         {85, 1, 0},
         0,
         set({86, 365, 23}),
         0,
         {86, 365, 23},
         0,
         "23:365:86NC",
         729},
        {"setTime keeps the part of an hour",
         {85, 1, 0},
         1500,
         set({90, 7, 3}),
         0,
         {90, 7, 3},
         1500,
         "03:7:90NC",
         5 * 365 + 6},
        {"two days later", {85, 3, 0}, 0, set({85, 5, 0}), 0, {85, 5, 0}, 0, "00:5:85NC", 2},
        {"earlier in the same year counts none",
         {85, 7, 0},
         0,
         set({85, 5, 0}),
         0,
         {85, 5, 0},
         0,
         "00:5:85NC",
         0},
        {"two years on the same day",
         {85, 10, 0},
         0,
         set({87, 10, 0}),
         0,
         {87, 10, 0},
         0,
         "00:10:87NC",
         730},
        {"an earlier year counts none",
         {87, 10, 0},
         0,
         set({85, 300, 0}),
         0,
         {85, 300, 0},
         0,
         "00:300:85NC",
         0},
        {"years far apart do not wrap",
         {0, 1, 0},
         0,
         set({UINT_MAX, 1, 0}),
         0,
         {UINT_MAX, 1, 0},
         0,
         "00:1:4294967295NC",
         UINT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTime clock = clockAt(c.start, c.startRemainder);
        // A copy taken before the operation, so diffInDays measures only what the operation moved.
        // Going back in time counts 0, not a negative or wrapped number.
        const GameTime before = clock;
        EXPECT_EQ(c.op(clock), c.answer);
        EXPECT_EQ(clock.year(), c.end.year);
        EXPECT_EQ(clock.day(), c.end.day);
        EXPECT_EQ(clock.hour(), c.end.hour);
        EXPECT_EQ(clock.remainder(), c.remainder);
        EXPECT_EQ(clock.hourDuration(), kHour);
        std::string text = "old text";
        clock.getTimeAsStr(text);
        EXPECT_EQ(text, c.text);
        // From year 0 to year UINT_MAX the count is expected to be UINT_MAX itself, not a wrapped
        // product of years times 365.
        EXPECT_EQ(clock.diffInDays(before), c.daysPassed);
    }
}

// Stepping one hour at a time from the default clock, the 364th midnight lands on day 1 of year
// 86. The days seen run 2 to 364 and then 1, so hourly steps never reach day 365.
TEST(GameTimeTest, HourByHourTheYearRunsFromDay1To364) {
    GameTime clock;
    std::vector<unsigned> days;
    for (unsigned h = 0; h < 24 * 364; ++h) {
        clock.updateTime(kHour);
        if (clock.hour() == 0) {
            days.push_back(clock.day());
        }
    }
    ASSERT_EQ(days.size(), 364u);
    EXPECT_EQ(days.front(), 2u);
    EXPECT_EQ(days[days.size() - 2], 364u);
    EXPECT_EQ(days.back(), 1u);
    EXPECT_EQ(clock.year(), 86u);
}

TEST(GameTimeTest, ResetKeepsNothingButTheHourLength) {
    GameTime clock;
    clock.updateTime(kHour * 1000 + 17);
    // Resetting after 1000 hours and 17 ms must bring back the default date and a zero remainder.
    clock.reset();
    std::string text;
    clock.getTimeAsStr(text);
    EXPECT_EQ(text, "00:1:85NC");
    EXPECT_EQ(clock.remainder(), 0u);
    EXPECT_EQ(clock.hourDuration(), kHour);
}

TEST(GameTimeTest, PeriodInDaysAndHours) {
    struct Case {
        unsigned period;
        unsigned days;
        unsigned hours;
    };
    // The rows truncate to whole hours: UINT_MAX ms is 1073741 hours, which is 44739 days (1073736
    // hours) and 5 hours.
    const Case cases[] = {
        {kHour * 50, 2, 2},      {kHour - 1, 0, 0},    {0, 0, 0},
        {kHour * 24 - 1, 0, 23}, {UINT_MAX, 44739, 5},
    };
    GameTime clock;
    clock.updateTime(3999); // plays no part
    for (const Case &c : cases) {
        // Starting from 99 shows that both outputs are written, even when they are zero.
        unsigned days = 99;
        unsigned hours = 99;
        clock.getDayHourFromPeriod(c.period, days, hours);
        EXPECT_EQ(days, c.days) << c.period;
        EXPECT_EQ(hours, c.hours) << c.period;
    }
}

// The clock's part of a saved game: year, day, hour, in the file's byte order.
class GameTimeFileTest : public testing::Test {
  protected:
    // The byte order is set before opening, and the bytes are read back from disk so the
    // comparison sees exactly what was written.
    std::vector<uint8_t> save(const GameTime &clock, bool bigEndian) {
        cx_utl::PortableFile f;
        f.set_big_endian(bigEndian);
        f.open_to_overwrite((dir_ / "out.bin").c_str());
        clock.saveToFile(f);
        f.close();
        return cx_test::readFile(dir_ / "out.bin");
    }
    bool load(GameTime &clock, const std::vector<uint8_t> &bytes, bool bigEndian) {
        dir_.write("in.bin", bytes);
        cx_utl::PortableFile f;
        f.open_to_read((dir_ / "in.bin").c_str());
        f.set_big_endian(bigEndian);
        // Big-endian files are read as format 1.3 and little-endian ones as 1.0, the same pairing
        // the save side uses.
        return clock.loadFromFile(f, bigEndian ? cx_utl::FormatVersion{1, 3}
                                               : cx_utl::FormatVersion{1, 0});
    }

    cx_test::TempDir dir_;
};

TEST_F(GameTimeFileTest, RoundTripsInBothByteOrders) {
    GameTime clock = clockAt({86, 40, 9}, 1234);
    EXPECT_EQ(save(clock, true), cx_test::ByteWriter().u32be(86).u32be(40).u32be(9).take());
    EXPECT_EQ(save(clock, false), cx_test::ByteWriter().u32le(86).u32le(40).u32le(9).take());
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "version 1.0");
        GameTime loaded;
        // A remainder of 777 set before loading must survive, because the section holds only year,
        // day and hour.
        loaded.updateTime(777);
        ASSERT_TRUE(load(loaded, save(clock, bigEndian), bigEndian));
        EXPECT_EQ(loaded.year(), 86u);
        EXPECT_EQ(loaded.day(), 40u);
        EXPECT_EQ(loaded.hour(), 9u);
        EXPECT_EQ(loaded.remainder(), 777u) << "not saved";
    }
}

TEST_F(GameTimeFileTest, DamagedOrShortSectionsLeaveTheClock) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool read;
        Date expected;
    };
    // Out-of-range days or hours are read and discarded, keeping the default 85/1/0, while day 0
    // is taken as it stands. A section cut short makes the read fail with the clock unchanged,
    // even though year and day were present.
    const Case cases[] = {
        {"day above 365",
         cx_test::ByteWriter().u32be(90).u32be(366).u32be(1).take(),
         true,
         {85, 1, 0}},
        {"hour above 23",
         cx_test::ByteWriter().u32be(90).u32be(2).u32be(0xFFFFFFFF).take(),
         true,
         {85, 1, 0}},
        {"a loaded day 0 is taken",
         cx_test::ByteWriter().u32be(90).u32be(0).u32be(5).take(),
         true,
         {90, 0, 5}},
        {"ends before the hour",
         cx_test::ByteWriter().u32be(90).u32be(2).u16be(0).take(),
         false,
         {85, 1, 0}},
        {"empty", {}, false, {85, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTime clock;
        EXPECT_EQ(load(clock, c.bytes, true), c.read);
        EXPECT_EQ(clock.year(), c.expected.year);
        EXPECT_EQ(clock.day(), c.expected.day);
        EXPECT_EQ(clock.hour(), c.expected.hour);
    }
}

} // namespace
