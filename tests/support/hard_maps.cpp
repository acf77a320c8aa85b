/*
 * Generates square floor plans of 'X' and '.' cells: rooms joined by doorways, random obstacles, a
 * corridor maze, a branching tree and a winding corridor. All of them start from blankPlan and
 * write through cell(). roomsWithDoors and corridorMaze open walls along the links of treeLinks, a
 * depth-first spanning tree. Each seeded generator uses its own std::mt19937, so a given seed
 * always yields the same plan. FloorPlan::asciiMap and asciiMapWithRamps stack a plan between
 * extra levels to make an AsciiMap.
 */
#include "support/hard_maps.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace cx_test {

namespace {

// Throws for sides under 3. Otherwise it returns `side` rows, each holding `side` copies of
// `fill`.
FloorPlan blankPlan(int side, char fill) {
    if (side < 3) {
        throw std::invalid_argument("a floor plan needs a side of 3 or more");
    }
    return FloorPlan{std::vector<std::string>(static_cast<size_t>(side), std::string(side, fill))};
}

// Indexes rows[y][x]. Callers keep x and y inside 0..side-1.
char &cell(FloorPlan &plan, int x, int y) {
    return plan.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

void requireOdd(int side) {
    if (side % 2 == 0) {
        throw std::invalid_argument("corridor plans need an odd side");
    }
}

// A random spanning tree over a grid of `cols` x `rows` nodes, grown depth
// first: the links as pairs of node numbers.
std::vector<std::pair<int, int>> treeLinks(int cols, int rows, std::mt19937 &random) {
    std::vector<std::pair<int, int>> links;
    std::vector<bool> seen(static_cast<size_t>(cols) * rows, false);
    // The walk starts at node 0, and node n sits at column n % cols, row n / cols.
    std::vector<int> stack{0};
    seen[0] = true;
    while (!stack.empty()) {
        const int node = stack.back();
        const int x = node % cols;
        const int y = node / cols;
        int next[4];
        int count = 0;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto &s : steps) {
            const int nx = x + s[0];
            const int ny = y + s[1];
            if (nx >= 0 && ny >= 0 && nx < cols && ny < rows &&
                !seen[static_cast<size_t>(nx + ny * cols)]) {
                next[count++] = nx + ny * cols;
            }
        }
        // A node with no unseen neighbour is finished and popped, which backtracks toward the
        // start.
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        // Each link joins a visited node to a new one, giving cols*rows - 1 links with no cycle; 3
        // x 3 nodes give 8 links.
        const int chosen = next[random() % static_cast<unsigned>(count)];
        seen[static_cast<size_t>(chosen)] = true;
        links.emplace_back(node, chosen);
        stack.push_back(chosen);
    }
    return links;
}

} // namespace

// Checks square rings of growing radius r around (x, y), row by row within each ring, starting
// with (x, y) itself at r = 0. Returns the first open cell found, or {-1, -1} if no ring up to
// max(width, height) - 1 has one.
std::pair<int, int> FloorPlan::openNear(int x, int y) const {
    for (int r = 0; r < std::max(width(), height()); ++r) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) == r && open(x + dx, y + dy)) {
                    return {x + dx, y + dy};
                }
            }
        }
    }
    return {-1, -1};
}

// Level 0 is all '#', level 1 is the plan, and levels 2 up to levels - 1 are all '.'. Fewer than 3
// levels throws.
AsciiMap FloorPlan::asciiMap(int levels) const {
    if (levels < 3) {
        throw std::invalid_argument("a floor plan needs three levels: floor, plan and air");
    }
    AsciiMap::Levels drawn{std::vector<std::string>(rows.size(), std::string(width(), '#')), rows};
    drawn.resize(static_cast<size_t>(levels),
                 std::vector<std::string>(rows.size(), std::string(width(), '.')));
    return AsciiMap(std::move(drawn));
}

