/*
 * Keeps a mission map as a three-dimensional grid of 16-bit indices into a per-map set of tile
 * pointers taken from the tile manager. setTiles and setTileIds rebuild the grid through
 * resetCells, which puts manager tile 0 at index 0 before any other tile is added by tileIndex.
 * Reads outside the grid answer with outside tiles instead of failing. Other methods map tile
 * points to map pixels and back, widen or narrow the scroll limits by zoom, answer road and car
 * questions from tile ids and types, and export the map as a header, a column offset table and
 * shared column bytes.
 */
#include "kernel/world/map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "engine/system.h"
#include "utils/rnc.h"

namespace cx_knl {

namespace {

constexpr int kTileWidth = cx_eng::Tile::kTileWidth;
constexpr int kTileHeight = cx_eng::Tile::kTileHeight;
// World units per tile along x and y, as the projection divides by them.
constexpr float kScalePx = 256.0f;
constexpr float kScalePy = 256.0f;

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double v) {
    return static_cast<int>(std::lround(v));
}

// Writes v low byte first at out[at..at+3], which must already exist; 0x01020304 becomes 04 03 02
// 01.
void putU32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

Map::Map(cx_eng::TileManager *tileManager, unsigned short id)
    : id_(id), tileManager_(tileManager) {}

Map::~Map() = default;

void Map::mapDimensions(int *width, int *height, int *levels) const {
    *width = maxX();
    *height = maxY();
    *levels = maxZ();
}

bool Map::resetCells(int width, int height, int levels) {
    // The grid and set are emptied before the size check, so a bad size leaves an empty map and no
    // stale cells.
    cells_ = Grid<uint16_t>();
    tileSet_.clear();
    if (width < 1 || height < 1 || levels < 1) {
        return false;
    }
    // Index 0 must be manager tile 0, since a fresh grid holds 0 in every cell; it is null when
    // there is no manager.
    tileSet_.push_back(managerTile(0));
    cells_ = Grid<uint16_t>(width, height, levels, 0);
    return true;
}

uint16_t Map::tileIndex(cx_eng::Tile *tile) {
    // A linear search, as the set is small; pointers are compared, so a null tile is found like
    // any other.
    const auto it = std::find(tileSet_.begin(), tileSet_.end(), tile);
    if (it != tileSet_.end()) {
        return static_cast<uint16_t>(it - tileSet_.begin());
    }
    // Tiles come from one manager, a few hundred at most; a set past what an
    // index holds would be no tile manager's, and the rest read as tile 0.
    if (tileSet_.size() > UINT16_MAX) {
        return 0;
    }
    tileSet_.push_back(tile);
    return static_cast<uint16_t>(tileSet_.size() - 1);
}

void Map::setTiles(int width, int height, int levels, cx_eng::Tile *const *tiles) {
    if (!resetCells(width, height, levels) || tiles == nullptr) {
        return;
    }
    // The given cells run up each column in turn; runs of one tile are
    // common, so the last index found is tried first.
    std::span<uint16_t> cells = cells_.cells();
    // Starting from tile 0 at index 0 lets a leading run of tile 0 skip every lookup.
    cx_eng::Tile *last = tileSet_.front();
    uint16_t lastIndex = 0;
    size_t from = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int z = 0; z < levels; ++z) {
                // Input order has z fastest, then x, then y; the grid stores each cell at its own
                // index of (x, y, z).
                cx_eng::Tile *tile = tiles[from++];
                if (tile != last) {
                    last = tile;
                    lastIndex = tileIndex(tile);
                }
                cells[cells_.index(x, y, z)] = lastIndex;
            }
        }
    }
}

void Map::setTileIds(int width, int height, int levels, std::span<const uint8_t> ids) {
    if (!resetCells(width, height, levels)) {
        return;
    }
    // Caches the set index of each byte id, -1 while unresolved, so each distinct id calls
    // tileIndex once; 256 entries cover every id.
    std::array<int, 256> indexOfId;
    indexOfId.fill(-1);
    std::span<uint16_t> cells = cells_.cells();
    size_t from = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Once the ids run out no more cells are written, and the rest keep index 0 from
            // resetCells.
            for (int z = 0; z < levels && from < ids.size(); ++z) {
                const uint8_t id = ids[from++];
                if (indexOfId[id] < 0) {
                    indexOfId[id] = tileIndex(managerTile(id));
                }
                cells[cells_.index(x, y, z)] = static_cast<uint16_t>(indexOfId[id]);
            }
        }
    }
}

