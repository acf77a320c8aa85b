#pragma once

#include <cstdint>
#include <string>

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

// The campaign calendar: hour, day of the year and year, advanced by the
// milliseconds of play spent outside missions.
class GameTime {
  public:
    static constexpr uint32_t kDefaultHourDurationInMs = 4000;
    static constexpr uint32_t kNbHourInDay = 24;
    static constexpr uint32_t kNbDaysInYear = 365;

    GameTime();

    // A new campaign's first hour; the hour's length stays.
    void reset();
    // A day above 365 or an hour above 23 leaves the clock as it is. The
    // milliseconds short of an hour are kept.
    void setTime(unsigned year, unsigned day, unsigned hour);
    // The whole hours that passed.
    unsigned updateTime(unsigned ms);
    // "hh:day:yearNC".
    void getTimeAsStr(std::string &out) const;
    // A duration of play in whole game days and hours.
    void getDayHourFromPeriod(unsigned period, unsigned &days, unsigned &hours) const;
    // The days from an earlier clock to this one, 0 when it is not earlier.
    unsigned diffInDays(const GameTime &earlier) const;

    uint32_t hour() const { return hour_; }
    uint32_t day() const { return day_; }
    uint32_t year() const { return year_; }
    uint32_t hourDuration() const { return hourDuration_; }
    uint32_t remainder() const { return remainder_; }

    // The clock's part of a saved game: year, day and hour, 32 bits each.
    void saveToFile(cx_utl::PortableFile &file) const;
    // False, and the clock unchanged, when the file ends before the three
    // values; values setTime refuses are ignored as it ignores them.
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

  private:
    static constexpr uint32_t kStartYear = 85;

    uint32_t hour_ = 0;
    uint32_t day_ = 1;
    uint32_t year_ = kStartYear;
    uint32_t hourDuration_ = kDefaultHourDurationInMs;
    uint32_t remainder_ = 0;
};

} // namespace cx_knl
