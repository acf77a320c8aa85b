#include "support/synthetic_dataset.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "support/asset_writers.h"
#include "support/audio_writers.h"
#include "support/byte_writer.h"
#include "support/fli_writer.h"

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
    ByteWriter w;
    for (size_t tile = 0; tile < kTileCount; ++tile) {
        w.u8(tile == 1 ? 5 : 0);
    }
    return w.take();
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
        // Scroll limits in half tiles: the whole 2 × 2 map.
        w.patch16le(kSyntheticMapRefOffset + 6, 4);
        w.patch16le(kSyntheticMapRefOffset + 8, 4);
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

void writeMissionFiles(const fs::path &folder) {
    writeBytes(folder / "game01.dat", syntheticLevelFile(1));
    writeBytes(folder / "map01.dat", syntheticMapFile());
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

const std::vector<DataSetStep> &syntheticDataSetSteps() {
    static const std::vector<DataSetStep> steps = {
        writeTileFiles,    writePaletteFiles, writeSpriteBanks, writeAnimationTables,
        writeMissionFiles, writeFilmFiles,    writeFontBank,    writeLogos,
        writeMenuPalette,  writeSoundBanks,   writeMusicFiles,
    };
    return steps;
}

void writeSyntheticDataSet(const fs::path &folder) {
    fs::create_directories(folder);
    for (DataSetStep step : syntheticDataSetSteps()) {
        step(folder);
    }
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
