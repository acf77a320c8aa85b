/*
 * Runs a research project's funding and progress. A project keeps a list of progress points. The
 * last point and the current level's hourly rate give the projected end hour, which is recomputed
 * when the level changes to 0 or above, after an improvement, and after loading. updateProgression
 * spends money on hours of funding: it replaces the last point while the level is unchanged,
 * appends a point when the level has changed, and marks the project complete at the projected end.
 * Ids come from a static counter shared by all projects, and loading raises it past every stored
 * id. Records are written and read field by field through a portable file, and damaged values are
 * clamped or replaced on load.
 */
#include "kernel/missions/research.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace cx_knl {

namespace {

constexpr int kHoursPerDay = 24;
// ProgressPoint hours are int16_t, so 32767 is the last hour a point can record.
constexpr int kMaxHours = INT16_MAX;

// Funding and cost are worked out in 64 bits and saturated here. E.g. base 30,000,000 at level 9
// is 3,000,000,000, which is returned as INT_MAX.
int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// A damaged file can hold any bits; a stored per cent outside 0..100 draws
// nothing a campaign could have made.
float sanePercent(float percent) {
    // NaN and infinities read as 0.
    return std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
}

} // namespace

int Research::researchCnt = 1;

Research::Research(Weapon::WeaponType weapon, std::string name, int baseFunding,
                   Weapon::WeaponType next) {
    init(std::move(name), baseFunding);
    type_ = kResTypeWeapon;
    weaponType_ = weapon;
    nextWeaponType_ = next;
    modType_ = Mod::EModType(Mod::kNumModTypes);
    modVersion_ = Mod::kModVersion1;
}

Research::Research(Mod::EModType modType, Mod::EModVersion modVersion, std::string name,
                   int baseFunding) {
    init(std::move(name), baseFunding);
    type_ = kResTypeMod;
    weaponType_ = Weapon::WeaponType(0);
    nextWeaponType_ = Weapon::WeaponType(0);
    modType_ = modType;
    modVersion_ = modVersion;
}

void Research::init(std::string name, int baseFunding) {
    // The counter stops at INT_MAX, so it never overflows; projects made after that share the id
    // INT_MAX.
    id_ = researchCnt;
    if (researchCnt < INT_MAX) {
        ++researchCnt;
    }
    name_ = std::move(name);
    baseFunding_ = baseFunding;
    currFunding_ = baseFunding;
    status_ = kStatusNotStarted;
    level_ = 0;
    projectedEnd_ = kFreshProjectedEnd;
    // There is one zero point from the start, because projectionAt and updateProgression read
    // progress_.back().
    progress_.assign(1, ProgressPoint{});
}

// Money per day. Level -1 (unfunded) and out-of-range levels cost 0. E.g. base 1000 at level 4 is
// 1000 × 10 = 10,000.
int Research::fundingAt(int level) const {
    if (level < 0 || level > kMaxLevel) {
        return 0;
    }
    return clampToInt(int64_t{baseFunding_} * g_CoeffsFund[level]);
}

int Research::getCurrFunding() const {
    return fundingAt(level_);
}

// end = hours + (100 − percent) / c, the hour at which the last point reaches 100 per cent at this
// level's rate. E.g. level 0 from 0 per cent at hour 0 gives 100 / 0.416 ≈ 240.4, cut to 240, the
// fresh value. The level must be 0 to 9, which every caller checks.
int Research::projectionAt(int level) const {
    const float c = g_CoeffsProg[level];
    const ProgressPoint &last = progress_.back();
    const float end = std::fmaf(c, static_cast<float>(last.hours), 100.0f - last.percent) / c;
    // Points are bounded on every path in, so this only guards the cast.
    return static_cast<int>(std::clamp(end, -1.0e9f, 1.0e9f));
}

bool Research::incrFunding() {
    if (level_ >= kMaxLevel) {
        return false;
    }
    ++level_;
    projectedEnd_ = projectionAt(level_);
    currFunding_ = fundingAt(level_);
    return true;
}

bool Research::decrFunding() {
    if (level_ <= kMinLevel) {
        return false;
    }
    --level_;
    // Level -1 stops funding: the cost drops to 0, and the projection stays as it was, since the
    // tables have no row for that level.
    if (level_ >= 0) {
        projectedEnd_ = projectionAt(level_);
        currFunding_ = fundingAt(level_);
    } else {
        currFunding_ = 0;
    }
    return true;
}

void Research::updateProjection() {
    if (level_ >= 0) {
        projectedEnd_ = projectionAt(level_);
    }
}