void Map::setScrollLimits(cx_eng::Point2D minimum, cx_eng::Point2D maximum) {
    // Both limits left at zero mean no limits, as the scroll methods read them.
    scrollMin_ = minimum;
    scrollMax_ = maximum;
}

cx_eng::Tile *Map::managerTile(uint8_t id) const {
    return tileManager_ != nullptr ? tileManager_->getTile(id) : nullptr;
}

void Map::patchMap(int x, int y, int z, unsigned char id) {
    // The result is dropped, so an edit outside the grid does nothing.
    setTileAt(x, y, z, id);
}

bool Map::setTileAt(int x, int y, int z, unsigned char id) {
    if (!cells_.contains(x, y, z)) {
        return false;
    }
    // tileIndex may grow the set, so it runs only after the bounds check; an edit outside the grid
    // adds no tile.
    const uint16_t index = tileIndex(managerTile(id));
    cells_.at(x, y, z) = index;
    return true;
}

cx_eng::Tile *Map::tileOutside(int x, int y, int z) const {
    // Only x and y are tested: a cell beside the map reads as ground on levels below
    // kOutsideGroundLevels, negative levels included, and as tile 0 above, while a cell inside in
    // x and y but past the levels reads as tile 0. With 4 levels, (-1, 3, 1) gives tile 6 and (2,
    // 2, 7) tile 0.
    if (!cells_.contains(x, y, 0)) {
        return managerTile(z < kOutsideGroundLevels ? kOutsideGroundTile : 0);
    }
    return managerTile(0);
}

uint8_t Map::getTileIdAt(int x, int y, int z) const {
    if (!cells_.contains(x, y, 0)) {
        // Answers the outside id without the manager, so it is known even when no manager is set.
        return z < kOutsideGroundLevels ? kOutsideGroundTile : 0;
    }
    const cx_eng::Tile *tile = getTileAt(x, y, z);
    return tile != nullptr ? static_cast<uint8_t>(tile->id()) : 0;
}

cx_eng::Tile::EType Map::getTileTypeAt(int x, int y, int z) const {
    const cx_eng::Tile *tile = getTileAt(x, y, z);
    return tile != nullptr ? tile->type() : cx_eng::Tile::kNone;
}

bool Map::isWithinMapBounds(const TilePoint &p) const {
    return cells_.contains(p.tx, p.ty, p.tz);
}

void Map::clip(TilePoint *p) const {
    adjXYZ(p->tx, p->ty, p->tz);
}

void Map::clip(cx_eng::Point2D *p) const {
    // The max keeps clamp's upper bound from falling below 0 on an empty map, which std::clamp
    // does not allow.
    p->x = std::clamp(p->x, 0, std::max(maxX(), 0));
    p->y = std::clamp(p->y, 0, std::max(maxY(), 0));
}

void Map::adjXYZ(int &x, int &y, int &z) const {
    // The same guard, here with the last column and row as bounds; offsets are left as they are.
    x = std::clamp(x, 0, std::max(maxX() - 1, 0));
    y = std::clamp(y, 0, std::max(maxY() - 1, 0));
    // A level out of range drops to 0 instead of being clamped: z = 5 on a 4-level map gives 0.
    if (z < 0 || z >= maxZ()) {
        z = 0;
    }
}

TilePoint Map::projectToZLevel(const TilePoint &p, int z) const {
    // Each level above 1 shifts x and y by half a tile, level 0 back by half. p at tile (3, 4),
    // offsets (200, 0), z = 2: s = 128, wx = 1096 gives tile 4, offset 72; wy = 1152 gives tile 4,
    // offset 128.
    const int s = 128 * z - 128;
    const int wx = p.tx * 256 + p.ox + s;
    const int wy = p.ty * 256 + p.oy + s;
    // Division truncates toward zero, so a negative world value gives a tile rounded toward zero
    // and a negative offset.
    return TilePoint(wx / 256, wy / 256, z, wx - 256 * (wx / 256), wy - 256 * (wy / 256), 0);
}

