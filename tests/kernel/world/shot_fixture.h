#pragma once

// A field to fire on: open ground drawn as text, weapons with the
// statistics a test states, items and recording peds, and the damage
// record a shooter would fill.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/weapon_table.h"

namespace cx_test {

struct WeaponStats {
    int range = 2000;
    int damagePerShot = 5;
    int impacts = 1;
    double angleMin = 0.0;
    double angleMax = 0.0;
    double depthMin = 0.0;
    double depthMax = 0.0;
    int shotSpeed = 0;
    int damageRange = 0;
};

// A catalogue record of the type with `stats` over the test table's
// defaults.
inline std::unique_ptr<cx_knl::Weapon> shotWeapon(cx_knl::Weapon::WeaponType type,
                                                  const WeaponStats &stats) {
    auto text = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    return buildWeapon(type, {
                                 {"range", text(stats.range)},
                                 {"dmg_per_shot", text(stats.damagePerShot)},
                                 {"ammo.impactNb", text(stats.impacts)},
                                 {"shotanglemin", text(stats.angleMin)},
                                 {"shotanglemax", text(stats.angleMax)},
                                 {"shotdepthmin", text(stats.depthMin)},
                                 {"shotdepthmax", text(stats.depthMax)},
                                 {"shotspeed", text(stats.shotSpeed)},
                                 {"damagerange", text(stats.damageRange)},
                             });
}

// Level 0 as drawn (one character a tile: '.' open, 'X' solid), an open
// level above it; no wind. Peds placed with `ped` float in level 0.
//
// Built from `FileLevels` instead, the field is a map as loaded: the levels
// of its map file ('#' floor, '.' open, 'X' solid, level 0 first) under the
// empty level the reader adds, and `standingPed` puts peds on its floors,
// sized as the mission loader makes them.
class ShotField {
  public:
    explicit ShotField(std::vector<std::string> ground)
        : scene_(AsciiMap(AsciiMap::Levels{ground, openLevel(ground)})) {
        prepare();
    }

    struct FileLevels {
        AsciiMap::Levels levels;
    };
    explicit ShotField(FileLevels file) : scene_(AsciiMap(withReaderLevel(file.levels))) {
        prepare();
    }

    cx_knl::Mission &mission() { return scene_.mission(); }
    Scene &scene() { return scene_; }

    cx_knl::Weapon *weapon(cx_knl::Weapon::WeaponType type, const WeaponStats &stats) {
        weapons_.push_back(shotWeapon(type, stats));
        return weapons_.back().get();
    }
    // An item held by `owner` (or by no one), not on the ground.
    cx_knl::WeaponInstance *item(cx_knl::Weapon *weapon, cx_knl::PedInstance *owner = nullptr) {
        items_.push_back(std::make_unique<cx_knl::WeaponInstance>(
            weapon, static_cast<uint16_t>(items_.size()), &scene_.map(), -1));
        items_.back()->setOwner(owner);
        return items_.back().get();
    }
    // A ped on the floor under the centre of tile (x, y) of `level` (the
    // level it stands in, one above the floor), 32 x 32 x 256.
    RecordingPed *standingPed(int x, int y, int level, bool ourAgent = false) {
        RecordingPed *p =
            ped(cx_knl::WorldPoint(x * 256 + 128, y * 256 + 128, level * 128), ourAgent);
        p->setSize(32, 32, 256);
        mission().buildDynamicSpatialGrid();
        return p;
    }
    // Where a ped's shots leave and where they aim at it: half its height.
    static cx_knl::WorldPoint chest(const cx_knl::PedInstance *p) {
        cx_knl::WorldPoint w = p->worldPosition();
        w.z += p->sizeZ() / 2;
        return w;
    }

    RecordingPed *ped(const cx_knl::WorldPoint &at, bool ourAgent = false) {
        RecordingPed *p = addRecordingPed(scene_, at,
                                          ourAgent ? cx_knl::PedInstance::kPedTypeAgent
                                                   : cx_knl::PedInstance::kPedTypeCivilian,
                                          ourAgent);
        mission().buildDynamicSpatialGrid();
        return p;
    }

    // What a ped's shooting code fills for a shot of `item`.
    static cx_knl::DamageToInflict record(cx_knl::WeaponInstance *item,
                                          cx_knl::ShootableMapObject *owner,
                                          const cx_knl::WorldPoint &from,
                                          const cx_knl::WorldPoint &to) {
        cx_knl::DamageToInflict d;
        const cx_knl::Weapon *w = item != nullptr ? item->getWeapon() : nullptr;
        d.dtype = w != nullptr ? w->damageKind() : 0;
        d.range = w != nullptr ? w->range() : 0;
        d.dvalue = w != nullptr ? w->damagePerShot() : 0;
        d.aimedPt = to;
        d.originPt = from;
        d.owner = owner;
        d.weapon = item;
        return d;
    }

    // The effects of the mission of one type, in creation order.
    std::vector<cx_knl::SFXObject *> effects(int type) {
        std::vector<cx_knl::SFXObject *> out;
        for (const auto &e : mission().sfxObjects()) {
            if (e->sfxType() == type) {
                out.push_back(e.get());
            }
        }
        return out;
    }

  private:
    void prepare() {
        scene_.buildNavigation();
        mission().resetSpatialGrids();
        mission().setWind(0, 0);
    }
    static std::vector<std::string> openLevel(const std::vector<std::string> &ground) {
        return std::vector<std::string>(ground.size(), std::string(ground.at(0).size(), '.'));
    }
    static AsciiMap::Levels withReaderLevel(AsciiMap::Levels levels) {
        levels.push_back(openLevel(levels.at(0)));
        return levels;
    }

    // Items outlive the scene's mission, whose shots point at them.
    std::vector<std::unique_ptr<cx_knl::Weapon>> weapons_;
    std::vector<std::unique_ptr<cx_knl::WeaponInstance>> items_;
    Scene scene_;
};

// Rows of open ground, `w` tiles wide.
inline std::vector<std::string> openGround(int w, int h) {
    return std::vector<std::string>(static_cast<size_t>(h),
                                    std::string(static_cast<size_t>(w), '.'));
}

} // namespace cx_test
