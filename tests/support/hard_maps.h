#pragma once

// Floor plans of the kinds that make path-finding hard: rooms joined by
// doors, scattered obstacles, a maze of one-tile corridors and one corridor
// that winds through the whole map. Each is made in code from a fixed seed,
// so a seed always gives the same plan.

#include <string>
#include <utility>
#include <vector>

#include "support/ascii_map.h"

namespace cx_test {

// One floor seen from above: rows run y = 0 downwards, characters x = 0
// rightwards; '.' open, 'X' a solid block.
struct FloorPlan {
    std::vector<std::string> rows;

    int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
    int height() const { return static_cast<int>(rows.size()); }
    bool open(int x, int y) const {
        return x >= 0 && y >= 0 && x < width() && y < height() &&
               rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.';
    }
    // The open cell nearest to (x, y) in rows and columns; (-1, -1) when
    // there is none.
    std::pair<int, int> openNear(int x, int y) const;
    // The plan standing on a floor: floor under every cell at level 0, the
    // plan's blocks at level 1, where peds walk, and air above up to
    // `levels` in all.
    AsciiMap asciiMap(int levels = 3) const;
    // The same with every other straight run of five open cells along x
    // between blocks raised a level: a slope up to the east, three cells of
    // raised floor and a slope down, so that walks there change levels.
    AsciiMap asciiMapWithRamps() const;
};

// Square rooms of `room` x `room` cells (walls included) on a `side` x
// `side` plan. Every room reaches every other through doorways one to three
// cells wide; about half the walls between rooms have no doorway.
FloorPlan roomsWithDoors(int side, int room, unsigned int seed);

// Each cell blocked with the given chance in percent.
FloorPlan randomObstacles(int side, int percent, unsigned int seed);

// A maze of one-cell corridors on an odd `side`: every open cell reaches
// every other by exactly one way.
FloorPlan corridorMaze(int side, unsigned int seed);

// Open cells grown one at a time from (1, 1), each beside exactly one open
// cell already there: every open cell reaches every other by exactly one
// way, while branches touch corner to corner wherever they meet.
FloorPlan branchingTree(int side, unsigned int seed);

// One corridor, one cell wide, that snakes the whole of an odd `side`
// from the top left corner (1, 1) to the bottom row, turning at alternate
// ends; every open cell lies on it.
FloorPlan windingCorridor(int side);

} // namespace cx_test
