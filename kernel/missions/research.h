#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/missions/mod.h"
#include "kernel/world/weapon.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

// One research project: a weapon or a mod version the company pays to make
// available, funded day by day at a level the player picks.
class Research {
  public:
    enum EResType : int {
        kResTypeWeapon = 0,
        kResTypeMod = 1,
    };

    enum Status : int {
        kStatusNotStarted = 0,
        kStatusRunning = 1,
        kStatusSuspended = 2,
        kStatusComplete = 3,
    };

    // After `hours` of funded research the project stood at `percent`, the
    // last stretch at `level`; level -1 marks a point made by an improvement.
    struct ProgressPoint {
        float percent = 0.0f;
        int16_t hours = 0;
        int16_t level = 0;
        bool operator==(const ProgressPoint &) const = default;
    };

    static constexpr int kMinLevel = -1;
    static constexpr int kMaxLevel = 9;
    static constexpr int kFreshProjectedEnd = 240;
    static constexpr int kNameSize = 15;
    // More points than a campaign can make, so a damaged count is caught.
    static constexpr uint32_t kMaxSavedPoints = 1024;

    // Money per day at each level, as a multiple of the base funding.
    static constexpr std::array<int16_t, 10> g_CoeffsFund = {1, 2, 4, 6, 10, 15, 30, 50, 75, 100};
    // Per cent one hour of research adds at each level.
    static constexpr std::array<float, 10> g_CoeffsProg = {0.416f, 0.83f,  1.25f,  1.666f, 2.083f,
                                                           2.5f,   2.941f, 3.333f, 3.846f, 4.166f};

    // Ids of new projects; raised past every loaded id.
    static int researchCnt;

    Research(Weapon::WeaponType weapon, std::string name, int baseFunding, Weapon::WeaponType next);
    Research(Mod::EModType modType, Mod::EModVersion modVersion, std::string name, int baseFunding);

    int getId() const { return id_; }
    EResType getType() const { return type_; }
    Weapon::WeaponType getWeaponType() const { return weaponType_; }
    Weapon::WeaponType getNextWeaponType() const { return nextWeaponType_; }
    Mod::EModType getModType() const { return modType_; }
    Mod::EModVersion getModVersion() const { return modVersion_; }
    const std::string &getName() const { return name_; }
    int getBaseFunding() const { return baseFunding_; }
    int getCurrFunding() const;
    // The funding the hourly cost is drawn from, as set or as stored.
    int currentFunding() const { return currFunding_; }
    int getStatus() const { return status_; }
    void setStatus(int status) { status_ = status; }
    int16_t getFundingLevel() const { return level_; }
    int getProjectedHour() const { return projectedEnd_; }
    const std::vector<ProgressPoint> &getProgressList() const { return progress_; }

    bool incrFunding();
    bool decrFunding();
    void updateProjection();
    // Advances up to `hours` of research that `money` can pay for; returns
    // what it cost.
    int updateProgression(short hours, int money);
    // A weapon of this project was brought back from a mission.
    void improve(const Weapon *weapon);

    // The project record; the type fields come first and belong to the
    // manager's reader.
    bool saveToFile(cx_utl::PortableFile &file) const;
    bool loadFromFile(cx_utl::PortableFile &file, EResType type,
                      const cx_utl::FormatVersion &version);

  private:
    void init(std::string name, int baseFunding);
    int fundingAt(int level) const;
    int projectionAt(int level) const;

    int id_ = 0;
    EResType type_ = kResTypeWeapon;
    Weapon::WeaponType weaponType_ = Weapon::WeaponType(0);
    Weapon::WeaponType nextWeaponType_ = Weapon::WeaponType(0);
    Mod::EModType modType_ = Mod::EModType(Mod::kNumModTypes);
    Mod::EModVersion modVersion_ = Mod::kModVersion1;
    std::string name_;
    int baseFunding_ = 0;
    int currFunding_ = 0;
    int status_ = kStatusNotStarted;
    int16_t level_ = 0;
    int projectedEnd_ = kFreshProjectedEnd;
    std::vector<ProgressPoint> progress_;
};

// Fired when a project completes, while it still exists.
struct ResearchEndEvent {
    Research *research;
};

} // namespace cx_knl
