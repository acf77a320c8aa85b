/*
 * Builds a level's pedestrians from its people records, and keeps one process-wide table of
 * statistics for each kind of ped. The table lives in static storage. loadStats fills it from the
 * characters file the first time it is needed, and getStats reads it for every type. Until a read
 * succeeds, the table holds the CharacterStats defaults. loadInstance drops records that make no
 * ped, picks the type from the record's bits, and sets health, direction, position, size and IPA
 * levels. It then hands the ped to one init function per kind, which sets its group, enemy groups,
 * statistics and behaviour components. Squad slots take their weapons and mods from the roster's
 * agents; enemy agents take mods decoded from the record's mod bits.
 */
#include "kernel/missions/ped_manager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/peds/agent_behaviours.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"
#include "utils/config_file.h"
#include "utils/file.h"

namespace cx_knl {

namespace {

// One kind of the table: its key prefix, and the values used for keys the table lacks. loadStats
// indexes these rows by Kind, so their order must match kAgent, kEnemyAgent, kGuard, kPolice,
// kCivilian, kCriminal.
struct KeyRow {
    const char *prefix;
    CharacterStats defaults;
};

// In reading order; a key the table lacks keeps the row's value.
constexpr KeyRow kKeyRows[] = {
    {"character.agent", {178, 16, 1792, 0.5f, 400, 8}},
    {"character.enemy_agent", {178, 16, 1500, 0.5f, 400, 8}},
    {"character.guard", {128, 1, 1500, 0.45f, 300, 2}},
    {"character.police", {128, 1, 1500, 0.4f, 400, 4}},
    {"character.civilian", {128, 1, 1500, 0.2f, 600, 1}},
    {"character.criminal", {128, 1, 1500, 0.2f, 500, 1}},
};

// Each key is the prefix plus a field name, e.g. "character.police" + ".sight_range". Accuracy is
// read as a double and narrowed to float.
CharacterStats readKind(const ConfigFile &file, const KeyRow &row) {
    const std::string p = row.prefix;
    const CharacterStats &d = row.defaults;
    CharacterStats s;
    s.speed = file.valueAs<int>(p + ".speed", d.speed);
    s.health = file.valueAs<int>(p + ".health", d.health);
    s.sightRange = file.valueAs<int>(p + ".sight_range", d.sightRange);
    s.baseAccuracy = static_cast<float>(file.valueAs<double>(p + ".base_accuracy", d.baseAccuracy));
    s.timeBeforeCheck = file.valueAs<int>(p + ".time_before_check", d.timeBeforeCheck);
    s.persuasionCost = file.valueAs<int>(p + ".persuasion_cost", d.persuasionCost);
    return s;
}

// Records 4 to 7 sit between the squad and the other peds and make none.
constexpr unsigned short kFirstOtherPed = LevelData::kFirstLevelPedRecord;

// Every ped gets the same box, whatever its kind.
constexpr int kManagerPedSizeXY = 32;
constexpr int kManagerPedSizeZ = 256;

// The groups of the relations.
constexpr uint32_t kGroupEnemyAgents = 2;
constexpr uint32_t kGroupGuards = 3;
constexpr uint32_t kGroupPolice = 4;
constexpr uint32_t kGroupCivilians = 5;
constexpr uint32_t kGroupCriminals = 6;

// -1 is the health loadInstance gives dead peds. E.g. a record health of 300 becomes 255, and -5
// becomes -1.
int clampHealth(int h) {
    return std::clamp(h, -1, 255);
}

} // namespace

// The table is static, so only the first manager to be built pays for the read.
PedManager::PedManager() {
    loadStats();
}

// After a failed read the flag stays false, so every later getStats call opens the file again
// until one read succeeds.
void PedManager::loadStats() {
    if (s_statsLoaded) {
        return;
    }
    try {
        ConfigFile file(cx_utl::File::getCorvexDataFullPath(kCharactersFile), "=", "#", "");
        for (int kind = 0; kind < kNumKinds; ++kind) {
            s_stats[kind] = readKind(file, kKeyRows[kind]);
        }
        s_statsLoaded = true;
    } catch (...) {
        // No table: the built-in records stay, and the next use tries again.
    }
}

// Resets to the CharacterStats defaults, not to kKeyRows; those rows only fill keys missing from a
// table that was read.
void PedManager::clearStats() {
    for (CharacterStats &s : s_stats) {
        s = CharacterStats();
    }
    s_statsLoaded = false;
}

// Returns a pointer into the shared static array, so a write through it changes the stats seen by
// every manager and by every ped set up afterwards. The enemyAgent flag only matters for the agent
// type.
CharacterStats *PedManager::getStats(PedInstance::PedType type, bool enemyAgent) {
    loadStats();
    switch (type) {
    case PedInstance::kPedTypeAgent:
        return &s_stats[enemyAgent ? kEnemyAgent : kAgent];
    case PedInstance::kPedTypePolice:
        return &s_stats[kPolice];
    case PedInstance::kPedTypeGuard:
        return &s_stats[kGuard];
    case PedInstance::kPedTypeCriminal:
        return &s_stats[kCriminal];
    default:
        return &s_stats[kCivilian];
    }
}

// The type constants are tested as bit masks, so each must be a distinct bit. E.g. bits holding
// both the police and criminal flags give police.
PedInstance::PedType PedManager::getTypeFromValue(unsigned char bits) {
    if ((bits & PedInstance::kPedTypeAgent) != 0) {
        return PedInstance::kPedTypeAgent;
    }
    if ((bits & PedInstance::kPedTypeGuard) != 0) {
        return PedInstance::kPedTypeGuard;
    }
    if ((bits & PedInstance::kPedTypePolice) != 0) {
        return PedInstance::kPedTypePolice;
    }
    if ((bits & PedInstance::kPedTypeCriminal) != 0) {
        return PedInstance::kPedTypeCriminal;
    }
    return PedInstance::kPedTypeCivilian;
}

// Agents read the player agents' row here, never the enemy agents' one.
int PedManager::getDefaultSpeed(PedInstance::PedType type) {
    return getStats(type, false)->speed;
}

// Used only when a record's base animation is 0.
unsigned short PedManager::getDefaultBaseAnim(PedInstance::PedType type) {
    switch (type) {
    case PedInstance::kPedTypeAgent:
        return 1;
    case PedInstance::kPedTypePolice:
        return 833;
    case PedInstance::kPedTypeGuard:
        return 1744;
    case PedInstance::kPedTypeCriminal:
        return 1123;
    default:
        return 1537;
    }
}

PedInstance *PedManager::loadInstance(const LevelData::People &record, unsigned short index,
                                      Map *map, unsigned groupId, bool hunter) {
    using People = LevelData::People;
    // A record with no type bits, or marked absent, holds no ped.
    if (record.typeBits == 0 || record.state == People::kStateAbsent) {
        return nullptr;
    }
    // Slots below Squad::kMaxSlot belong to the squad and make a ped only when the roster exists
    // and that slot is active.
    const bool squadMember = index < Squad::kMaxSlot;
    if (squadMember) {
        const AgentManager *roster = AgentManager::singletonIfAny();
        if (roster == nullptr || !roster->isSquadSlotActive(index)) {
            return nullptr;
        }
    } else if (index < kFirstOtherPed) {
        return nullptr;
    }

    const PedInstance::PedType type = getTypeFromValue(record.typeBits);
    // Held in a unique_ptr so that a throw during setup frees it; each release hands ownership to
    // the caller.
    auto ped = std::make_unique<PedInstance>(index, map, type, squadMember, getDefaultSpeed(type));
    ped->setLevelState(record.condition);
    ped->setAnimations(record.baseAnim != 0 ? record.baseAnim : getDefaultBaseAnim(type));

    int h = record.health;
    // Dead by condition whatever the health, or by state only when health is not above 0. E.g.
    // state dead with health 20 and a living condition loads alive.
    const bool dead = record.condition == People::kConditionDead ||
                      record.condition == People::kConditionDeadToo ||
                      (h <= 0 && record.state == People::kStateDead);
    // Squad members always start alive at the agent row's health, whatever the record says. A
    // living ped with no health, e.g. record health 0, takes its kind's table health (the enemy
    // agents' row for agents).
    if (squadMember) {
        h = getStats(PedInstance::kPedTypeAgent, false)->health;
    } else if (!dead && h <= 0) {
        h = getStats(type, true)->health;
    }

    ped->setDirection(record.direction);
    if (squadMember || !dead) {
        ped->setHealth(clampHealth(h));
        ped->setStartHealth(clampHealth(h));
        ped->goToState(kPedActionStateStand);
    } else {
        // applyStats in the init functions later replaces this 0 start health; only the health of
        // -1 keeps the ped dead there.
        ped->setStartHealth(0);
        ped->playDeadAnimation();
        ped->setHealth(-1);
    }
    ped->setPosition(record.position());
    ped->setSize(kManagerPedSizeXY, kManagerPedSizeXY, kManagerPedSizeZ);

    // References to the record's three IPA byte arrays, so that one loop sets every stimulant.
    const struct {
        IPAStim::IPAType type;
        const std::array<uint8_t, 4> &bytes;
    } blocks[] = {{IPAStim::kAdrenaline, record.adrenaline},
                  {IPAStim::kIntelligence, record.intelligence},
                  {IPAStim::kPerception, record.perception}};
    for (const auto &block : blocks) {
        const std::array<uint8_t, 4> &l = block.bytes;
        // Squad members take bytes 0 to 2 as given. Other peds use byte 3 when it is set, with its
        // top bit flipped for the outer two values (e.g. 0x90 gives 0x10, 0x90, 0x10); otherwise
        // they use bytes 2, 1, 2.
        if (squadMember) {
            ped->initAllLevelsForIPAType(block.type, l[0], l[1], l[2]);
        } else if (l[3] != 0) {
            ped->initAllLevelsForIPAType(block.type, l[3] ^ 0x80, l[3], l[3] ^ 0x80);
        } else {
            ped->initAllLevelsForIPAType(block.type, l[2], l[1], l[2]);
        }
    }

    // Squad members skip setGroupSubId(type) and the per-kind init; initOurAgent sets the agent
    // sub id itself.
    if (squadMember) {
        initOurAgent(AgentManager::singleton()->squadMember(index), groupId, ped.get());
        return ped.release();
    }
    // h is passed on as the health for applyStats, which falls back to the kind's row when h is
    // not above 0.
    ped->setGroupSubId(type);
    switch (type) {
    case PedInstance::kPedTypeAgent:
        initEnemyAgent(ped.get(), record.mods, h, hunter);
        break;
    case PedInstance::kPedTypePolice:
        initPolice(ped.get(), h);
        break;
    case PedInstance::kPedTypeGuard:
        initGuard(ped.get(), h);
        break;
    case PedInstance::kPedTypeCriminal:
        initCriminal(ped.get(), h);
        break;
    default:
        initCivilian(ped.get(), h);
        break;
    }
    return ped.release();
}

// E.g. health 0 with a row health of 2 gives start health 2. A ped already at -1 keeps that
// health, and only its start health changes.
void PedManager::applyStats(PedInstance *ped, const CharacterStats &stats, int health) {
    const int start = clampHealth(health > 0 ? health : stats.health);
    ped->setStartHealth(start);
    if (ped->health() >= 1) {
        ped->setHealth(start);
    }
    copyStats(ped, stats);
}

// Health and persuasion cost are not copied; health is set through applyStats and loadInstance.
void PedManager::copyStats(PedInstance *ped, const CharacterStats &stats) {
    ped->setBaseSpeed(stats.speed);
    ped->setSightRange(stats.sightRange);
    ped->setTimeBeforeCheck(stats.timeBeforeCheck);
    ped->setBaseAccuracy(static_cast<double>(stats.baseAccuracy));
}

void PedManager::initOurAgent(Agent *agent, unsigned groupId, PedInstance *ped) {
    if (agent != nullptr) {
        // Always taking index 0 drains the list, since each removal shrinks it; each weapon's
        // owner becomes the ped.
        while (agent->numWeapons() > 0) {
            WeaponInstance *weapon = agent->removeWeaponAtIndex(0);
            ped->addWeapon(weapon);
            weapon->setOwner(ped);
        }
        // Each slot is cleared before the agent's mod for it is added. A null agent skips all
        // equipment but still gets group, enemies, stats and behaviour.
        for (int part = 0; part < Mod::kNumModTypes; ++part) {
            const auto slot = static_cast<Mod::EModType>(part);
            ped->clearSlot(slot);
            ped->addMod(agent->slot(slot));
        }
    }
    ped->setGroupId(groupId);
    // The squad's enemies are the enemy agent and guard groups; police and criminals are not added
    // here.
    ped->addEnemyGroupDef(kGroupEnemyAgents, 0);
    ped->addEnemyGroupDef(kGroupGuards, 0);
    // Only copyStats is used here, because loadInstance already set health from the agent row.
    copyStats(ped, *getStats(PedInstance::kPedTypeAgent, false));
    ped->setGroupSubId(PedInstance::kPedTypeAgent);
    ped->behaviour().addComponent(std::make_unique<CommonAgentBehaviourComponent>(ped));
    ped->behaviour().addComponent(std::make_unique<PersuaderBehaviourComponent>());
}

void PedManager::initEnemyAgent(PedInstance *ped, unsigned short modBits, int health, bool hunter) {
    ModManager *mods = ModManager::singletonIfAny();
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        // Two bits per part, starting at bit 1: part p reads bits 2p+1 and 2p+2, where 0 means no
        // mod and 1 to 3 pick version 0 to 2. E.g. modBits 0x0006 gives part 0 the value 3, so
        // version index 2.
        const int version = (modBits >> (2 * part + 1)) & 3;
        // Without a ModManager no mod is added, but the tier below is still worked out from the
        // bits.
        if (version != 0 && mods != nullptr) {
            ped->addMod(mods->getMod(static_cast<Mod::EModType>(part),
                                     static_cast<Mod::EModVersion>(version - 1)));
        }
    }
    // 0x1FFE keeps only bits 1 to 12, the fields of parts 0 to 5, and drops bit 0.
    ped->setCyberwareTier(PedInstance::tierFromModsBitmask(modBits & 0x1FFE));
    ped->setGroupId(kGroupEnemyAgents);
    ped->addEnemyGroupDef(PedInstance::kPlayerGroupId, 0);
    applyStats(ped, *getStats(PedInstance::kPedTypeAgent, true), health);
    ped->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>(hunter));
}