// Finds east-west stretches of five open cells with closed cells above and below, scanning row by
// row. Every second stretch found (the first, third and so on) is rewritten as "e###w". The result
// always has three levels: all '#', the rewritten plan, and all '.'.
AsciiMap FloorPlan::asciiMapWithRamps() const {
    std::vector<std::string> walls = rows;
    constexpr int kRun = 5;
    bool raise = false;
    for (int y = 1; y + 1 < height(); ++y) {
        for (int x = 0; x + kRun <= width(); ++x) {
            bool run = true;
            for (int i = 0; i < kRun && run; ++i) {
                run = open(x + i, y) && !open(x + i, y - 1) && !open(x + i, y + 1);
            }
            if (!run) {
                continue;
            }
            raise = !raise;
            if (raise) {
                walls[static_cast<size_t>(y)].replace(static_cast<size_t>(x), kRun, "e###w");
            }
            // Jumps past the stretch so that stretches never overlap; the loop's ++x supplies the
            // last step.
            x += kRun - 1;
        }
    }
    AsciiMap::Levels drawn{std::vector<std::string>(rows.size(), std::string(width(), '#')), walls,
                           std::vector<std::string>(rows.size(), std::string(width(), '.'))};
    return AsciiMap(std::move(drawn));
}

// Walls go on every room-th row and column and along the far edge. Rooms are linked by a random
// spanning tree plus about half the remaining neighbour pairs, and each linked wall gets a doorway
// 1 to 3 cells wide.
FloorPlan roomsWithDoors(int side, int room, unsigned int seed) {
    if (room < 4 || side < 2 * room) {
        throw std::invalid_argument("rooms need 4 cells or more and two rooms a side");
    }
    std::mt19937 random(seed);
    FloorPlan plan = blankPlan(side, '.');
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (x % room == 0 || y % room == 0 || x == side - 1 || y == side - 1) {
                cell(plan, x, y) = 'X';
            }
        }
    }
    // The last room takes what is left before the far wall.
    const int perSide = (side - 2) / room + 1;
    // With side 20 and room 5, perSide is 4 and the last room is 20-2-15 = 3 cells wide. Side 19
    // would leave 2 cells and throw.
    if (side - 2 - (perSide - 1) * room < 3) {
        throw std::invalid_argument("the last room of a plan would be too narrow");
    }
    std::vector<std::pair<int, int>> links = treeLinks(perSide, perSide, random);
    // About half the other walls get a doorway too, so that there are
    // loops and dead ends both.
    for (int y = 0; y < perSide; ++y) {
        for (int x = 0; x < perSide; ++x) {
            const int node = x + y * perSide;
            // Only the east (node + 1) and south (node + perSide) neighbours are tried, so each
            // pair comes up once; -1 stands for a neighbour past the edge.
            for (const int other :
                 {x + 1 < perSide ? node + 1 : -1, y + 1 < perSide ? node + perSide : -1}) {
                const bool linked = std::find_if(links.begin(), links.end(), [&](const auto &l) {
                                        return (l.first == node && l.second == other) ||
                                               (l.first == other && l.second == node);
                                    }) != links.end();
                if (other >= 0 && !linked && random() % 2 == 0) {
                    links.emplace_back(node, other);
                }
            }
        }
    }
    for (auto [a, b] : links) {
        // Ordering the pair makes b either a + 1 (the room to the east) or a + perSide (the room
        // to the south).
        if (a > b) {
            std::swap(a, b);
        }
        const int ax = a % perSide;
        const int ay = a / perSide;
        // The wall between the two rooms and the cells along it.
        const bool alongY = b == a + 1;
        const int wall = alongY ? (ax + 1) * room : (ay + 1) * room;
        const int first = (alongY ? ay : ax) * room + 1;
        // last is clamped so that a doorway in the final room stays off the far wall.
        const int last = std::min(first + room - 2, side - 2);
        const int width = 1 + static_cast<int>(random() % 3);
        // at is drawn from first..last+1-width, so the doorway ends at or before last. With first
        // 1, last 4 and width 3, at is 1 or 2.
        const int at =
            first + static_cast<int>(random() % static_cast<unsigned>(last - first + 2 - width));
        for (int i = at; i < at + width; ++i) {
            cell(plan, alongY ? wall : i, alongY ? i : wall) = '.';
        }
    }
    return plan;
}

