/*
 * Loads the shared synthetic town into the three objects the caller owns: a tile manager decoded
 * from hblk01.dat and col01.dat, map 1 built from map01.dat over those tiles, and a mission
 * manager holding a mission on that map. Each stage uses the object made before it, and any
 * failure returns false with the reason in `failure`.
 */
#include "support/synthetic_town.h"

#include <vector>

#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace cx_test {

bool loadSyntheticTown(std::unique_ptr<cx_eng::TileManager> &tiles,
                       std::unique_ptr<cx_knl::Map> &map,
                       std::unique_ptr<cx_knl::MissionManager> &manager, std::string *failure) {
    // The shared data set is written once per test program, so this only reads its files.
    const auto &folder = sharedSyntheticDataSet();
    const std::vector<uint8_t> hblk = readFile(folder / "hblk01.dat");
    const std::vector<uint8_t> types = readFile(folder / "col01.dat");
    const std::vector<uint8_t> file = readFile(folder / "map01.dat");
    tiles = std::make_unique<cx_eng::TileManager>();
    std::vector<uint8_t> atlas;
    if (!tiles->decodeTiles(hblk, types, atlas, failure)) {
        return false;
    }
    cx_knl::LevelData::MapInfos infos;
    infos.map = 1;
    // Map number 1 goes both into the call and into infos.map, both naming map01.dat.
    map = cx_knl::MapManager(tiles.get()).createMap(1, file.data(), file.size(), infos);
    if (map == nullptr) {
        *failure = "the town's map file was refused";
        return false;
    }
    manager = std::make_unique<cx_knl::MissionManager>(tiles.get());
    if (manager->setMission(std::make_unique<cx_knl::Mission>(map.get())) == nullptr) {
        *failure = "the mission manager took no mission";
        return false;
    }
    return true;
}

} // namespace cx_test