void PedManager::initGuard(PedInstance *ped, int health) {
    ped->setGroupId(kGroupGuards);
    ped->addEnemyGroupDef(PedInstance::kPlayerGroupId, 0);
    applyStats(ped, *getStats(PedInstance::kPedTypeGuard), health);
    ped->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>());
}

// Police get no enemy group here, and neither do criminals in initCriminal.
void PedManager::initPolice(PedInstance *ped, int health) {
    ped->setGroupId(kGroupPolice);
    applyStats(ped, *getStats(PedInstance::kPedTypePolice), health);
    ped->behaviour().addComponent(std::make_unique<PoliceBehaviourComponent>());
}

// The only kind here that counts criminals as enemies.
void PedManager::initCivilian(PedInstance *ped, int health) {
    ped->setGroupId(kGroupCivilians);
    ped->addEnemyGroupDef(kGroupCriminals, 0);
    applyStats(ped, *getStats(PedInstance::kPedTypeCivilian), health);
    ped->behaviour().addComponent(std::make_unique<PanicComponent>());
}

void PedManager::initCriminal(PedInstance *ped, int health) {
    ped->setGroupId(kGroupCriminals);
    applyStats(ped, *getStats(PedInstance::kPedTypeCriminal), health);
    ped->behaviour().addComponent(std::make_unique<CriminalBehaviourComponent>());
}

} // namespace cx_knl
