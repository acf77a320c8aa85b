#pragma once

// A map drawn as text: one block of rows per level, one character a cell,
// turned into tiles through a legend. Rows run y = 0 downwards (north at the
// top), characters x = 0 rightwards (west at the left).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/world/map.h"

namespace cx_test {

class AsciiMap {
  public:
    // Spell the type out (AsciiMap(Levels{...})) for a drawing of two
    // levels: a braced list of two lists of texts is ambiguous.
    using Levels = std::vector<std::vector<std::string>>;

    struct Glyph {
        uint8_t id = 0;
        uint8_t type = 0;
    };

    // '.' empty, '#' floor, '=' floor of the second kind, 'W' wall that a
    // shot crosses, 'X' solid block, 'n' 's' 'e' 'w' slopes rising north,
    // south, east and west, '<' step tile low to the west, '^' step tile low
    // to the north, 'r' road.
    static std::map<char, Glyph> defaultLegend();
    // The default legend and road pieces by their road exits: '+' a junction
    // open every way, '-' a two-way road along x, '|' along y, one-way roads
    // '}' east, '{' west, 'v' south and 'A' north (each with its one-way type).
    static std::map<char, Glyph> roadLegend();

    // levels[z][y][x]; level 0 first. Ragged rows, an uneven number of rows
    // or a character outside the legend throw std::invalid_argument.
    explicit AsciiMap(std::vector<std::vector<std::string>> levels,
                      std::map<char, Glyph> legend = defaultLegend());

    int width() const { return width_; }
    int height() const { return height_; }
    int levels() const { return static_cast<int>(levels_.size()); }
    uint8_t idAt(int x, int y, int z) const;

    // A tile manager whose tiles have the legend's types.
    std::unique_ptr<cx_eng::TileManager> tileManager() const;
    // The map of exactly the drawn levels.
    std::unique_ptr<cx_knl::Map> map(cx_eng::TileManager *tiles, unsigned short id = 1) const;
    // The map file of the drawn levels; loading it adds an empty top level.
    std::vector<uint8_t> mapFile() const;

  private:
    std::vector<std::vector<std::string>> levels_;
    std::map<char, Glyph> legend_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace cx_test
