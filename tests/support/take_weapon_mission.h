#pragma once

// A custom mission whose objective is an item an enemy agent carries.

#include "support/level_builder.h"

namespace cx_test {

// Mission 1 of the synthetic data set whose enemy agent (people record 16,
// squad 2) the squad settings control (three squads of one agent: the
// loadout arms it), and whose first objective is to take the pistol that
// agent holds (weapon record 0), as a custom mission may ask.
LevelBuilder takeTheControlledAgentsPistol();

} // namespace cx_test
