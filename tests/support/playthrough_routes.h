#pragma once

// The player's usual ways through the campaign's first screens, shared by the
// play-through tests. Each asserts as it goes: call it inside
// ASSERT_NO_FATAL_FAILURE.
#include <cstddef>

#include "support/playthrough.h"

namespace cx_test {

// Bound of virtual time for reaching a screen: the title film and the
// transition films play through in well under it.
constexpr unsigned int kScreenBoundMs = 60000;
// The campaign's first open country, the synthetic set's mission 1.
constexpr int kCountryNine = 9;

// Waits for the screen within kScreenBoundMs.
void waitForScreen(Playthrough &p, int id, bool skipFilms = true);
// From the title to the world map with country 9 selected.
void reachWorldMap(Playthrough &p);
// ... to country 9's briefing.
void reachBriefing(Playthrough &p);
// ... to its equipment screen.
void reachEquipment(Playthrough &p);
// ... to its running mission, with the equipment as offered.
void reachGameplay(Playthrough &p);
// From the briefing through equipment and loading into the running mission.
void briefingToGameplay(Playthrough &p);

// Gameplay: the whole squad selected, then Ctrl+D, which kills the selected
// agents, until the mission has failed.
void killSquad(Playthrough &p);

// Ends the program: exit code 0, a log that was written, no error in it.
void expectCleanEnd(Playthrough &p);

// Agents in the roster, in the squad or not.
size_t rosterSize(Playthrough &p);

} // namespace cx_test