// Each cell becomes 'X' independently when a draw from 0..99 is below percent, so 0 gives none and
// 100 gives all; the border is not kept clear.
FloorPlan randomObstacles(int side, int percent, unsigned int seed) {
    std::mt19937 random(seed);
    FloorPlan plan = blankPlan(side, '.');
    for (std::string &row : plan.rows) {
        for (char &c : row) {
            c = static_cast<int>(random() % 100) < percent ? 'X' : '.';
        }
    }
    return plan;
}

FloorPlan corridorMaze(int side, unsigned int seed) {
    requireOdd(side);
    std::mt19937 random(seed);
    FloorPlan plan = blankPlan(side, 'X');
    // Maze nodes are odd cells: side 11 gives 5 x 5 nodes at (2x+1, 2y+1).
    const int cells = (side - 1) / 2;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            cell(plan, 2 * x + 1, 2 * y + 1) = '.';
        }
    }
    for (const auto &[a, b] : treeLinks(cells, cells, random)) {
        // For adjacent nodes a and b, a%cells + b%cells + 1 is the wall cell between them. Nodes
        // in columns 0 and 1 sit at cells 1 and 3, and this opens cell 2.
        cell(plan, a % cells + b % cells + 1, a / cells + b / cells + 1) = '.';
    }
    return plan;
}

// Grows open cells depth first from (1, 1). Only a closed interior cell whose single open
// neighbour is the current cell gets opened, so the open cells form a loop-free tree and the
// border stays closed.
FloorPlan branchingTree(int side, unsigned int seed) {
    std::mt19937 random(seed);
    FloorPlan plan = blankPlan(side, 'X');
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const auto openBeside = [&](int x, int y) {
        int count = 0;
        for (const auto &s : steps) {
            count += plan.open(x + s[0], y + s[1]) ? 1 : 0;
        }
        return count;
    };
    cell(plan, 1, 1) = '.';
    std::vector<std::pair<int, int>> stack{{1, 1}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        // The closed cells inside the border that would join only this one.
        std::pair<int, int> next[4];
        int count = 0;
        for (const auto &s : steps) {
            const int nx = x + s[0];
            const int ny = y + s[1];
            if (nx > 0 && ny > 0 && nx < side - 1 && ny < side - 1 && !plan.open(nx, ny) &&
                openBeside(nx, ny) == 1) {
                next[count++] = {nx, ny};
            }
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        // A random pick among the candidates creates branches. Popping the stack later resumes
        // growth from earlier cells.
        const auto [nx, ny] = next[random() % static_cast<unsigned>(count)];
        cell(plan, nx, ny) = '.';
        stack.emplace_back(nx, ny);
    }
    return plan;
}

// Opens every odd row between the borders and links each one to the next with one cell at
// alternating ends, forming one serpentine path.
FloorPlan windingCorridor(int side) {
    requireOdd(side);
    FloorPlan plan = blankPlan(side, 'X');
    for (int y = 1; y < side - 1; y += 2) {
        for (int x = 1; x < side - 1; ++x) {
            cell(plan, x, y) = '.';
        }
        // The turn below this row: at the east end after a row walked east.
        if (y + 2 < side - 1) {
            // With side 7, rows 1, 3 and 5 are opened, with turns at column 5 below row 1 and at
            // column 1 below row 3.
            cell(plan, (y / 2) % 2 == 0 ? side - 2 : 1, y + 1) = '.';
        }
    }
    return plan;
}

} // namespace cx_test
