#pragma once

#include <cstdint>

namespace cx_knl {

// The state of a straight walk that PedInstance::moveToDir carries from one
// call to the next while the ped turns around an obstacle. The action that
// walks owns it and calls reset() when it starts.
struct DirMoveType {
    // Direction toward the goal, kept while the ped goes round an obstacle.
    int desiredDir = 0;
    // Direction used while avoiding; -1 for none.
    int avoidDir = -1;
    // Toward a point: the second axis to try when the first way past fails.
    int otherSide = 0;
    // 0 when not avoiding, else how far round the obstacle the ped is.
    int avoidState = 0;
    // +64 or -64: the sense in which the ped turns round the obstacle.
    int turnStep = 0;
    // A blocked step turns the ped and the walk goes on instead of stopping.
    uint8_t turnAtObstacles = 0;
    // A ped that starts on a defined cell never leaves the defined cells.
    uint8_t keepToDefinedCells = 0;
    // Set when the ped crossed into another tile while avoiding on its way
    // to a point.
    uint8_t tileChanged = 0;

    // Forgets any avoidance; the two options stay as the walker set them.
    void reset() {
        avoidDir = -1;
        avoidState = 0;
        turnStep = 0;
        tileChanged = 0;
    }
};

} // namespace cx_knl
