#include "support/synthetic_dataset.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "support/asset_writers.h"
#include "support/audio_writers.h"
#include "support/byte_writer.h"
#include "support/fli_writer.h"
#include "support/map_writer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace cx_test {

namespace {

constexpr size_t kTileCount = 256;
constexpr size_t kSubTilesPerTile = 6;
constexpr size_t kSubTileRows = 16;
constexpr size_t kPaletteEntries = 256;
constexpr uint8_t kSpriteWidth = 8;
constexpr uint8_t kSpriteHeight = 1;
constexpr size_t kPlanarBlockSize = 5;
constexpr size_t kMenuSpriteSize = 10; // run of 8 colours: count, 8 bytes, row end

// The town's tiles, at the ids of the drawn maps' legend where it has them.
struct TownTile {
    char glyph;
    uint8_t id;
    uint8_t type;
};
constexpr TownTile kTownTiles[] = {
    {'#', 20, 5},
    {'=', 21, 6},
    {'W', 22, 12},
    {'X', 23, 10},
    {'e', 26, 3},
    {'<', 128, 0},
    {'^', 129, 0},
    {'r', 30, 7},
    {'}', 108, 7},
    {'{', 109, 6},
    {'v', 106, 8},
    {'A', 107, 9},
    {'+', 225, 11},
    {'t', kSyntheticTrackTile, 15},
    {'p', kSyntheticPlatformTile, 13},
};

uint8_t townTile(char glyph) {
    for (const TownTile &tile : kTownTiles) {
        if (tile.glyph == glyph) {
            return tile.id;
        }
    }
    throw std::logic_error(std::string("no town tile for ") + glyph);
}

} // namespace

std::vector<uint8_t> syntheticTiles() {
    ByteWriter w;
    for (size_t tile = 0; tile < kTileCount; ++tile) {
        for (size_t sub = 0; sub < kSubTilesPerTile; ++sub) {
            // Offsets below the index size mark empty subtiles.
            w.u32le(tile == 1 && sub == 0 ? static_cast<uint32_t>(kSyntheticTileIndexSize) : 0);
        }
    }
    // One subtile: the left half of each row opaque in colour 5, the right half clear.
    for (size_t row = 0; row < kSubTileRows; ++row) {
        const uint8_t mask[4] = {0x00, 0x00, 0xFF, 0xFF};
        w.bytes(mask);
        w.fill(4, 0xFF).fill(4, 0x00).fill(4, 0xFF).fill(4, 0x00); // planes 1, 2, 4, 8
    }
    return w.take();
}

std::vector<uint8_t> syntheticTileTypes() {
    std::vector<uint8_t> types(kTileCount, 0);
    types[1] = 5;
    for (const TownTile &tile : kTownTiles) {
        types[tile.id] = tile.type;
    }
    // Every type byte the engine reads, 0 to 16, once at its own id.
    for (uint8_t t = 0; t <= kSyntheticLastTileType; ++t) {
        types[kSyntheticFirstTypeTile + t] = t;
    }
    // Ids the map reads by number rather than by type: the two road pieces
    // that need road on both sides, the tile cars never cross, the tiles of
    // no surface and the two car-only pieces.
    types[80] = 7;
    types[81] = 7;
    types[119] = 7;
    types[143] = 5;
    types[147] = 5;
    types[225] = 11;
    types[226] = 11;
    return types;
}

std::vector<uint8_t> syntheticPalette(int n) {
    ByteWriter w;
    for (size_t i = 0; i < kPaletteEntries; ++i) {
        w.u8(static_cast<uint8_t>(i % 64));
        w.u8(static_cast<uint8_t>((i / 4 + static_cast<size_t>(n) * 8) % 64));
        w.u8(static_cast<uint8_t>(63 - i % 64));
    }
    return w.take();
}

std::vector<uint8_t> spriteTable(const std::vector<SpriteEntry> &entries) {
    ByteWriter w;
    for (const SpriteEntry &e : entries) {
        w.u32le(e.offset).u8(e.width).u8(e.height);
    }
    return w.take();
}

std::vector<SpriteEntry> syntheticGameSpriteEntries(size_t count) {
    std::vector<SpriteEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back(
            {static_cast<uint32_t>(i * kPlanarBlockSize), kSpriteWidth, kSpriteHeight});
    }
    return entries;
}

std::vector<uint8_t> syntheticGameSpriteData(size_t count) {
    ByteWriter w;
    for (size_t i = 0; i < count; ++i) {
        // Mask, then the planes of 1, 2, 4, 8: an opaque row of colour (i % 16).
        w.u8(0x00);
        for (int plane = 0; plane < 4; ++plane) {
            w.u8((i >> plane) & 1 ? 0xFF : 0x00);
        }
    }
    return w.take();
}

std::vector<SpriteEntry> syntheticMenuSpriteEntries(size_t count) {
    std::vector<SpriteEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back(
            {static_cast<uint32_t>(i * kMenuSpriteSize), kSpriteWidth, kSpriteHeight});
    }
    return entries;
}

