// Tiles: the tile index and subtiles ("hblk01.dat") with the tile types ("col01.dat").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto parts = cx_fuzz::split(data, size, 2);
    cx_eng::TileManager manager;
    std::vector<uint8_t> atlas;
    std::string failure;
    manager.decodeTiles(parts[0], parts[1], atlas, &failure);
    return 0;
}
