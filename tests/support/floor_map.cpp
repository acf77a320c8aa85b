/*
 * Builds a w x h x levels test map, with tile 20 on level 0 and tile 0 on every level above it,
 * and passes the tile pointers to a new Map.
 */
#include "support/floor_map.h"

#include <vector>

#include "engine/tile_manager.h"
#include "kernel/world/map.h"

namespace cx_test {

std::unique_ptr<cx_knl::Map> floorMap(cx_eng::TileManager &tiles, int w, int h, int levels) {
    std::vector<cx_eng::Tile *> cells;
    cells.reserve(static_cast<size_t>(w) * h * levels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // z varies fastest, so cell (x, y, z) sits at index (y*w + x)*levels + z.
            for (int z = 0; z < levels; ++z) {
                cells.push_back(tiles.getTile(z == 0 ? 20 : 0));
            }
        }
    }
    auto map = std::make_unique<cx_knl::Map>(&tiles, 1);
    map->setTiles(w, h, levels, cells.data());
    return map;
}

} // namespace cx_test
