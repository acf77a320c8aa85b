/*
 * Checks a text drawing of a map against its legend, then turns it into tiles: a tile manager
 * typed from the legend, an in-memory map, or the bytes of a map file. The constructor requires
 * every level to have the same number of rows, every row the same width, and a glyph for every
 * character. After that, idAt fails only for coordinates outside the drawing. Both map and mapFile
 * walk the cells with y outermost, then x, then z innermost, so the levels of one cell sit next to
 * each other.
 */
#include "support/ascii_map.h"

#include <stdexcept>

#include "support/map_writer.h"
#include "support/tile_fixture.h"

namespace cx_test {

std::map<char, AsciiMap::Glyph> AsciiMap::defaultLegend() {
    return {
        {'.', {0, 0}},   {'#', {20, 5}},  {'=', {21, 6}},  {'W', {22, 12}},
        {'X', {23, 10}}, {'n', {24, 1}},  {'s', {25, 2}},  {'e', {26, 3}},
        {'w', {27, 4}},  {'<', {128, 0}}, {'^', {129, 0}}, {'r', {30, 7}},
    };
}

std::map<char, AsciiMap::Glyph> AsciiMap::roadLegend() {
    // The road pieces are added on top of the default legend, so road drawings can still use
    // floors, walls and slopes; none of their characters appear in the default legend, so nothing
    // is replaced.
    std::map<char, Glyph> legend = defaultLegend();
    // Type 14 lets the two-way pieces border each other and the junctions.
    legend['+'] = {225, 14};
    legend['-'] = {81, 14};
    legend['|'] = {80, 14};
    legend['}'] = {108, 7};
    legend['{'] = {109, 6};
    legend['v'] = {106, 8};
    legend['A'] = {107, 9};
    return legend;
}

AsciiMap::AsciiMap(std::vector<std::vector<std::string>> levels, std::map<char, Glyph> legend)
    : levels_(std::move(levels)), legend_(std::move(legend)) {
    // The checks run in this order so that each front() call below reads an element that exists.
    if (levels_.empty() || levels_.front().empty() || levels_.front().front().empty()) {
        throw std::invalid_argument("an ascii map needs at least one cell");
    }
    // Level 0's row count and the width of its first row set the size; every other level and row
    // must match them.
    height_ = static_cast<int>(levels_.front().size());
    width_ = static_cast<int>(levels_.front().front().size());
    for (const auto &level : levels_) {
        if (static_cast<int>(level.size()) != height_) {
            throw std::invalid_argument("every level of an ascii map needs the same rows");
        }
        for (const std::string &row : level) {
            if (static_cast<int>(row.size()) != width_) {
                throw std::invalid_argument("ragged row in an ascii map: " + row);
            }
            for (char c : row) {
                // Checking every character here means legend_.at in idAt never throws for a drawn
                // cell.
                if (legend_.find(c) == legend_.end()) {
                    throw std::invalid_argument(std::string("no legend for '") + c + "'");
                }
            }
        }
    }
}

uint8_t AsciiMap::idAt(int x, int y, int z) const {
    // levels_ is indexed z, then y, then x; a coordinate outside the drawing throws
    // std::out_of_range.
    return legend_.at(levels_.at(z).at(y).at(x)).id;
}

std::unique_ptr<cx_eng::TileManager> AsciiMap::tileManager() const {
    std::map<int, uint8_t> types;
    // If two characters share an id, the one later in key order (higher char) sets that id's type.
    for (const auto &[c, glyph] : legend_) {
        types[glyph.id] = glyph.type;
    }
    return typedTileManager(types);
}

std::unique_ptr<cx_knl::Map> AsciiMap::map(cx_eng::TileManager *tiles, unsigned short id) const {
    std::vector<cx_eng::Tile *> cells;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // z is innermost, so with two levels cells[0] and cells[1] are both levels of cell (0,
            // 0).
            for (int z = 0; z < levels(); ++z) {
                cells.push_back(tiles->getTile(idAt(x, y, z)));
            }
        }
    }
    auto result = std::make_unique<cx_knl::Map>(tiles, id);
    result->setTiles(width_, height_, levels(), cells.data());
    return result;
}

std::vector<uint8_t> AsciiMap::mapFile() const {
    std::vector<uint8_t> tiles;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            for (int z = 0; z < levels(); ++z) {
                // The same cell order as map(), so the file and the in-memory map agree cell for
                // cell.
                tiles.push_back(idAt(x, y, z));
            }
        }
    }
    return cx_test::mapFile(mapFileSpec(static_cast<uint32_t>(width_),
                                        static_cast<uint32_t>(height_),
                                        static_cast<uint32_t>(levels()), tiles));
}

} // namespace cx_test