std::vector<uint8_t> syntheticMenuSpriteData(size_t count) {
    ByteWriter w;
    for (size_t i = 0; i < count; ++i) {
        w.u8(kSpriteWidth).fill(kSpriteWidth, static_cast<uint8_t>(16 + i)).u8(0);
    }
    return w.take();
}

std::vector<uint8_t> syntheticAnimElements() {
    ByteWriter w;
    // Sprite 1 of the game bank (its table offset), at the origin, not flipped, last element.
    w.u16le(6).s16le(0).s16le(0).u16le(0).u16le(0);
    return w.take();
}

std::vector<uint8_t> syntheticAnimFrames() {
    ByteWriter w;
    // Element 0, 8 × 1 pixels, first frame of its animation, cycling to itself.
    w.u16le(0).u8(kSpriteWidth).u8(kSpriteHeight).u16le(256).u16le(0);
    return w.take();
}

std::vector<uint8_t> syntheticAnimStates() {
    ByteWriter w;
    w.u16le(0);
    return w.take();
}

std::vector<uint8_t> syntheticLevelFile(uint16_t mapNumber, size_t size) {
    ByteWriter w;
    w.fill(size);
    if (size >= kSyntheticMapRefOffset + 10) {
        w.patch16le(kSyntheticMapRefOffset, mapNumber);
        // Scroll limits in half tiles: the whole 32 × 32 town.
        w.patch16le(kSyntheticMapRefOffset + 6, 64);
        w.patch16le(kSyntheticMapRefOffset + 8, 64);
    }
    return w.take();
}

std::vector<uint8_t> syntheticMapFile(uint32_t width, uint32_t depth, uint32_t levels) {
    ByteWriter w;
    w.u32le(width).u32le(depth).u32le(levels);
    const uint32_t columnOffset = 4 * width * depth;
    for (uint32_t i = 0; i < width * depth; ++i) {
        w.u32le(columnOffset);
    }
    for (uint32_t z = 0; z < levels; ++z) {
        w.u8(z == 0 ? 1 : 0);
    }
    return w.take();
}

namespace {

// The town's cells, (x, y, z) at (y * width + x) * levels + z.
std::vector<uint8_t> townTiles() {
    constexpr int kW = kSyntheticTownWidth;
    constexpr int kH = kSyntheticTownHeight;
    constexpr int kL = kSyntheticTownLevels;
    std::vector<uint8_t> tiles(static_cast<size_t>(kW * kH * kL), 0);
    auto put = [&](int x, int y, int z, uint8_t id) {
        tiles.at(static_cast<size_t>((y * kW + x) * kL + z)) = id;
    };
    auto fill = [&](int x0, int y0, int x1, int y1, int z, uint8_t id) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                put(x, y, z, id);
            }
        }
    };
    auto id = townTile;
    const int last = kW - 1;
    // Pavement crossed by streets two tiles wide, one lane a tile, traffic
    // keeping right: westbound on the north row, eastbound on the south one,
    // southbound on the west column, northbound on the east one, junctions
    // where streets cross. The four streets close a block (x 10-11, y 10-21)
    // that a car can drive round. A stretch of the westbound and of the
    // southbound lane is made of the pieces that need road on both sides.
    fill(0, 0, last, last, 0, id('#'));
    constexpr int kStreetRows[] = {8, 22};
    constexpr int kStreetColumns[] = {8, 12};
    for (int y : kStreetRows) {
        fill(0, y, last, y, 0, id('{'));
        fill(0, y + 1, last, y + 1, 0, id('}'));
    }
    for (int x : kStreetColumns) {
        fill(x, 0, x, last, 0, id('v'));
        fill(x + 1, 0, x + 1, last, 0, id('A'));
        for (int y : kStreetRows) {
            fill(x, y, x + 1, y + 1, 0, id('+'));
        }
    }
    fill(2, 8, 5, 8, 0, 81);
    fill(8, 2, 8, 5, 0, 80);
    // The railway: two tracks between two platforms.
    fill(0, 25, last, 25, 0, id('p'));
    fill(0, 26, last, 27, 0, id('t'));
    fill(0, 28, last, 28, 0, id('p'));
    // A building on a solid base: a terrace at level 1 reached by a slope
    // from the west, by stairs from the west and by stairs from the north,
    // with an upper storey at level 2 reached by a slope from the terrace.
    fill(16, 12, 27, 21, 0, id('X'));
    fill(16, 12, 27, 21, 1, id('#'));
    fill(16, 12, 19, 12, 1, id('W'));
    put(15, 14, 0, id('X'));
    put(15, 14, 1, id('e'));
    put(15, 18, 0, id('X'));
    put(15, 18, 1, id('<'));
    put(20, 11, 0, id('X'));
    put(20, 11, 1, id('^'));
    fill(22, 12, 27, 21, 1, id('X'));
    fill(22, 12, 27, 21, 2, id('='));
    put(21, 16, 1, id('X'));
    put(21, 16, 2, id('e'));
    return tiles;
}

} // namespace

std::vector<uint8_t> syntheticTownMap() {
    return mapFile(
        mapFileSpec(kSyntheticTownWidth, kSyntheticTownHeight, kSyntheticTownLevels, townTiles()));
}

