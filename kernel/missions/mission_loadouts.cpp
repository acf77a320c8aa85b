// The weapons the squad settings give the enemy agents they control.

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon_instance.h"
#include "utils/file.h"

namespace cx_knl {

namespace {

// Loadout byte 0 picks the best available weapon and 7 draws a random one for each agent. Draws
// cover sub-types 3 to 9 inclusive.
constexpr uint8_t kLoadoutBest = 0;
constexpr uint8_t kLoadoutRandom = 7;
constexpr uint8_t kRandomFirstSubType = 3;
constexpr uint8_t kRandomLastSubType = 9;

// If /dev/urandom cannot be opened, or four bytes cannot be read from it (a short read fails the
// stream), the seed comes from std::random_device instead.
uint32_t systemSeed() {
    uint32_t seed = 0;
    std::ifstream device("/dev/urandom", std::ios::binary);
    if (device) {
        device.read(reinterpret_cast<char *>(&seed), sizeof(seed));
    }
    if (!device) {
        seed = std::random_device{}();
    }
    return seed;
}

// The engine is per thread and stays empty until it is first used or seeded.
std::optional<std::mt19937> &loadoutEngineSlot() {
    thread_local std::optional<std::mt19937> engine;
    return engine;
}

// The engine is seeded lazily on the first draw. Seeding through seedLoadoutEngine beforehand
// makes the random loadouts repeatable on that thread.
std::mt19937 &loadoutEngine() {
    std::optional<std::mt19937> &engine = loadoutEngineSlot();
    if (!engine) {
        engine.emplace(systemSeed());
    }
    return *engine;
}

// The catalogue weapon of a level sub-type; none for a sub-type without a
// weapon type, so the catalogue is never asked for type 0.
Weapon *weaponOfSubType(WeaponManager &weapons, uint8_t subType) {
    const Weapon::WeaponType type = MissionManager::subTypeToWeaponType(subType);
    if (type == Weapon::kWeaponTypeUnknown) {
        return nullptr;
    }
    return weapons.getWeapon(type);
}

// The first type in this order that getAvailable returns wins. The result is null when none of the
// five is available.
Weapon *bestAvailable(const WeaponManager &weapons) {
    constexpr std::array<Weapon::WeaponType, 5> kRanking = {
        Weapon::kWeaponTypeMinigun, Weapon::kWeaponTypeUzi, Weapon::kWeaponTypeShotgun,
        Weapon::kWeaponTypeLongRange, Weapon::kWeaponTypePistol};
    for (Weapon::WeaponType type : kRanking) {
        if (Weapon *w = weapons.getAvailable(type)) {
            return w;
        }
    }
    return nullptr;
}

void giveWeapon(PedInstance &ped, Weapon *weapon) {
    if (weapon == nullptr) {
        return;
    }
    std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(weapon, -1);
    ped.addWeapon(item.get());
    // Ownership passes to the ped only when addWeapon put the item last. Otherwise the unique_ptr
    // deletes it at the end of the scope.
    if (ped.numWeapons() > 0 && ped.weapon(ped.numWeapons() - 1) == item.get()) {
        item.release()->setOwner(&ped);
    }
}

} // namespace

void Mission::seedLoadoutEngine(uint32_t seed) {
    loadoutEngineSlot().emplace(seed);
}

void Mission::assignSquadLoadoutsFromHeader(WeaponManager &weapons) {
    // Without agents the settings are not read at all.
    const std::vector<PedInstance *> agents = collectHeaderControlledEnemyAgents();
    if (agents.empty()) {
        return;
    }
    const LevelData::SquadInfos settings = levelData_.squadInfos();
    // Loadout 7 is random only when the expansion data is present or the level needs it. Otherwise
    // 7 goes through weaponOfSubType like any other sub-type.
    const bool expansion =
        cx_utl::File::hasCaldrithData("") || MissionManager::missionRequiresCaldrith(levelData_);
    const bool random = expansion && settings.loadout == kLoadoutRandom;
    Weapon *main = nullptr;
    if (settings.loadout == kLoadoutBest) {
        main = bestAvailable(weapons);
    } else if (!random) {
        main = weaponOfSubType(weapons, settings.loadout);
    }
    // A nonzero flag adds one time bomb, or one persuadertron, to every agent.
    Weapon *timeBomb =
        settings.timeBomb != 0 ? weapons.getWeapon(Weapon::kWeaponTypeTimeBomb) : nullptr;
    Weapon *persuadertron =
        settings.persuadertron != 0 ? weapons.getWeapon(Weapon::kWeaponTypePersuadatron) : nullptr;

    std::uniform_int_distribution<int> subTypes(kRandomFirstSubType, kRandomLastSubType);
    for (PedInstance *agent : agents) {
        // An item an objective names stays with its holder: the objective,
        // and the minimap that shows its target, still point at it.
        for (size_t i = agent->numWeapons(); i-- > 0;) {
            if (!isNeededByObjective(agent->weapon(i))) {
                delete agent->removeWeaponAtIndex(i);
            }
        }
        Weapon *chosen = main;
        if (random) {
            // Each agent draws separately. A drawn sub-type with no weapon type gives that agent
            // no main weapon.
            chosen = weaponOfSubType(weapons, static_cast<uint8_t>(subTypes(loadoutEngine())));
        }
        // giveWeapon skips null, so an agent may end up holding only the extras.
        giveWeapon(*agent, chosen);
        giveWeapon(*agent, timeBomb);
        giveWeapon(*agent, persuadertron);
    }
}

} // namespace cx_knl
