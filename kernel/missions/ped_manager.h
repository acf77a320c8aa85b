#pragma once

#include "kernel/peds/ped_instance.h"

namespace cx_knl {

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

    // Reads the table when it has not been read yet. A table that cannot be
    // read leaves the records as they are and is tried again next time.
    static void loadStats();
    static bool statsLoaded() { return s_statsLoaded; }
    // Back to the records before any table was read (for tests that change
    // the file).
    static void clearStats();

  private:
    enum Kind : int { kAgent, kEnemyAgent, kGuard, kPolice, kCivilian, kCriminal, kNumKinds };
    static inline CharacterStats s_stats[kNumKinds];
    static inline bool s_statsLoaded = false;
};

} // namespace cx_knl