std::vector<uint8_t> syntheticSmallTownMap() {
    const std::vector<uint8_t> town = townTiles();
    constexpr int kL = kSyntheticTownLevels;
    std::vector<uint8_t> tiles;
    for (int y = 0; y < kSyntheticSmallTownHeight; ++y) {
        for (int x = 0; x < kSyntheticSmallTownWidth; ++x) {
            const auto at = town.begin() + (y * kSyntheticTownWidth + x) * kL;
            tiles.insert(tiles.end(), at, at + kL);
        }
    }
    return mapFile(mapFileSpec(kSyntheticSmallTownWidth, kSyntheticSmallTownHeight, kL, tiles));
}

void writeBytes(const fs::path &file, const std::vector<uint8_t> &bytes) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void writeText(const fs::path &file, std::string_view text) {
    writeBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

void writeTileFiles(const fs::path &folder) {
    writeBytes(folder / "hblk01.dat", syntheticTiles());
    writeBytes(folder / "col01.dat", syntheticTileTypes());
}

void writePaletteFiles(const fs::path &folder) {
    for (int n = 1; n <= 5; ++n) {
        writeBytes(folder / ("hpal0" + std::to_string(n) + ".dat"), syntheticPalette(n));
    }
}

void writeSpriteBanks(const fs::path &folder) {
    writeBytes(folder / "hspr-0.tab", spriteTable(syntheticGameSpriteEntries()));
    writeBytes(folder / "hspr-0.dat", syntheticGameSpriteData());
    writeBytes(folder / "mspr-0.tab", spriteTable(syntheticMenuSpriteEntries()));
    writeBytes(folder / "mspr-0.dat", syntheticMenuSpriteData());
}

void writeAnimationTables(const fs::path &folder) {
    writeBytes(folder / "HELE-0.ANI", syntheticAnimElements());
    writeBytes(folder / "HFRA-0.ANI", syntheticAnimFrames());
    writeBytes(folder / "HSTA-0.ANI", syntheticAnimStates());
}

namespace {

LevelBuilder::Point onTown(int tx, int ty) {
    return LevelBuilder::Point{tx, ty, 1, 128, 128, 0};
}

LevelBuilder townLevel() {
    LevelBuilder level;
    level.map(1, kSyntheticTownWidth, kSyntheticTownHeight);
    level.reserveScenarioEntry(55);
    return level;
}

uint16_t patrolling(LevelBuilder &level, size_t record, uint8_t type, int x0, int y0, int x1,
                    int y1) {
    LevelBuilder::Ped ped;
    ped.type = type;
    ped.at = onTown(x0, y0);
    const uint16_t ref = level.pedAt(record, ped);
    level.script(ref, {LevelBuilder::walk(x0, y0, 1), LevelBuilder::walk(x1, y1, 1)});
    return ref;
}

// The enemy agent the squads of mission 1 and the small mission are sent to
// kill, armed with a pistol, and an Uzi lying near the squad; the target's
// index.
uint16_t assassinationTarget(LevelBuilder &level) {
    LevelBuilder::Ped enemy;
    enemy.type = LevelBuilder::kAgent;
    // A few tiles east of the squad across the street, the squad just out of
    // its sight, so that a short walk brings it within a pistol's reach.
    enemy.at = onTown(kSyntheticMission1TargetX, kSyntheticMission1TargetY);
    // Three pistol hits fell it, well within one clip.
    enemy.health = kSyntheticMission1TargetHealth;
    const uint16_t target = level.pedAt(16, enemy);
    level.heldWeapon(LevelBuilder::kPistol, target);
    LevelBuilder::Weapon uzi;
    uzi.subType = LevelBuilder::kUzi;
    uzi.at = onTown(6, 6);
    level.weapon(uzi);
    return target;
}

} // namespace

LevelBuilder syntheticMission1() {
    LevelBuilder level = townLevel();
    for (size_t slot = 0; slot < 4; ++slot) {
        level.squadAgent(slot, onTown(2 + static_cast<int>(slot), 2), 64);
    }
    patrolling(level, 8, LevelBuilder::kCivilian, 1, 4, 6, 4);
    patrolling(level, 9, LevelBuilder::kCivilian, 4, 6, 4, 1);
    patrolling(level, 10, LevelBuilder::kCivilian, 16, 3, 22, 3);
    patrolling(level, 11, LevelBuilder::kPolice, 2, 16, 6, 16);
    LevelBuilder::Ped guard;
    guard.type = LevelBuilder::kGuard;
    guard.at = onTown(10, 4);
    level.pedAt(12, guard);
    const uint16_t target = assassinationTarget(level);
    LevelBuilder::Car car;
    car.at = onTown(30, 23);
    car.direction = 64;
    level.car(car);
    level.objective({LevelBuilder::kAssassinate, target});
    return level;
}

LevelBuilder syntheticMission20() {
    LevelBuilder level = townLevel();
    for (size_t slot = 0; slot < 4; ++slot) {
        level.squadAgent(slot, onTown(2 + static_cast<int>(slot), 30), 0);
    }
    const uint16_t convert = patrolling(level, 8, LevelBuilder::kCivilian, 16, 30, 22, 30);
    patrolling(level, 9, LevelBuilder::kPolice, 1, 3, 6, 3);
    patrolling(level, 10, LevelBuilder::kPolice, 16, 2, 16, 6);
    LevelBuilder::Ped criminal;
    criminal.type = LevelBuilder::kCriminal;
    criminal.at = onTown(10, 15);
    level.pedAt(11, criminal);
    // Two guards keep the civilian's street.
    LevelBuilder::Ped guard;
    guard.type = LevelBuilder::kGuard;
    for (size_t i = 0; i < 2; ++i) {
        guard.at = onTown(i == 0 ? 14 : 24, 30);
        level.heldWeapon(LevelBuilder::kPistol, level.pedAt(12 + i, guard));
    }
    // An enemy squad of two north of the building comes south, waits for the
    // squad and engages it.
    LevelBuilder::Ped enemy;
    enemy.type = LevelBuilder::kAgent;
    for (size_t i = 0; i < 2; ++i) {
        enemy.at = onTown(20 + static_cast<int>(i), 3);
        level.heldWeapon(LevelBuilder::kPistol, level.pedAt(14 + i, enemy));
    }
    level.squadSettings({2, 2, 2, 0, 0, 0, 0x02, 0});
    level.tacticChain(
        1, 1,
        {LevelBuilder::moveToTile(16, 6, 1), LevelBuilder::wait(40), LevelBuilder::engage(0)});
    level.objective({LevelBuilder::kPersuade, convert});
    level.objective(
        {LevelBuilder::kEvacuate, 0, kSyntheticMission20EvacX, kSyntheticMission20EvacY, 128});
    return level;
}

LevelBuilder syntheticSmallMission() {
    LevelBuilder level;
    level.map(1, kSyntheticSmallTownWidth, kSyntheticSmallTownHeight);
    level.reserveScenarioEntry(55);
    for (size_t slot = 0; slot < 4; ++slot) {
        level.squadAgent(slot, onTown(2 + static_cast<int>(slot), 2), 64);
    }
    patrolling(level, 8, LevelBuilder::kCivilian, 1, 4, 6, 4);
    patrolling(level, 9, LevelBuilder::kCivilian, 4, 6, 4, 1);
    patrolling(level, 10, LevelBuilder::kPolice, 14, 3, 14, 10);
    LevelBuilder::Ped guard;
    guard.type = LevelBuilder::kGuard;
    guard.at = onTown(10, 4);
    level.heldWeapon(LevelBuilder::kPistol, level.pedAt(12, guard));
    const uint16_t target = assassinationTarget(level);
    LevelBuilder::Car car;
    car.at = onTown(2, 9);
    car.direction = 64;
    level.car(car);
    level.objective({LevelBuilder::kAssassinate, target});
    return level;
}

BriefingBuilder syntheticBriefing(int mission, int language) {
    // Agent, in the language's own spelling, with its accented letters.
    static const char *const kAgent[4] = {"Agent", "Agent \x82lite", "Agent f\x81r", "Agente"};
    const std::string agent = kAgent[language & 3];
    BriefingBuilder b;
    if (mission == 1) {
        b.infoCost(2000).infoCost(4000).enhancementCost(1000).enhancementCost(3000);
        b.text(agent + ": assassinate the target.\nHe carries a pistol.\n\nPolice patrol.\n");
        b.text("The target walks the\nnorth street.");
        b.text("A guard keeps him.");
    } else {
        b.infoCost(5000).enhancementCost(2500);
        b.text(agent + ": persuade the civilian\nand bring him south.\n");
        b.text("A criminal roams the railway.");
    }
    return b;
}

void writeMissionFiles(const fs::path &folder) {
    syntheticMission1().write(folder / "game01.dat");
    syntheticMission20().write(folder / "game20.dat", true);
    writeBytes(folder / "map01.dat", syntheticTownMap());
    for (const int mission : {1, 20}) {
        for (int language = 0; language < 4; ++language) {
            char name[16];
            std::snprintf(name, sizeof name, "miss%02d.dat", mission + 100 * language);
            syntheticBriefing(mission, language)
                .write(folder / name, mission == 20 && language == 0);
        }
    }
}

void writeMenuPalette(const fs::path &folder) {
    writeBytes(folder / "mselect.pal", syntheticPalette(6));
}

void writeSoundBanks(const fs::path &folder) {
    // Enough samples for every sound id the films and screens play.
    constexpr int kSamplesPerBank = 40;
    for (const char *base : {"SOUND-0", "SOUND-1", "ISNDS-0", "ISNDS-1"}) {
        std::vector<std::vector<uint8_t>> samples;
        for (int i = 0; i < kSamplesPerBank; ++i) {
            samples.push_back(bankSample(static_cast<uint8_t>(0x60 + i)));
        }
        writeSoundBank(folder, base, soundBank(samples));
    }
}

void writeMusicFiles(const fs::path &folder) {
    // A short phrase per song, each song on its own pitch so they can be told apart.
    constexpr int kIntroSongs = 1;
    constexpr int kGameSongs = 6;
    auto songs = [](int count) {
        std::vector<XmiSong> list;
        for (int i = 0; i < count; ++i) {
            XmiSong song;
            song.program(0, 0, 0);
            for (int beat = 0; beat < 4; ++beat) {
                song.note(static_cast<uint32_t>(beat * 60), 0,
                          static_cast<uint8_t>(48 + 4 * i + beat), 100, 50);
            }
            song.end(240);
            list.push_back(song);
        }
        return list;
    };
    writeBytes(folder / "INTRO.XMI", xmiFile(songs(kIntroSongs)));
    writeBytes(folder / "KALGAME.XMI", xmiFile(songs(kGameSongs)));
}

// --- The complete banks ---

namespace {

// Where each menu font's glyphs lie in "mspr-0": the sprite of "A" in the
// normal and the highlighted set, the codes drawn, and how the set looks.
// The codes are listed here rather than parsed with the engine's range reader,
// so the data set does not lean on the code it tests.
struct CodeRun {
    int first;
    int last;
};
struct MenuFontGlyphs {
    int normalA;
    int highlightedA;
    std::vector<CodeRun> codes;
    int scale;
    bool shadow;
};
const MenuFontGlyphs kMenuFontGlyphs[] = {
    {254, 117, {{0x21, 0x60}, {0x80, 0xa8}}, 1, false},
    {528, 391, {{0x21, 0x60}, {0x80, 0xa8}}, 1, true},
    // The game font draws the highlighted set of this size, tinted.
    {802, 665, {{0x21, 0x5a}, {0x80, 0x90}, {0x93, 0x9a}, {0xa0, 0xa8}}, 2, false},
    {1076,
     939,
     {{0x27, 0x27},
      {0x2c, 0x2f},
      {0x41, 0x5a},
      {0x5c, 0x5c},
      {0x60, 0x60},
      {0x80, 0x90},
      {0x93, 0x9a},
      {0xa0, 0xa7}},
     2,
     true},
};
// Menu palette entries: labels, highlighted labels (also the game font's
// tinted entry) and the shadow.
constexpr uint8_t kMenuInk = 204;
constexpr uint8_t kMenuLitInk = 252;
constexpr uint8_t kMenuShadow = 0;

constexpr int kFirstHead = 41;
constexpr int kHeads = 6;
constexpr int kEmptyWeaponSlot = 1601;
constexpr int kFirstPanelSprite = 1792;
constexpr int kFirstBodySprite = 100;

void stamp(Picture &onto, const Picture &picture, int x, int y) {
    for (int r = 0; r < picture.height; ++r) {
        for (int c = 0; c < picture.width; ++c) {
            const uint8_t p = picture.at(c, r);
            if (p != kClear && x + c >= 0 && x + c < onto.width && y + r >= 0 &&
                y + r < onto.height) {
                onto.set(x + c, y + r, p);
            }
        }
    }
}

// A text in letter shapes, one scale-wide gap between letters.
Picture label(const std::string &text, int scale, uint8_t ink) {
    const int advance = 6 * scale;
    Picture p(std::max<int>(1, static_cast<int>(text.size()) * advance - scale), 9 * scale);
    for (size_t i = 0; i < text.size(); ++i) {
        stamp(p, letterGlyph(static_cast<unsigned char>(text[i]), scale, ink),
              static_cast<int>(i) * advance, 0);
    }
    return p;
}

// A w x h frame of `border` over `fill`, with `text` centred in it.
Picture framed(int w, int h, uint8_t border, uint8_t fill, const std::string &text, int scale,
               uint8_t ink) {
    Picture p(w, h, fill);
    for (int x = 0; x < w; ++x) {
        p.set(x, 0, border);
        p.set(x, h - 1, border);
    }
    for (int y = 0; y < h; ++y) {
        p.set(0, y, border);
        p.set(w - 1, y, border);
    }
    if (!text.empty()) {
        const Picture l = label(text, scale, ink);
        stamp(p, l, (w - l.width) / 2, (h - 7 * scale) / 2);
    }
    return p;
}

// The data-set check measures every sprite as planar blocks, whatever the
// bank's encoding; run-length sprites are often shorter, so the data file is
// padded until the last sprites pass that measure.
SpriteBankFiles checkedBank(const SpriteBankWriter &bank) {
    SpriteBankFiles files{bank.tab(), bank.dat()};
    size_t end = files.dat.size();
    for (size_t at = 0; at + 6 <= files.tab.size(); at += 6) {
        const size_t offset = files.tab[at] | files.tab[at + 1] << 8 | files.tab[at + 2] << 16 |
                              size_t(files.tab[at + 3]) << 24;
        const size_t w = files.tab[at + 4];
        const size_t h = files.tab[at + 5];
        if (w != 0 && h != 0) {
            end = std::max(end, offset + h * ((w + 7) / 8) * 5);
        }
    }
    files.dat.resize(end, 0);
    return files;
}

Picture menuPicture(int index) {
    const auto arrow = [](bool right, uint8_t ink) {
        std::vector<std::string> rows = {"...#....", "..##....", ".#######", "########",
                                         ".#######", "..##....", "...#...."};
        if (right) {
            for (std::string &row : rows) {
                std::reverse(row.begin(), row.end());
            }
        }
        return pictureFromRows(rows, {{'#', ink}});
    };
    const auto doubleArrow = [](bool right, uint8_t ink) {
        std::vector<std::string> rows = {"...#...#....", "..##..##....", ".###.###....",
                                         "####.####...", ".###.###....", "..##..##....",
                                         "...#...#...."};
        if (right) {
            for (std::string &row : rows) {
                std::reverse(row.begin(), row.end());
            }
        }
        return pictureFromRows(rows, {{'#', ink}});
    };
    const auto bullet = [](uint8_t ink) {
        return pictureFromRows({".##.", "####", "####", ".##."}, {{'#', ink}});
    };
    const auto taxArrow = [](bool up, uint8_t ink) {
        std::vector<std::string> rows = {"...##...", "..####..", ".######.",
                                         "########", "...##...", "...##..."};
        if (!up) {
            std::reverse(rows.begin(), rows.end());
        }
        return pictureFromRows(rows, {{'#', ink}});
    };
    switch (index) {
    case 1:
    case 2:
    case 3:
    case 4: { // agent selector corners, numbered
        Picture p = pictureFromRows({"########", "#.......", "#.......", "#.......", "#.......",
                                     "#.......", "#.......", "#......."},
                                    {{'#', kMenuLitInk}});
        Picture corner(16, 16);
        stamp(corner, p, 0, 0);
        stamp(corner, letterGlyph('0' + index, 1, kMenuLitInk), 5, 5);
        return corner;
    }
    case 5:
        return arrow(false, kMenuInk);
    case 6:
        return arrow(true, kMenuInk);
    case 7:
        return bullet(kMenuInk);
    case 8:
        return arrow(false, kMenuLitInk);
    case 9:
        return arrow(true, kMenuLitInk);
    case 10:
        return bullet(kMenuLitInk);
    case 11:
        return taxArrow(false, kMenuLitInk);
    case 12:
        return taxArrow(true, kMenuLitInk);
    case 79:
        return doubleArrow(true, kMenuLitInk);
    case 80:
        return doubleArrow(false, kMenuLitInk);
    case 81:
        return doubleArrow(true, kMenuInk);
    case 82:
        return doubleArrow(false, kMenuInk);
    default:
        break;
    }
    if (index >= 14 && index <= 29) { // small weapon icons
        return framed(16, 16, kMenuInk, kClear, std::to_string(index), 1, kMenuLitInk);
    }
    if (index >= 64 && index <= 83) { // big weapon icons
        return framed(62, 43, kMenuInk, kClear, std::to_string(index), 2, kMenuLitInk);
    }
    // Any other picture: a small frame in a colour of its own.
    return framed(8, 8, static_cast<uint8_t>(16 + index % 200), kClear, "", 1, 0);
}

Picture gameSpritePicture(int index) {
    if (index >= kFirstHead && index < kFirstHead + kHeads) {
        // Hair and collar in the faction colour (6), which the heads are recoloured by.
        Picture head = pictureFromRows(
            {"..ffff..", ".ffffff.", ".ssssss.", ".seesee.", ".ssssss.", "..smms..", "..ffff.."},
            {{'f', 6}, {'s', 12}, {'e', 0}, {'m', 4}});
        head.set(index - kFirstHead + 1, 6, 15); // which head it is
        return head;
    }
    if (index == kEmptyWeaponSlot) {
        return framed(32, 32, 8, kClear, "", 1, 0);
    }
    // Weapon icons of the panel: small icon + 1588, selected + 40 (1618 and 1658
    // for the icon 28).
    if (index > kEmptyWeaponSlot && index <= 1618) {
        return framed(32, 32, 7, 0, std::to_string(index - 1588), 1, 15);
    }
    if (index >= 1642 && index <= 1658) {
        return framed(32, 32, 15, 1, std::to_string(index - 1628), 1, 14);
    }
    if (index >= kFirstPanelSprite && index < kFirstPanelSprite + 8) {
        const bool hint = index >= kFirstPanelSprite + 6;
        return framed(64, hint ? 18 : 10, 7, 1, std::to_string(index), 1, 15);
    }
    // Bodies and everything else: a flag, mirrored when flipped, in a colour
    // of its own.
    return pictureFromRows({"##......", "####....", "######..", "########", "#.......", "#......."},
                           {{'#', static_cast<uint8_t>(1 + index % 15)}});
}

} // namespace

SpriteBankFiles fullMenuSpriteBank() {
    std::vector<Picture> sprites(kFullMenuSprites);
    std::vector<bool> glyph(kFullMenuSprites, false);
    for (const MenuFontGlyphs &font : kMenuFontGlyphs) {
        for (const CodeRun &run : font.codes) {
            for (int code = run.first; code <= run.last; ++code) {
                const uint8_t shadow = font.shadow ? kMenuShadow : kClear;
                for (const auto &[first, ink] : {std::pair{font.normalA, kMenuInk},
                                                 std::pair{font.highlightedA, kMenuLitInk}}) {
                    const auto index = static_cast<size_t>(first - 'A' + code);
                    sprites[index] = menuGlyph(code, font.scale, ink, shadow);
                    glyph[index] = true;
                }
            }
        }
    }
    SpriteBankWriter bank(true);
    for (size_t i = 0; i < kFullMenuSprites; ++i) {
        bank.add(glyph[i] ? sprites[i] : menuPicture(static_cast<int>(i)));
    }
    return checkedBank(bank);
}

SpriteBankFiles fullGameSpriteBank() {
    SpriteBankWriter bank(false);
    for (size_t i = 0; i < kFullGameSprites; ++i) {
        bank.add(gameSpritePicture(static_cast<int>(i)));
    }
    return checkedBank(bank);
}

namespace {

// Per animation id: the frames of its own, 0 for an id that shares a cycle.
const std::vector<int> &pedAnimationLengths() {
    static const std::vector<int> lengths = [] {
        std::vector<int> l(kFullAnimations, 0);
        const auto mark = [&l](uint16_t base, const PedAnimationRun &run) {
            for (uint16_t i = 0; i < run.count; ++i) {
                l.at(static_cast<size_t>(base + run.first + i)) = run.length;
            }
        };
        for (const PedAnimationRun &run : kAgentAnimationRuns) {
            mark(0, run);
        }
        for (uint16_t base : kPedAnimationBases) {
            for (const PedAnimationRun &run : kPedBaseRuns) {
                mark(base, run);
            }
        }
        for (uint16_t base : kDisguiseOnlyBases) {
            mark(base, {0, kDisguiseIds, kSyntheticAnimationLength});
        }
        return l;
    }();
    return lengths;
}

// Ids with frames of their own draw one body sprite each, after the ones the
// shared cycles use.
constexpr int kFirstOwnBodySprite =
    kFirstBodySprite + static_cast<int>(kFullAnimationCycles) * kSyntheticAnimationLength;

// The body sprite of an id with frames of its own: its rank among them.
int ownBodySprite(uint16_t animation) {
    const std::vector<int> &lengths = pedAnimationLengths();
    const auto rank = std::count_if(lengths.begin(), lengths.begin() + animation,
                                    [](int length) { return length != 0; });
    return kFirstOwnBodySprite + static_cast<int>(rank);
}

} // namespace

int syntheticAnimationLength(uint16_t animation) {
    if (animation >= kFullAnimations) {
        return 0;
    }
    const int own = pedAnimationLengths()[animation];
    return own != 0 ? own : kSyntheticAnimationLength;
}

int syntheticBodySprite(uint16_t animation, int frame) {
    const int length = syntheticAnimationLength(animation);
    if (length == 0) {
        return -1;
    }
    if (pedAnimationLengths()[animation] != 0) {
        return ownBodySprite(animation);
    }
    const int cycle = animation % static_cast<int>(kFullAnimationCycles);
    return kFirstBodySprite + cycle * kSyntheticAnimationLength + frame % length;
}

AnimationFiles fullAnimationTables() {
    AnimationTablesWriter tables;
    // A body walking by a pixel a frame, under one of the heads; the frames
    // of an animation are consecutive and cycle back to the first.
    for (int cycle = 0; cycle < static_cast<int>(kFullAnimationCycles); ++cycle) {
        for (int f = 0; f < kSyntheticAnimationLength; ++f) {
            const int frame = cycle * kSyntheticAnimationLength + f;
            const int body = 2 * frame;
            tables.element(kFirstBodySprite + frame, static_cast<int16_t>(f - 4), -6,
                           cycle % 2 == 1, static_cast<uint16_t>(body + 1));
            tables.element(kFirstHead + cycle % kHeads, static_cast<int16_t>(f - 4), -13, false, 0);
            tables.frame(static_cast<uint16_t>(body), 8, 13, f == 0 ? 256 : 0,
                         static_cast<uint16_t>(cycle * kSyntheticAnimationLength +
                                               (f + 1) % kSyntheticAnimationLength));
        }
    }
    // The pedestrians' own frames: a body of their own over a shared head.
    const int firstHeadElement = static_cast<int>(tables.elements().size() / 10);
    for (int h = 0; h < static_cast<int>(kSharedHeadElements); ++h) {
        tables.element(kFirstHead + h % kHeads, -4, -13, false, 0);
    }
    const std::vector<int> &lengths = pedAnimationLengths();
    std::vector<uint16_t> firstFrame(kFullAnimations);
    int own = 0;
    for (size_t n = 0; n < kFullAnimations; ++n) {
        const int length = lengths[n];
        if (length == 0) {
            firstFrame[n] =
                static_cast<uint16_t>(n % kFullAnimationCycles * kSyntheticAnimationLength);
            continue;
        }
        const int first = static_cast<int>(tables.frames().size() / 8);
        firstFrame[n] = static_cast<uint16_t>(first);
        for (int f = 0; f < length; ++f) {
            const int body = tables.element(
                kFirstOwnBodySprite + own, static_cast<int16_t>(f - 4), -6, own % 2 == 1,
                static_cast<uint16_t>(firstHeadElement + own % kSharedHeadElements));
            tables.frame(static_cast<uint16_t>(body), 8, 13, f == 0 ? 256 : 0,
                         static_cast<uint16_t>(first + (f + 1) % length));
        }
        ++own;
    }
    for (uint16_t first : firstFrame) {
        tables.animation(first);
    }
    return {tables.elements(), tables.frames(), tables.animations()};
}

std::vector<uint8_t> fullTiles() {
    const std::vector<uint8_t> types = syntheticTileTypes();
    std::map<int, Picture> pictures;
    for (int id = 1; id < static_cast<int>(types.size()); ++id) {
        const bool townTile = std::any_of(std::begin(kTownTiles), std::end(kTownTiles),
                                          [id](const TownTile &t) { return t.id == id; });
        if (types[static_cast<size_t>(id)] != 0 || townTile) {
            pictures[id] = syntheticTilePicture(types[static_cast<size_t>(id)]);
        }
    }
    return tilesFile(pictures);
}

Picture syntheticTilePicture(uint8_t type) {
    // The left bottom subtile in a colour of the type's with a dark bar of its
    // own place across it; the rest clear.
    constexpr int kSubTileWidth = 32;
    constexpr int kSubTileHeight = 16;
    Picture p(kTilePictureWidth, kTilePictureHeight);
    const int top = kTilePictureHeight - kSubTileHeight;
    for (int y = top; y < kTilePictureHeight; ++y) {
        for (int x = 0; x < kSubTileWidth; ++x) {
            p.set(x, y, x == type % kSubTileWidth ? 0 : static_cast<uint8_t>(1 + type % 15));
        }
    }
    return p;
}

void writeFullTiles(const fs::path &folder) {
    static const std::vector<uint8_t> tiles = fullTiles();
    writeBytes(folder / "hblk01.dat", tiles);
}

// Many tests write the data set: the banks are built once per test program.
void writeFullMenuSprites(const fs::path &folder) {
    static const SpriteBankFiles bank = fullMenuSpriteBank();
    writeBytes(folder / "mspr-0.tab", bank.tab);
    writeBytes(folder / "mspr-0.dat", bank.dat);
}

void writeFullGameSprites(const fs::path &folder) {
    static const SpriteBankFiles bank = fullGameSpriteBank();
    writeBytes(folder / "hspr-0.tab", bank.tab);
    writeBytes(folder / "hspr-0.dat", bank.dat);
}

void writeFullAnimationTables(const fs::path &folder) {
    static const AnimationFiles tables = fullAnimationTables();
    writeBytes(folder / "HELE-0.ANI", tables.elements);
    writeBytes(folder / "HFRA-0.ANI", tables.frames);
    writeBytes(folder / "HSTA-0.ANI", tables.animations);
}

const std::vector<DataSetStep> &syntheticDataSetSteps() {
    static const std::vector<DataSetStep> steps = {
        writeTileFiles,       writePaletteFiles,        writeSpriteBanks, writeAnimationTables,
        writeMissionFiles,    writeFilmFiles,           writeFontBank,    writeLogos,
        writeMenuPalette,     writeSoundBanks,          writeMusicFiles,  writeFullMenuSprites,
        writeFullGameSprites, writeFullAnimationTables, writeFullTiles,   writeCountrySprites,
    };
    return steps;
}

namespace {

struct DataSetFile {
    fs::path relative;
    std::vector<uint8_t> bytes;
};

// Built once per program and copied from memory after that: the steps encode
// thousands of pictures and pack files, which the sanitizer build makes slow.
const std::vector<DataSetFile> &syntheticDataSetFiles() {
    static const std::vector<DataSetFile> files = [] {
        TempDir built("synthetic-build");
        for (DataSetStep step : syntheticDataSetSteps()) {
            step(built.path());
        }
        std::vector<DataSetFile> all;
        for (const auto &entry : fs::recursive_directory_iterator(built.path())) {
            if (entry.is_regular_file()) {
                all.push_back({fs::relative(entry.path(), built.path()), readFile(entry.path())});
            }
        }
        std::sort(all.begin(), all.end(), [](const DataSetFile &a, const DataSetFile &b) {
            return a.relative < b.relative;
        });
        return all;
    }();
    return files;
}

} // namespace

void writeSyntheticDataSet(const fs::path &folder) {
    fs::create_directories(folder);
    for (const DataSetFile &file : syntheticDataSetFiles()) {
        writeBytes(folder / file.relative, file.bytes);
    }
}

const fs::path &sharedSyntheticDataSet() {
    static const TempDir shared("synthetic-shared");
    static const bool written = (writeSyntheticDataSet(shared.path()), true);
    (void)written;
    return shared.path();
}

void writeCaldrithMarker(const fs::path &folder) {
    writeBytes(folder / "sound-d.dat", std::vector<uint8_t>(16, 0));
}

void writeOwnDataStubs(const fs::path &folder) {
    writeText(folder / "lang" / "english.lng", "LGOUT_TITLE = Goodbye\n");
    writeText(folder / "ref" / "weapons.dat", "# weapons\n");
    writeText(folder / "ref" / "characters.dat", "# characters\n");
    writeText(folder / "ref" / "research.dat", "# research\n");
}

ScopedEngineDataFolder::ScopedEngineDataFolder(const fs::path &folder)
    : saved_(cx_utl::File::folders()) {
    cx_utl::File::setCorvexDataFolder(folder.string());
}

ScopedEngineDataFolder::~ScopedEngineDataFolder() {
    cx_utl::File::setFolders(saved_);
}

} // namespace cx_test