void Map::tileToScreenPoint(const TilePoint &p, cx_eng::Point2D *out) const {
    const float fx = static_cast<float>(p.tx) + static_cast<float>(p.ox) / kScalePx;
    const float fy = static_cast<float>(p.ty) + static_cast<float>(p.oy) / kScalePy;
    // Isometric projection: x follows the difference of the fractional tile positions and y their
    // sum, shifted by half the map's width in tiles plus half a tile, and by a term in the level
    // count.
    out->x = static_cast<int>((fx - fy) * kTileWidth * 0.5f +
                              static_cast<float>((maxX() * kTileWidth) / 2 + kTileWidth / 2));
    out->y = static_cast<int>((fx + fy) * kTileHeight / 3.0f +
                              static_cast<float>((kTileHeight * maxZ() + kTileHeight) / 3));
}

TilePoint Map::screenToTilePoint(int x, int y) const {
    // Inverts the projection with 32-pixel and 16-pixel steps: x = 32 * (maxX() + 1) + 64 and y =
    // 16 * (maxZ() + 1) + 32 give a = b = 2, so e = 2, f = 0, tile (2, 0) with zero offsets.
    const float a = static_cast<float>(x - 32 * (maxX() + 1)) / 32.0f;
    const float b = static_cast<float>(y - 16 * (maxZ() + 1)) / 16.0f;
    const float e = (a + b) * 0.5f;
    const float f = (b - a) * 0.5f;
    TilePoint p;
    // Casts truncate toward zero, so negative fractions give negative offsets; tz and oz are not
    // set here.
    p.tx = static_cast<int>(e);
    p.ox = static_cast<int>((e - std::trunc(e)) * 256.0f);
    p.ty = static_cast<int>(f);
    p.oy = static_cast<int>((f - std::trunc(f)) * 256.0f);
    return p;
}

cx_eng::Point2D Map::getEffectiveMinScrollTile(double zoom) const {
    if (scrollMin_ == cx_eng::Point2D{} && scrollMax_ == cx_eng::Point2D{}) {
        // With no limits set the scroll tile may start at the origin.
        return {0, 0};
    }
    const double z = zoom < 0 ? cx_eng::g_mapZoom : zoom;
    // Within 0.01 of zoom 1 the limits apply as set.
    if (std::fabs(z - 1.0) < 0.01) {
        return scrollMin_;
    }
    cx_eng::Point2D r = scrollMin_;
    // Zooming out widens the range: z = 0.5 lowers x by 9 and y by 3. Zooming in caps the change
    // at z = 2: z = 1.5 lowers x by 3 and y by 2, as 1.5 rounds away from zero.
    if (z < 1.0) {
        r.x -= roundHalfAway((1.0 - z) * 18);
        r.y -= roundHalfAway((1.0 - z) * 6);
    } else {
        const double d = std::min(z - 1.0, 1.0);
        r.x -= roundHalfAway(d * 6);
        r.y -= roundHalfAway(d * 3);
    }
    return {std::max(r.x, 0), std::max(r.y, 0)};
}

cx_eng::Point2D Map::getEffectiveMaxScrollTile(double zoom) const {
    if (scrollMin_ == cx_eng::Point2D{} && scrollMax_ == cx_eng::Point2D{}) {
        // With no limits set the whole map can be scrolled.
        return {std::max(maxX() - 1, 0), std::max(maxY() - 1, 0)};
    }
    const double z = zoom < 0 ? cx_eng::g_mapZoom : zoom;
    if (std::fabs(z - 1.0) < 0.01) {
        return scrollMax_;
    }
    cx_eng::Point2D r = scrollMax_;
    if (z < 1.0) {
        // z = 0.5 raises x by 18 and y by 7; just below zoom 1 the 6 and 3 are added in full.
        r.x += roundHalfAway((1.0 - z) * 24 + 6);
        r.y += roundHalfAway((1.0 - z) * 8 + 3);
    } else {
        // The x change is not capped: z = 2 lowers x by 21 and raises y by 4.
        r.x -= roundHalfAway((z - 1.0) * 20.5);
        r.y += roundHalfAway(std::min(z - 1.0, 1.0) * 4);
    }
    // The maximum is first held at or above the minimum for the same zoom, then capped at the last
    // column and row when the map has any.
    const cx_eng::Point2D lowest = getEffectiveMinScrollTile(z);
    r.x = std::max(r.x, lowest.x);
    r.y = std::max(r.y, lowest.y);
    if (maxX() > 0) {
        r.x = std::min(r.x, maxX() - 1);
    }
    if (maxY() > 0) {
        r.y = std::min(r.y, maxY() - 1);
    }
    return r;
}

