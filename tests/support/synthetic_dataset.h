#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <vector>

#include "support/briefing_builder.h"
#include "support/level_builder.h"
#include "utils/file.h"

namespace cx_test {

// The smallest Kallorine data set the engine accepts, written format by format.
// Each format has one step below; a new format adds its step to
// syntheticDataSetSteps() and its byte builder next to the others.

// Sizes of the synthetic files, for tests that damage one of them.
constexpr size_t kSyntheticTileIndexSize = 6144;
constexpr size_t kSyntheticSubTileSize = 320;
constexpr size_t kSyntheticGameSprites = 51; // a 306-byte table, the least accepted
constexpr size_t kSyntheticMenuSprites = 11; // a 66-byte table, the least accepted
constexpr size_t kSyntheticLevelFileSize = 114060;
constexpr size_t kSyntheticMapRefOffset = 113960;

// Byte builders.
// "hblk01.dat": the index of 256 tiles with one subtile (tile 1, left top).
std::vector<uint8_t> syntheticTiles();
// "col01.dat": one type byte per tile: the town's tiles (at the drawn-map legend's ids), every
// type 0..16 at kSyntheticFirstTypeTile + type, the ids the map treats by
// number, and the railway's tiles.
constexpr uint8_t kSyntheticFirstTypeTile = 32;
constexpr uint8_t kSyntheticLastTileType = 16;
constexpr uint8_t kSyntheticTrackTile = 60;
constexpr uint8_t kSyntheticPlatformTile = 61;
std::vector<uint8_t> syntheticTileTypes();
// "hpal0{n}.dat": 256 entries of 6-bit red, green, blue.
std::vector<uint8_t> syntheticPalette(int n);

struct SpriteEntry {
    uint32_t offset;
    uint8_t width;
    uint8_t height;
};
// A ".tab" sprite table.
std::vector<uint8_t> spriteTable(const std::vector<SpriteEntry> &entries);
// "hspr-0" bank: `count` planar sprites of 8 × 1 pixels, one 5-byte block each.
std::vector<SpriteEntry> syntheticGameSpriteEntries(size_t count = kSyntheticGameSprites);
std::vector<uint8_t> syntheticGameSpriteData(size_t count = kSyntheticGameSprites);
// "mspr-0" bank: `count` run-length sprites of 8 × 1 pixels.
std::vector<SpriteEntry> syntheticMenuSpriteEntries(size_t count = kSyntheticMenuSprites);
std::vector<uint8_t> syntheticMenuSpriteData(size_t count = kSyntheticMenuSprites);

// The animation tables: one element, one frame, one animation.
std::vector<uint8_t> syntheticAnimElements();
std::vector<uint8_t> syntheticAnimFrames();
std::vector<uint8_t> syntheticAnimStates();

// A level file of `size` bytes, all zero but the map reference naming map
// `mapNumber` (when the file reaches it).
std::vector<uint8_t> syntheticLevelFile(uint16_t mapNumber, size_t size = kSyntheticLevelFileSize);
// A map file of width × depth columns of `levels` tiles; every column shares
// the same tile bytes (tile 1 at the ground, 0 above).
std::vector<uint8_t> syntheticMapFile(uint32_t width = 2, uint32_t depth = 2, uint32_t levels = 2);

// "map01.dat": a town of 32 × 32 columns of 4 levels: pavements, two-lane streets of road pieces
// (rows 8-9 and 22-23, columns 8-9 and 12-13, junctions where they cross) round a block, a railway
// between two platforms, and a building whose terrace and upper storey are reached by slopes and
// stairs.
constexpr int kSyntheticTownWidth = 32;
constexpr int kSyntheticTownHeight = 32;
constexpr int kSyntheticTownLevels = 4;
std::vector<uint8_t> syntheticTownMap();

// Missions 1 and 20 (the first country and the one it opens): small playable
// levels on the town. Mission 1: the squad on the north pavement, civilians
// and police patrolling, a guard, an enemy agent with a pistol to assassinate
// at tile (11, 4) on the pavement east of the first street (a walk and three
// pistol hits away), an uzi on the ground, a parked car. Mission 20: the
// squad south of the railway, a civilian to persuade and bring to the
// evacuation point, police patrolling, a criminal, two guards on the civilian's street and an enemy
// squad of two (records 14 and 15, squad 1) whose chain moves to tile
// (16, 6), waits for the squad and engages it. Their scripts keep off scenario entry 55, which the
// reader's mend of mission 1 changes. game20.dat is written RNC-packed.
LevelBuilder syntheticMission1();
LevelBuilder syntheticMission20();
constexpr int kSyntheticMission1TargetX = 11;
constexpr int kSyntheticMission1TargetY = 4;
constexpr int16_t kSyntheticMission1TargetHealth = 6;
constexpr uint16_t kSyntheticMission20EvacX = 3 * 256 + 128;
constexpr uint16_t kSyntheticMission20EvacY = 30 * 256 + 128;

// The town's north-west corner (16 x 12 tiles, all four levels) and a level
// on it (map 1) with mission 1's people that fit there: the squad, two
// patrolling civilians, a police officer, an armed guard, the enemy agent to
// assassinate, the uzi, a parked car. Several times quicker to load and play
// than the whole town, for the fuzz targets that play a mission per input.
constexpr int kSyntheticSmallTownWidth = 16;
constexpr int kSyntheticSmallTownHeight = 12;
std::vector<uint8_t> syntheticSmallTownMap();
LevelBuilder syntheticSmallMission();

// The briefing of mission 1 or 20 in language 0 (English) to 3, whose files
// are "miss{:02}.dat" with 100 × language added to the mission number. Mission
// 1 sells two informations and two enhancements, mission 20 one and one;
// texts other than English hold code page 437 letters. miss20.dat is written
// RNC-packed.
BriefingBuilder syntheticBriefing(int mission, int language);

// Writes bytes to a file, creating its folders.
void writeBytes(const std::filesystem::path &file, const std::vector<uint8_t> &bytes);
void writeText(const std::filesystem::path &file, std::string_view text);

// Steps, one per format.
void writeTileFiles(const std::filesystem::path &folder);       // hblk01.dat, col01.dat
void writePaletteFiles(const std::filesystem::path &folder);    // hpal01.dat .. hpal05.dat
void writeSpriteBanks(const std::filesystem::path &folder);     // hspr-0, mspr-0 .tab/.dat
void writeAnimationTables(const std::filesystem::path &folder); // HELE-0, HFRA-0, HSTA-0 .ANI
void writeMissionFiles(const std::filesystem::path &folder); // game01/20.dat, map01.dat, briefings
void writeMenuPalette(const std::filesystem::path &folder);  // mselect.pal
void writeSoundBanks(const std::filesystem::path &folder);   // SOUND-0/1, ISNDS-0/1 .TAB/.DAT
void writeMusicFiles(const std::filesystem::path &folder);   // INTRO.XMI, KALGAME.XMI

// The complete banks and tables the real program draws from. The steps above
// write the least the data-set check accepts; these steps run after them and
// replace the sprite banks, the animation tables and the tiles.
// "mspr-0": every glyph of the four menu fonts (normal and highlighted) and of
// the game font, the screens' pictures and weapon icons; the loader adds the
// 1181st sprite itself. Kept below the size that marks the Caldrith expansion.
constexpr size_t kFullMenuSprites = 1180;
// "hspr-0": up to the gameplay panel's sprites (1792 .. 1799), with the heads
// 41 .. 46 and the weapon icons of the panel.
constexpr size_t kFullGameSprites = 1800;
// Animation ids up to and beyond the highest a pedestrian base reaches. Every
// frame draws a body and a head. The ids a pedestrian's slots play (below)
// have frames of their own, one set per direction, whose bodies share six
// head elements; the others share kFullAnimationCycles cycles of four frames
// of two elements each.
constexpr size_t kFullAnimations = 2048;
constexpr size_t kFullAnimationCycles = 64;
constexpr int kSyntheticAnimationLength = 4;
// Frames of the pedestrians' hit, dying and dead animations, unlike any other,
// so that tests can time a reaction and tell the pictures apart.
constexpr int kSyntheticHitLength = 3;
constexpr int kSyntheticDyingLength = 6;
constexpr int kSyntheticDeadLength = 2;

// A run of consecutive ids with frames of their own.
struct PedAnimationRun {
    uint16_t first;
    uint16_t count;
    int length; // frames of each id of the run
};
// The agents' sprite set (base 1): stand, walk and shoot ids by weapon, then
// base + 192 up, with the fixed ids every ped shares (dead agent 205, burning
// 209..211, persuaded 236, dead burnt 828).
constexpr PedAnimationRun kAgentAnimationRuns[] = {
    {1, 96, kSyntheticAnimationLength},   {105, 40, kSyntheticAnimationLength},
    {153, 40, kSyntheticAnimationLength}, {193, 1, kSyntheticAnimationLength},
    {194, 4, kSyntheticHitLength},        {198, 5, kSyntheticAnimationLength},
    {205, 1, kSyntheticAnimationLength},  {206, 1, kSyntheticDyingLength},
    {207, 1, kSyntheticDeadLength},       {209, 3, kSyntheticAnimationLength},
    {236, 1, kSyntheticAnimationLength},  {828, 1, kSyntheticAnimationLength},
};
// Every other ped's set, from its base: police 833, criminal 1123, civilian
// 1537, guard 1744.
constexpr uint16_t kPedAnimationBases[] = {833, 1123, 1537, 1744};
constexpr PedAnimationRun kPedBaseRuns[] = {
    {0, 16, kSyntheticAnimationLength},  {24, 8, kSyntheticAnimationLength},
    {64, 8, kSyntheticAnimationLength},  {104, 8, kSyntheticAnimationLength},
    {192, 1, kSyntheticAnimationLength}, {193, 4, kSyntheticHitLength},
    {197, 5, kSyntheticAnimationLength}, {205, 1, kSyntheticDyingLength},
    {206, 1, kSyntheticDeadLength},
};
// The clone shield's disguises that no ped type uses: stand and walk only.
constexpr uint16_t kDisguiseOnlyBases[] = {626, 1330};
constexpr uint16_t kDisguiseIds = 16;

constexpr size_t fullAnimationFrameCount() {
    size_t frames = kFullAnimationCycles * kSyntheticAnimationLength;
    for (const PedAnimationRun &run : kAgentAnimationRuns) {
        frames += static_cast<size_t>(run.count * run.length);
    }
    for (const PedAnimationRun &run : kPedBaseRuns) {
        frames += std::size(kPedAnimationBases) * static_cast<size_t>(run.count * run.length);
    }
    frames += std::size(kDisguiseOnlyBases) * kDisguiseIds * kSyntheticAnimationLength;
    return frames;
}
constexpr size_t kFullAnimationFrames = fullAnimationFrameCount();
constexpr size_t kSharedCycleFrames = kFullAnimationCycles * kSyntheticAnimationLength;
constexpr size_t kSharedHeadElements = 6;
constexpr size_t kFullAnimationElements =
    kSharedCycleFrames * 2 + (kFullAnimationFrames - kSharedCycleFrames) + kSharedHeadElements;

// The number of frames of an animation of the full tables, and the body
// sprite its frame `frame` draws: at x offset frame - 4 and y offset -6 from
// the anchor, so the body moves by a pixel a frame.
int syntheticAnimationLength(uint16_t animation);
int syntheticBodySprite(uint16_t animation, int frame);

// "hblk01.dat": every tile of a non-zero type and every town tile drawn, in a
// picture of its type (syntheticTilePicture); tiles of the same type look
// alike. Only the left bottom subtile is drawn, which keeps the file small.
std::vector<uint8_t> fullTiles();
constexpr int kTilePictureWidth = 64;
constexpr int kTilePictureHeight = 48;
struct Picture;
Picture syntheticTilePicture(uint8_t type);

struct SpriteBankFiles {
    std::vector<uint8_t> tab;
    std::vector<uint8_t> dat;
};
SpriteBankFiles fullMenuSpriteBank();
SpriteBankFiles fullGameSpriteBank();

struct AnimationFiles {
    std::vector<uint8_t> elements;
    std::vector<uint8_t> frames;
    std::vector<uint8_t> animations;
};
AnimationFiles fullAnimationTables();

void writeFullMenuSprites(const std::filesystem::path &folder);     // mspr-0 .tab/.dat
void writeFullGameSprites(const std::filesystem::path &folder);     // hspr-0 .tab/.dat
void writeFullAnimationTables(const std::filesystem::path &folder); // HELE-0, HFRA-0, HSTA-0
void writeFullTiles(const std::filesystem::path &folder);           // hblk01.dat

// The font bank "mfnt-0", the logos "mlogos.dat" and the country sprites
// "mmapblk.dat" are written by writeFontBank, writeLogos and
// writeCountrySprites (support/asset_writers.h).

using DataSetStep = void (*)(const std::filesystem::path &folder);
const std::vector<DataSetStep> &syntheticDataSetSteps();

// Writes every step's files into the folder (created when missing). The steps
// run once per program; later calls copy their files.
void writeSyntheticDataSet(const std::filesystem::path &folder);

// One complete data set per test program, for tests that only read it (never
// write into it: the next test reads it too).
const std::filesystem::path &sharedSyntheticDataSet();

// A file that marks the folder as holding the Caldrith expansion.
void writeCaldrithMarker(const std::filesystem::path &folder);

// The engine's own data files that the data-set check asks for, as near-empty
// stand-ins (the real ones are the repository's data folder).
void writeOwnDataStubs(const std::filesystem::path &folder);

// The repository's engine data folder; only test programs know the source tree.
#ifdef CORVEXA_SOURCE_DIR
inline std::filesystem::path repoDataFolder() {
    return std::filesystem::path(CORVEXA_SOURCE_DIR) / "data";
}
#endif

// Points the engine data folder at `folder` for one test and puts every
// folder of cx_utl::File back afterwards.
class ScopedEngineDataFolder {
  public:
    explicit ScopedEngineDataFolder(const std::filesystem::path &folder);
    ~ScopedEngineDataFolder();
    ScopedEngineDataFolder(const ScopedEngineDataFolder &) = delete;
    ScopedEngineDataFolder &operator=(const ScopedEngineDataFolder &) = delete;

  private:
    cx_utl::File::Folders saved_;
};

} // namespace cx_test
