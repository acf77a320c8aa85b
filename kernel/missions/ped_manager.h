#pragma once

#include "kernel/missions/level_data.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

class Agent;
class Map;

// The statistics of one kind of pedestrian.
struct CharacterStats {
    int speed = 128;
    int health = 8;
    int sightRange = 1500;
    float baseAccuracy = 0.5f;
    int timeBeforeCheck = 400;
    int persuasionCost = 1;
};

// The character catalogue: statistics per kind of pedestrian, read once from
// "ref/characters.dat" and shared by every manager.
class PedManager {
  public:
    static constexpr const char *kCharactersFile = "ref/characters.dat";

    PedManager();
    virtual ~PedManager() {}

    // An agent's record is the enemy agents' one with `enemyAgent`; an
    // unknown type reads as a civilian.
    CharacterStats *getStats(PedInstance::PedType type, bool enemyAgent = false);

    // The type of a level record's type bits; agent wins over guard, guard
    // over police, police over criminal, anything else is a civilian.
    static PedInstance::PedType getTypeFromValue(unsigned char bits);
    int getDefaultSpeed(PedInstance::PedType type);
    static unsigned short getDefaultBaseAnim(PedInstance::PedType type);

    // The ped of the level's people record `index`, ready to play, or null
    // when the record makes none. `hunter` tells enemy agents to hunt the
    // squad.
    PedInstance *loadInstance(const LevelData::People &record, unsigned short index, Map *map,
                              unsigned groupId, bool hunter);

    // Equipment, relations, statistics and behaviour of each kind. The agent
    // hands all its weapons over to the ped.
    void initOurAgent(Agent *agent, unsigned groupId, PedInstance *ped);
    void initEnemyAgent(PedInstance *ped, unsigned short modBits, int health, bool hunter);
    void initGuard(PedInstance *ped, int health);
    void initPolice(PedInstance *ped, int health);
    void initCivilian(PedInstance *ped, int health);
    void initCriminal(PedInstance *ped, int health);

    // Reads the table when it has not been read yet. A table that cannot be
    // read leaves the records as they are and is tried again next time.
    static void loadStats();
    static bool statsLoaded() { return s_statsLoaded; }
    // Back to the records before any table was read (for tests that change
    // the file).
    static void clearStats();

  private:
    // Statistics of the record, and start health from `health` (the
    // record's when not above 0); a dead ped stays dead.
    void applyStats(PedInstance *ped, const CharacterStats &stats, int health);
    // Speed, sight range, time before check and base accuracy.
    static void copyStats(PedInstance *ped, const CharacterStats &stats);

    enum Kind : int { kAgent, kEnemyAgent, kGuard, kPolice, kCivilian, kCriminal, kNumKinds };
    static inline CharacterStats s_stats[kNumKinds];
    static inline bool s_statsLoaded = false;
};

} // namespace cx_knl