void Map::clipToScrollLimits(TilePoint &p) const {
    // Only the tile moves; level and offsets stay, and both limits use the current zoom.
    const cx_eng::Point2D lo = getEffectiveMinScrollTile(-1);
    const cx_eng::Point2D hi = getEffectiveMaxScrollTile(-1);
    if (p.tx < lo.x) {
        p.tx = lo.x;
    } else if (p.tx > hi.x) {
        p.tx = hi.x;
    }
    if (p.ty < lo.y) {
        p.ty = lo.y;
    } else if (p.ty > hi.y) {
        p.ty = hi.y;
    }
}

int Map::getSurfaceTypeForTile(int x, int y, int z) const {
    // Ids whose type does not tell their surface.
    switch (getTileIdAt(x, y, z)) {
    case 128:
        return 17;
    case 129:
        return 18;
    case 143:
    case 147:
        return 0;
    default:
        break;
    }
    // Indexed by tile type 0 to 16; type 10 gives 19, type 12 gives 12, and any other type 20.
    static constexpr int kSurfaceByType[17] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 19, 6, 12, 5, 5, 6, 0};
    const int type = getTileTypeAt(x, y, z);
    return type >= 0 && type <= 16 ? kSurfaceByType[type] : 20;
}

namespace {

bool isRoadSide(int type) {
    // Tile types that may flank a drivable road piece.
    return (type >= 6 && type <= 9) || type == 14;
}

} // namespace

bool Map::isTileWalkableByCar(int x, int y, int z) const {
    const uint8_t id = getTileIdAt(x, y, z);
    const int type = getTileTypeAt(x, y, z);
    // Id 119 is never drivable; ids 81 and 80 count only when the tiles on both sides along their
    // axis are road sides, which outside the grid read as outside tiles.
    switch (id) {
    case 119:
        return false;
    case 81: // a road piece running along x
        return isRoadSide(getTileTypeAt(x - 1, y, z)) && isRoadSide(getTileTypeAt(x + 1, y, z));
    case 80: // along y
        return isRoadSide(getTileTypeAt(x, y - 1, z)) && isRoadSide(getTileTypeAt(x, y + 1, z));
    default:
        return id == 225 || id == 226 || type == 11 || (type >= 6 && type <= 9);
    }
}

uint8_t Map::connexionsAt(int x, int y, int z) const {
    const cx_eng::Tile *tile = getTileAt(x, y, z);
    // A cell with no tile has no connexions.
    return tile != nullptr ? tile->getEdgeConnexionsForRoadTile() : 0;
}

uint8_t Map::getPossibleConnexionsForRoadTile(const TilePoint &p) const {
    struct Side {
        uint8_t exit;
        int dx;
        int dy;
        uint8_t entry;
    };
    // Pairs each exit bit with the neighbour and the entry bit facing back: an east exit 0x02
    // counts when the tile at x + 1 has the west entry 0x10.
    static constexpr Side kSides[] = {
        {kConnexionMaskExitNorth, 0, -1, kConnexionMaskEntrySouth},
        {kConnexionMaskExitSouth, 0, 1, kConnexionMaskEntryNorth},
        {kConnexionMaskExitEast, 1, 0, kConnexionMaskEntryWest},
        {kConnexionMaskExitWest, -1, 0, kConnexionMaskEntryEast},
    };
    const uint8_t mask = connexionsAt(p.tx, p.ty, p.tz);
    uint8_t result = 0;
    for (const Side &side : kSides) {
        if ((mask & side.exit) != 0 &&
            (connexionsAt(p.tx + side.dx, p.ty + side.dy, p.tz) & side.entry) != 0) {
            result |= side.exit;
        }
    }
    return result;
}

