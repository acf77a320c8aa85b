/*
 * Decodes a tile file with no pictures together with a types file into a tile manager. A decoding
 * error fails the current test, but the manager is still returned.
 */
#include "support/tile_fixture.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/asset_writers.h"

namespace cx_test {

std::unique_ptr<cx_eng::TileManager> typedTileManager(const std::map<int, uint8_t> &types) {
    auto manager = std::make_unique<cx_eng::TileManager>();
    std::vector<uint8_t> atlas;
    std::string failure;
    EXPECT_TRUE(manager->decodeTiles(tilesFile({}), tileTypesFile(types), atlas, &failure))
        << failure;
    return manager;
}

} // namespace cx_test
