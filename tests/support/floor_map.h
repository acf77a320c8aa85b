#pragma once

#include <memory>

namespace cx_eng {
class TileManager;
}
namespace cx_knl {
class Map;
}

namespace cx_test {

// A map of `w` x `h` x `levels` whose bottom level is floor (tile 20) under
// air; `tiles` must type tile 20 as walkable, as typedTileManager({{20, 5}})
// does.
std::unique_ptr<cx_knl::Map> floorMap(cx_eng::TileManager &tiles, int w, int h, int levels);

} // namespace cx_test