int Research::updateProgression(short hours, int money) {
    if (level_ < 0 || status_ != kStatusRunning) {
        return 0;
    }
    const ProgressPoint last = progress_.back();
    const int end = projectedEnd_;
    // Integer division: 100 per day gives 4 per hour, and the remainder is never charged.
    const int64_t hourly = std::max(currFunding_ / kHoursPerDay, 0);

    // Never backwards, and never past the hours a point can hold: a wrapped
    // count would turn into a cost that pays the company.
    int64_t n = std::min<int64_t>(hours, int64_t{end} - last.hours);
    n = std::max<int64_t>(std::min<int64_t>(n, kMaxHours - last.hours), 0);
    // When money falls short, n becomes the whole hours it covers; e.g. hourly 100 and money 1000
    // give 10 hours. Negative money gives 0 hours.
    if (hourly * n > money) {
        n = hourly == 0 ? 0 : std::max<int64_t>(money, 0) / hourly;
    }

    ProgressPoint point;
    int64_t cost = 0;
    // The project completes when the step reaches end or goes past it; only the hours up to end
    // are charged, and the point is set to exactly 100.
    if (last.hours + n < end) {
        const float c = g_CoeffsProg[level_];
        point = {std::fmaf(c, static_cast<float>(n), last.percent),
                 static_cast<int16_t>(last.hours + n), level_};
        cost = hourly * n;
    } else {
        status_ = kStatusComplete;
        point = {100.0f, static_cast<int16_t>(end), level_};
        cost = hourly * std::max<int64_t>(int64_t{end} - last.hours, 0);
    }
    // A point from the same level is replaced, so each funding stretch keeps one point.
    // Improvement points (level -1) are never replaced, since level_ is at least 0 here.
    if (last.level == level_) {
        progress_.pop_back();
    }
    progress_.push_back(point);
    return clampToInt(cost);
}

void Research::improve(const Weapon *weapon) {
    if (type_ != kResTypeWeapon || weapon == nullptr) {
        return;
    }
    name_ = weapon->getName();
    const ProgressPoint last = progress_.back();
    const float percent = last.percent + 25.0f;
    progress_.push_back({percent, last.hours, -1});
    if (percent >= 100.0f) {
        status_ = kStatusComplete;
    } else if (level_ >= 0) {
        projectedEnd_ = projectionAt(level_);
    }
}

bool Research::saveToFile(cx_utl::PortableFile &file) const {
    // The type fields differ by kind: two words for a mod, one for a weapon.
    if (type_ == kResTypeMod) {
        file.write32(static_cast<uint32_t>(modType_));
        file.write32(static_cast<uint32_t>(modVersion_));
    } else {
        file.write32(static_cast<uint32_t>(weaponType_));
    }
    file.write32(static_cast<uint32_t>(id_));
    file.write_string(name_, kNameSize);
    file.write32(static_cast<uint32_t>(currFunding_));
    file.write32(static_cast<uint32_t>(status_));
    // Level -1 is written as 0xFFFF and read back as -1 through int16_t.
    file.write16(static_cast<uint16_t>(level_));
    file.write32(static_cast<uint32_t>(progress_.size()));
    for (const ProgressPoint &point : progress_) {
        file.write_float(point.percent);
        file.write16(static_cast<uint16_t>(point.hours));
        file.write16(static_cast<uint16_t>(point.level));
    }
    // Returns the stream state after all writes, so one failed write fails the whole record.
    return static_cast<bool>(file);
}

bool Research::loadFromFile(cx_utl::PortableFile &file, EResType, const cx_utl::FormatVersion &) {
    // Every field is read into locals, and the project changes only after all reads succeed, so a
    // false return leaves it as it was.
    const int id = file.reads32();
    // The stored name is cut to its field; the project keeps the whole name
    // it was built with from its weapon or mod.
    file.skip(kNameSize);
    const int funding = file.reads32();
    const uint32_t status = file.read32();
    const auto level = static_cast<int16_t>(file.read16());
    const uint32_t count = file.read32();
    if (!file) {
        return false;
    }
    std::vector<ProgressPoint> points;
    points.reserve(std::min(count, kMaxSavedPoints));
    // At most kMaxSavedPoints points are read; a larger count then returns false.
    for (uint32_t i = 0; i < count && i < kMaxSavedPoints; ++i) {
        const float percent = file.read_float();
        const auto hours = static_cast<int16_t>(file.read16());
        const auto pointLevel = static_cast<int16_t>(file.read16());
        if (!file) {
            return false;
        }
        // Negative hours read as 0.
        points.push_back({sanePercent(percent), std::max(hours, int16_t{0}), pointLevel});
    }
    if (count > kMaxSavedPoints) {
        return false;
    }

    id_ = id;
    // Keeps new ids above every loaded one; e.g. a loaded id 7 with the counter at 3 makes the
    // next project's id 8.
    if (id >= researchCnt) {
        researchCnt = id == INT_MAX ? INT_MAX : id + 1;
    }
    // An unknown status keeps the one the project was built with.
    if (status <= kStatusComplete) {
        status_ = static_cast<int>(status);
    }
    // The level indexes both tables; a damaged one starts over at the lowest.
    level_ = level >= kMinLevel && level <= kMaxLevel ? level : int16_t{0};
    // A negative stored funding would pay the company for its research.
    currFunding_ = funding >= 0 ? funding : getCurrFunding();
    // The projection needs a point: a record without one starts afresh.
    progress_ = points.empty() ? std::vector<ProgressPoint>(1, ProgressPoint{}) : std::move(points);
    // The projection is recomputed from the loaded points rather than stored; level -1 keeps the
    // previous value.
    if (level_ >= 0) {
        projectedEnd_ = projectionAt(level_);
    }
    return true;
}

} // namespace cx_knl