bool Map::adjustClickOnRoad(TilePoint &p) const {
    const auto roadLike = [this](int x, int y, int z) {
        const int type = getTileTypeAt(x, y, z);
        const uint8_t id = getTileIdAt(x, y, z);
        return type == 11 || id == 225 || id == 226 || isRoadSide(type) || type == 15;
    };
    int z = -1;
    // A click over a road is first tried on the level below; a click on the road level itself
    // raises p.tz by one, and stays raised even if false is returned.
    if (p.tz >= 1 && roadLike(p.tx, p.ty, p.tz - 1)) {
        z = p.tz - 1;
    } else if (roadLike(p.tx, p.ty, p.tz)) {
        z = p.tz;
        p.tz += 1;
    } else {
        return false;
    }
    const int type = getTileTypeAt(p.tx, p.ty, z);
    const uint8_t id = getTileIdAt(p.tx, p.ty, z);
    // A road piece is accepted in place; type 14 except id 72.
    if (type == 11 || (type >= 6 && type <= 9) || id == 225 || id == 226) {
        return true;
    }
    if (type == 14) {
        return id != 72;
    }
    // Pavement beside a road: step onto the road when the click is near its edge.
    int *tile = nullptr;
    int offset = 0;
    // Pavement ids step along x by ox or along y by oy: an offset up to 59 moves to the previous
    // tile, 181 or more to the next, and 60 to 180 is refused. On id 100, ox = 30 moves tx down by
    // one; the offset is not changed.
    if (id == 100 || id == 114 || id == 116) {
        tile = &p.tx;
        offset = p.ox;
    } else if (id == 101 || id == 115 || id == 117) {
        tile = &p.ty;
        offset = p.oy;
    } else {
        return false;
    }
    if (offset <= 59) {
        *tile -= 1;
        return true;
    }
    if (offset >= 181) {
        *tile += 1;
        return true;
    }
    return false;
}

bool Map::exportBinary(const std::string &path) const {
    if (cells_.empty() || maxX() < 1 || maxY() < 1 || maxZ() < 1) {
        return false;
    }
    // The top level is the empty sky the reader adds again.
    const int n = maxZ() == 1 ? 1 : maxZ() - 1;
    const size_t columns = static_cast<size_t>(maxX()) * static_cast<size_t>(maxY());
    constexpr size_t kHeader = 12;
    // A 12-byte header of width, height and level count, then a 4-byte offset per column, then the
    // column bytes after the table.
    std::vector<uint8_t> record(kHeader + 4 * columns);
    putU32(record, 0, static_cast<uint32_t>(maxX()));
    putU32(record, 4, static_cast<uint32_t>(maxY()));
    putU32(record, 8, static_cast<uint32_t>(n));

    // Columns keyed by their bytes as a string: GCC 12 misreads the bounds of a
    // vector key's comparison in Release and warns.
    std::map<std::string, uint32_t> stored;
    // The n ids of a column, bottom first, key the map, so equal columns are stored once and share
    // an offset.
    std::string column(static_cast<size_t>(n), '\0');
    for (int y = 0; y < maxY(); ++y) {
        for (int x = 0; x < maxX(); ++x) {
            for (int z = 0; z < n; ++z) {
                column[z] = static_cast<char>(getTileIdAt(x, y, z));
            }
            // Offsets count from the end of the header. On a 2 by 1 map with 3 levels the first
            // column is at 8 and a different second one at 11.
            auto [it, added] =
                stored.try_emplace(column, static_cast<uint32_t>(record.size() - kHeader));
            if (added) {
                record.insert(record.end(), column.begin(), column.end());
            }
            // Table entries run along x within each row.
            putU32(record, kHeader + 4 * (static_cast<size_t>(y) * maxX() + x), it->second);
        }
    }

    std::vector<unsigned char> packed;
    // Packing uses mode 1; if it fails the unpacked record is written.
    const bool isPacked = rnc::pack(record.data(), record.size(), packed, 1) == rnc::kNoError;
    const std::vector<uint8_t> &out = isPacked ? packed : record;

    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // A full disk often shows only when the buffer is flushed on closing.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace cx_knl
