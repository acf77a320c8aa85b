/*
 * Keeps the campaign clock of hour, day and year, advanced from milliseconds of play. Each game
 * hour lasts hourDuration_ ms, and the milliseconds short of an hour carry over in remainder_ to
 * the next updateTime call. saveToFile writes year, day and hour in the order loadFromFile reads
 * them back, and loadFromFile passes them through setTime's range checks.
 */
#include "kernel/missions/game_time.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace cx_knl {

GameTime::GameTime() = default;

void GameTime::reset() {
    hour_ = 0;
    day_ = 1;
    year_ = kStartYear;
    remainder_ = 0;
}

void GameTime::setTime(unsigned year, unsigned day, unsigned hour) {
    // Refusing any one value leaves all three fields unchanged.
    if (day > kNbDaysInYear || hour >= kNbHourInDay) {
        return;
    }
    year_ = year;
    day_ = day;
    hour_ = hour;
}

unsigned GameTime::updateTime(unsigned ms) {
    // Wide enough that a whole mission's length never wraps the sum.
    const uint64_t total = uint64_t{remainder_} + ms;
    const auto hours = static_cast<uint32_t>(total / hourDuration_);
    remainder_ = static_cast<uint32_t>(total % hourDuration_);

    // Whole days and hours are carried separately. At 4000 ms an hour, hour 22 plus 20000 ms gives
    // 5 hours, so the hour wraps to 3 and the day advances by one.
    hour_ += hours % kNbHourInDay;
    if (hour_ >= kNbHourInDay) {
        hour_ -= kNbHourInDay;
        ++day_;
    }
    // The calendar has always dropped the days past the year's end.
    day_ += (hours / kNbHourInDay) % kNbDaysInYear;
    if (day_ >= kNbDaysInYear) {
        day_ = 1;
        ++year_;
    }
    // Whole years are added last, after the day rollover above.
    year_ += hours / (kNbHourInDay * kNbDaysInYear);
    return hours;
}

void GameTime::getTimeAsStr(std::string &out) const {
    out = fmt::format("{:02d}:{}:{}NC", hour_, day_, year_);
}

void GameTime::getDayHourFromPeriod(unsigned period, unsigned &days, unsigned &hours) const {
    const unsigned whole = period / hourDuration_;
    // Leftover milliseconds are dropped. At 4000 ms an hour, 100000 ms is 25 hours, which is 1 day
    // and 1 hour.
    days = whole / kNbHourInDay;
    hours = whole % kNbHourInDay;
}

unsigned GameTime::diffInDays(const GameTime &earlier) const {
    if (year_ < earlier.year_) {
        return 0;
    }
    // Signed and wide: a loaded year far from the other must not wrap.
    const int64_t days =
        (int64_t{year_} - earlier.year_) * kNbDaysInYear + int64_t{day_} - int64_t{earlier.day_};
    if (days <= 0) {
        return 0;
    }
    return static_cast<unsigned>(std::min<int64_t>(days, std::numeric_limits<unsigned>::max()));
}

void GameTime::saveToFile(cx_utl::PortableFile &file) const {
    file.write32(year_);
    file.write32(day_);
    file.write32(hour_);
}

bool GameTime::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion & /*version*/) {
    const uint32_t year = file.read32();
    const uint32_t day = file.read32();
    const uint32_t hour = file.read32();
    // The stream is checked once, after all three reads, so a short file changes nothing.
    if (!file) {
        return false;
    }
    setTime(year, day, hour);
    return true;
}

} // namespace cx_knl
