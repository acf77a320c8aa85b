// Every decoder of data-set and settings bytes is fed seeded damage of a valid
// file: it must return (a result or a reported failure) without reading or
// writing outside its buffers, which the sanitizer build checks.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/app_context.h"
#include "engine/data_validation.h"
#include "engine/font.h"
#include "engine/initialization_failed_exception.h"
#include "engine/logo_manager.h"
#include "engine/palette.h"
#include "engine/sound_manager.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "engine/tile_manager.h"
#include "engine/xmi.h"
#include "support/asset_writers.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/mutator.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using cx_test::Picture;

using cx_test::Mutator;

// ---------------------------------------------------------------------------
// Tiles and palettes

TEST(DecoderRobustnessTest, TilesDecodeOrReportDamagedIndexAndTypes) {
    // Three tiles at indexes 1, 7 and 255, each a 64 by 48 pattern; the gap at 255 reaches the
    // last index.
    std::map<int, Picture> tiles;
    tiles[1] = Picture::pattern(64, 48, 1, 3, 0, 16, 5);
    tiles[7] = Picture::pattern(64, 48, 2, 1, 4, 16);
    tiles[255] = Picture::pattern(64, 48, 1, 1, 9, 16, 3);
    const Bytes hblk = cx_test::tilesFile(tiles);
    // Type values go up to 200, to reach the top of the byte range.
    const Bytes types = cx_test::tileTypesFile({{1, 3}, {7, 16}, {255, 200}});

    cx_eng::TileManager manager;
    std::vector<uint8_t> atlas;
    // A decode passes if it succeeds or if it names its failure, and the atlas buffer is reused
    // across calls.
    auto decode = [&](const Bytes &h, const Bytes &t) {
        std::string failure;
        const bool ok = manager.decodeTiles(h, t, atlas, &failure);
        ASSERT_TRUE(ok || !failure.empty());
    };

    // A fixed seed makes every damaged input the same on each run.
    Mutator m(0x7117E5u);
    for (int round = 0; round < 250; ++round) {
        // One round in five damages the types file; the other rounds damage the tiles file,
        // bounded by kTileHeaderLength.
        if (round % 5 == 4) {
            decode(hblk, m.mutate(types));
        } else {
            decode(m.mutate(hblk, cx_eng::TileManager::kTileHeaderLength), types);
        }
    }
    // Prefixes in steps of 331 bytes, from an empty file up.
    for (size_t len = 0; len <= hblk.size(); len += 331) {
        decode(Bytes(hblk.begin(), hblk.begin() + len), types);
    }
    // Every prefix of the types file, one byte at a time.
    for (size_t len = 0; len <= types.size(); ++len) {
        decode(hblk, Bytes(types.begin(), types.begin() + len));
    }
}

TEST(DecoderRobustnessTest, PalettesOfAnyLengthDecode) {
    const Bytes file = cx_test::paletteFile(cx_test::patternPalette(3));
    Mutator m(0x9A1E77u);
    auto decode = [](const Bytes &bytes) {
        cx_eng::Palette::decode(bytes);
        // 256 and 100000 lie past the last entry of a 256-colour palette, so out-of-range lookups
        // are exercised too.
        for (size_t index : {size_t{0}, size_t{255}, size_t{256}, size_t{100000}}) {
            cx_eng::Palette::decodeEntry(bytes, index);
        }
    };
    // Lengths run up to 8 bytes past the real file, with the extra bytes filled by 0xFF.
    for (size_t len = 0; len <= file.size() + 8; ++len) {
        Bytes cut(file.begin(), file.begin() + std::min(len, file.size()));
        cut.resize(len, 0xFF);
        decode(cut);
    }
    for (int round = 0; round < 300; ++round) {
        decode(m.mutate(file));
    }
}

// ---------------------------------------------------------------------------
// Sprite banks and fonts

cx_test::SpriteBankWriter sampleBank(bool rle) {
    // Seven pictures with edge shapes: an empty 0×0 picture, a 1-pixel-wide column, a 3-pixel-high
    // strip and a transparent 6×6 square.
    cx_test::SpriteBankWriter bank(rle);
    bank.add(Picture::pattern(8, 8, 1, 1, 0, 16));
    bank.add(Picture::pattern(13, 5, 1, 2, 3, 16, 4));
    bank.add(Picture(0, 0));
    bank.add(Picture::pattern(1, 17, 3, 1, 1, 16, 2));
    bank.add(Picture::pattern(40, 3, 1, 0, 7, 16, 9));
    bank.add(Picture(6, 6)); // wholly transparent
    bank.add(Picture::pattern(21, 21, 2, 3, 5, 16, 6));
    return bank;
}

// Loads every sorted entry, then loads by index, then builds an atlas from the same possibly
// damaged bytes.
void decodeBank(bool rle, const Bytes &tab, const Bytes &dat) {
    cx_eng::SpriteManager manager(rle, 128);
    std::vector<cx_eng::SpriteTabEntry> entries;
    manager.readAndSortTabEntries(tab, entries);
    std::vector<uint8_t> pixels;
    for (const auto &entry : entries) {
        // When a load succeeds, the buffer must hold ceil8(width) bytes per row times height, or
        // nothing for a zero width.
        if (cx_eng::Sprite::loadSprite(dat, entry, rle, pixels)) {
            ASSERT_EQ(pixels.size(), static_cast<size_t>(cx_eng::Sprite::ceil8(entry.width)) *
                                         (entry.width > 0 ? entry.height : 0));
        }
    }
    // count can be 0 when the table is shorter than one entry, so the probes below then include
    // -1.
    const int count = static_cast<int>(tab.size() / cx_eng::Sprite::kTabEntrySize);
    // Indexes 0, 1, the last entry, one past it and two past it.
    for (int index : {0, 1, count - 1, count, count + 1}) {
        cx_eng::Sprite sprite;
        sprite.loadSprite(tab, dat, index, rle);
    }
    std::vector<uint8_t> atlas;
    manager.buildAtlas(tab, dat, atlas);
}

TEST(DecoderRobustnessTest, SpriteBanksDecodeOrRefuseDamagedEntries) {
    cx_test::LogCapture log;
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "planar");
        const auto bank = sampleBank(rle);
        const Bytes tab = bank.tab();
        const Bytes dat = bank.dat();
        Mutator m(rle ? 0x5B12E1u : 0x5B12E0u);
        for (int round = 0; round < 200; ++round) {
            // Even rounds damage the table, rounds 1, 5, 9 and so on only the data, and rounds 3,
            // 7 and so on both.
            if (round % 2 == 0) {
                decodeBank(rle, m.mutate(tab, tab.size()), dat);
            } else if (round % 4 == 1) {
                decodeBank(rle, tab, m.mutate(dat));
            } else {
                decodeBank(rle, m.mutate(tab), m.mutate(dat));
            }
        }
        // Steps of 1 + len % 5, so the lengths run 0, 1, 3, 7, 10, 11 and so on, with uneven gaps.
        for (size_t len = 0; len <= dat.size(); len += 1 + len % 5) {
            decodeBank(rle, tab, Bytes(dat.begin(), dat.begin() + len));
        }
        for (size_t len = 0; len <= tab.size(); len += 1 + len % 3) {
            decodeBank(rle, Bytes(tab.begin(), tab.begin() + len), dat);
        }
        // Hand-made entries at the limits of the fields.
        std::vector<uint8_t> pixels;
        // Offsets at the data's first byte, its last byte and the top of the 31-bit and 32-bit
        // ranges.
        for (uint32_t offset :
             {0u, 1u, static_cast<uint32_t>(dat.size()) - 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            for (int side : {1, 7, 8, 255}) {
                // Side values 1, 7, 8 and 255 are paired with 256 minus the side: 255, 249, 248
                // and 1.
                cx_eng::Sprite::loadSprite(dat, {0, offset, side, 255 - side + 1}, rle, pixels);
            }
        }
    }
}

TEST(DecoderRobustnessTest, WeaponPatchOfTheMenuBankSurvivesDamage) {
    const cx_test::SpriteBankFiles menu = cx_test::fullMenuSpriteBank();
    const cx_test::SpriteBankFiles game = cx_test::fullGameSpriteBank();
    Mutator m(0xBA7C4u);
    for (int round = 0; round < 30; ++round) {
        // Even rounds patch the menu bank in run-length form, odd rounds the game bank in planar
        // form.
        const bool rle = round % 2 == 0;
        const auto &bank = rle ? menu : game;
        Bytes tab = bank.tab;
        Bytes dat = bank.dat;
        // Every third round damages the data, the others the table.
        if (round % 3 == 0) {
            dat = m.mutate(dat);
        } else {
            tab = m.mutate(tab, tab.size());
        }
        cx_eng::patchWeaponSprites(rle, tab, dat);
        cx_eng::SpriteManager manager(rle, 1024);
        std::vector<uint8_t> atlas;
        manager.buildAtlas(tab, dat, atlas);
    }
}

TEST(DecoderRobustnessTest, FontsOfDamagedBanksMeasureAndDrawText) {
    cx_test::LogCapture log;
    cx_test::FakeSystem system;
    std::map<int, Picture> glyphs;
    // Glyphs for codes 33, 36 and so on up to 93, with sizes that vary with the code.
    for (int code = 33; code < 96; code += 3) {
        glyphs[code] = cx_test::glyphPicture(code, 3 + code % 6, 4 + code % 5);
    }
    const auto bank = cx_test::fontBank(glyphs, -32);
    const Bytes tab = bank.tab();
    const Bytes dat = bank.dat();
    // The text mixes two-byte UTF-8 letters, a newline and, below, every code from 1 to 127.
    std::string text = "Hello, World! \xC3\xA9\xC3\xA8 &\n";
    for (int code = 1; code < 128; ++code) {
        text.push_back(static_cast<char>(code));
    }
    // Ends with a byte that never starts UTF-8 and a lead byte with no continuation.
    text += "\xFF\xC3";

    Mutator m(0xF0172u);
    for (int round = 0; round < 80; ++round) {
        // Even rounds damage the table and odd rounds the data, never both at once.
        const Bytes t = round % 2 == 0 ? m.mutate(tab, tab.size()) : tab;
        const Bytes d = round % 2 == 1 ? m.mutate(dat) : dat;
        system.clearDrawCalls();
        cx_eng::SpriteManager sprites(true, 512);
        sprites.loadSprites(t, d, cx_eng::Palette::black());
        // Three font kinds share the same sprite manager, built from damaged bytes, and each must
        // measure and draw without fault.
        cx_eng::Font font(&sprites, 1, '!', "A-Z!-@");
        font.textWidth(text, false);
        font.drawText(3, 4, text, true);
        cx_eng::MenuFont menu(&sprites, 1, 40, '!', "");
        menu.drawText(0, 0, text, true, false);
        menu.textWidth(text, true);
        cx_eng::GameFont game(&sprites, 1, '!', "");
        game.drawText(0, 0, text, cx_eng::CXColor{1, 2, 3, 255});
    }
}

// ---------------------------------------------------------------------------
// Animation tables, head sprites and logos

cx_test::SpriteBankWriter headBank() {
    cx_test::SpriteBankWriter bank(false);
    // Sprites 41 to 46 are larger patterns, 12 to 18 wide, and the rest are 8 by 4.
    for (int i = 0; i < 50; ++i) {
        bank.add(i >= 41 && i <= 46 ? Picture::pattern(12 + i % 7, 10, 1, 2, i, 16, 7)
                                    : Picture::pattern(8, 4, 1, 1, i, 16));
    }
    return bank;
}

TEST(DecoderRobustnessTest, AnimationTablesLoadOrFailAndDrawWithinTheirTables) {
    cx_test::LogCapture log;
    cx_test::FakeSystem system;
    cx_test::AnimationTablesWriter tables;
    for (int c = 0; c < 6; ++c) {
        tables.cycle(2 + c % 3, c * 7);
    }
    tables.element(45, -4, 9, true, 0);
    // elements().size() / 10 - 1 is the index of the last 10-byte element record, so the frame
    // points at the element just added.
    tables.frame(static_cast<uint16_t>(tables.elements().size() / 10 - 1), 16, 16, 256, 0);
    const auto bank = headBank();
    const Bytes spriteTab = bank.tab();
    const Bytes spriteDat = bank.dat();
    const Bytes tabs[3] = {tables.elements(), tables.frames(), tables.animations()};

    Mutator m(0xA41Au);
    int accepted = 0;
    for (int round = 0; round < 200; ++round) {
        system.clearDrawCalls();
        Bytes files[3] = {tabs[0], tabs[1], tabs[2]};
        // One of the three tables is damaged every round.
        const size_t which = m.below(3);
        files[which] = m.mutate(files[which], files[which].size());
        if (round % 4 == 0) {
            // Whole records damaged, so the tables keep their record sizes.
            const size_t other = m.below(3);
            // Each pair of bytes has a one-in-ten chance of being replaced; at an odd end the
            // second write falls back on the same byte.
            for (size_t i = 0; i < files[other].size(); i += 2) {
                if (m.below(10) == 0) {
                    files[other][i] = m.byte();
                    files[other][i + 1 < files[other].size() ? i + 1 : i] = m.byte();
                }
            }
        }
        cx_eng::AnimationManager manager;
        // The atlas without its texture: uploading it is not what is tested here.
        std::vector<uint8_t> atlas;
        manager.sprites().buildAtlas(spriteTab, spriteDat, atlas);
        using Loader = cx_eng::OriginalFilesAnimationLoader;
        // && stops at the first table that fails to read, so later tables are not read.
        const bool read = Loader::readElements(files[0], manager) &&
                          Loader::readFrames(files[1], manager) &&
                          Loader::readAnimations(files[2], manager);
        bool checked = false;
        // A failed check must throw with a non-empty message, and then drawing must still stay
        // within the tables.
        try {
            manager.checkLoadIsOk();
            checked = true;
        } catch (const cx_eng::InitializationFailedException &e) {
            ASSERT_NE(std::string(e.what()), "");
        }
        // Only rounds that both read and pass the check are counted; the final bound shows that
        // damage does not reject nearly every round.
        accepted += read && checked ? 1 : 0;
        const size_t animations = manager.animations().size();
        // Ids run two past the count, capped below 0x10000 to fit unsigned short. The last
        // argument for frames 0 to 4 is -1, 0, 1, 2 and 3.
        for (size_t a = 0; a <= animations + 1 && a < 0x10000; ++a) {
            const auto id = static_cast<unsigned short>(a);
            for (int frame = 0; frame < 5; ++frame) {
                manager.drawFrame(id, frame, {100, 100}, frame % 9 - 1);
            }
            manager.lastFrame(id);
        }
        for (size_t f = 0; f <= manager.frames().size() + 1 && f < 0x10000; ++f) {
            manager.getFrameFromFrameIndx(static_cast<unsigned short>(f));
        }
    }
    EXPECT_GT(accepted, 10);
}

TEST(DecoderRobustnessTest, HeadSpritesLoadOrAreRefused) {
    cx_test::LogCapture log;
    const auto bank = headBank();
    const Bytes tab = bank.tab();
    const Bytes dat = bank.dat();
    Mutator m(0x4EADu);
    for (int round = 0; round < 400; ++round) {
        const Bytes t = round % 2 == 0 ? m.mutate(tab, tab.size()) : tab;
        const Bytes d = round % 2 == 1 ? m.mutate(dat) : dat;
        cx_eng::AnimationManager manager;
        manager.loadHeadSprites(t, d);
        const auto pixels = manager.buildFactionHeadPixels();
        // The head texture keeps its full square size whatever the damage.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(cx_eng::AnimationManager::kHeadTextureSize *
                                                     cx_eng::AnimationManager::kHeadTextureSize));
    }
}

TEST(DecoderRobustnessTest, LogosOfAnyLengthFitTheirTexture) {
    std::vector<Picture> logos;
    for (int i = 0; i < 3; ++i) {
        logos.push_back(cx_test::logoPicture(i));
    }
    const Bytes file = cx_test::logosFile(logos);
    cx_eng::LogoManager manager;
    std::vector<uint8_t> pixels;
    auto decode = [&](const Bytes &bytes) {
        manager.prepareBuffer(bytes, pixels);
        // The buffer must hold at least numLogos() logos of kLogoSize bytes before the copy writes
        // into it.
        ASSERT_GE(pixels.size(),
                  static_cast<size_t>(manager.numLogos()) * cx_eng::LogoManager::kLogoSize);
        manager.copyLogosPixelsToBuffer(bytes, pixels.data());
    };
    for (size_t len = 0; len <= file.size(); len += 7) {
        decode(Bytes(file.begin(), file.begin() + len));
    }
    // Files of 63, 64, 65 and 200 logos with 5 loose bytes each, all filled with the value 3.
    for (size_t count : {size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        decode(Bytes(count * cx_eng::LogoManager::kLogoSize + 5, 3));
    }
}

// ---------------------------------------------------------------------------
// Sound banks and music

TEST(DecoderRobustnessTest, SoundBankSampleLengthStaysInsideTheSample) {
    const std::vector<uint8_t> samples(300, 0x80);
    // Seeds: a bank sample, a VOC file with sound, silence and continuation blocks, and one with
    // an extended block and false as its last argument.
    const Bytes seeds[] = {
        cx_test::bankSample(0x40),
        cx_test::vocFile({cx_test::vocSoundBlock(156, samples), cx_test::vocSilenceBlock(40, 156),
                          cx_test::vocContinuationBlock(samples)}),
        cx_test::vocFile(
            {cx_test::vocExtendedBlock(0xD000, true), cx_test::vocSoundBlock(200, samples)}, false),
    };
    Mutator m(0x50B4u);
    auto check = [](const Bytes &bytes) {
        // The reported sample length must never exceed the bytes given.
        ASSERT_LE(cx_eng::soundBankSampleLength(bytes), bytes.size());
    };
    for (const Bytes &seed : seeds) {
        for (size_t len = 0; len <= seed.size(); ++len) {
            check(Bytes(seed.begin(), seed.begin() + len));
        }
    }
    for (int round = 0; round < 2000; ++round) {
        check(m.mutate(seeds[m.below(std::size(seeds))], 40));
    }
}

TEST(DecoderRobustnessTest, DamagedSoundBanksLoadWhatLiesInside) {
    cx_test::LogCapture log;
    cx_test::TempDir data("sndbank");
    cx_test::TempDir conf("sndconf");
    // Points the original data folder and the user configuration folder at the temporary ones
    // before any manager is built.
    cx_utl::File::setOriginalDataFolder(data.path().string());
    cx_utl::File::getOrCreateUserConfFolder(conf.path().string());
    {
        cx_eng::AppContext context;
        cx_test::FakeSystem system;
        cx_test::FakeAudio audio;
        std::vector<std::vector<uint8_t>> samples;
        for (int k = 0; k < 26; ++k) {
            samples.push_back(cx_test::bankSample(static_cast<uint8_t>(k), 150 + 13 * k));
        }
        const cx_test::SoundBank bank = cx_test::soundBank(samples);
        Mutator m(0xBA4Bu);
        for (int round = 0; round < 120; ++round) {
            cx_test::SoundBank damaged = bank;
            if (round % 2 == 0) {
                damaged.tab = m.mutate(bank.tab, bank.tab.size());
            } else {
                damaged.dat = m.mutate(bank.dat);
            }
            cx_test::writeSoundBank(data.path(), "SOUND-0", damaged);
            // SOUND-1 stays intact in rounds not divisible by 3 and gets the same damage as
            // SOUND-0 otherwise.
            cx_test::writeSoundBank(data.path(), "SOUND-1", round % 3 ? bank : damaged);
            cx_eng::SoundManager sounds;
            sounds.initialize(&audio, false, false);
            for (const auto &sound : sounds.inGameSounds()) {
                if (sound) {
                    // FakeAudio hands out FakeSound objects, so the cast exposes the bytes each
                    // sound received.
                    const auto &bytes = static_cast<const cx_test::FakeSound &>(*sound).bytes();
                    // No sound may hold more bytes than both banks' data together.
                    ASSERT_LE(bytes.size(), damaged.dat.size() + bank.dat.size());
                }
            }
        }
    }
}

TEST(DecoderRobustnessTest, XmiConvertsOrReportsAnError) {
    cx_test::XmiSong first;
    // The first song mixes timbres, program, note, controller, tempo and a raw system-exclusive
    // event.
    first.timbres({{1, 0}, {40, 1}})
        .program(0, 1, 5)
        .note(0, 1, 60, 100, 30)
        .controller(10, 2, 7, 90)
        .tempo(20, 400000)
        .note(40, 9, 36, 127, 500)
        .raw(50, {0xF0, 0x03, 0x01, 0x02, 0xF7});
    cx_test::XmiSong second;
    // Deltas of 0x3FFF and 0x4000 and an end at 0x5000 exercise long variable-length times.
    second.note(0, 3, 70, 60, 0x4000).note(0x3FFF, 3, 72, 60, 1).end(0x5000);
    const Bytes seeds[] = {cx_test::xmiFile({first, second}), cx_test::xmiSingleSong(first),
                           cx_test::xmiFile({second})};
    auto convert = [](const Bytes &bytes) {
        const cx_eng::XmiSongs songs = cx_eng::convertXmiToMidi(bytes);
        if (songs.ok()) {
            for (const auto &midi : songs.midi) {
                // A converted song is never shorter than the MIDI header up to kXmiMidiTrackStart.
                ASSERT_GE(midi.size(), cx_eng::kXmiMidiTrackStart);
            }
        }
    };
    for (const Bytes &seed : seeds) {
        convert(seed);
        for (size_t len = 0; len <= seed.size(); ++len) {
            convert(Bytes(seed.begin(), seed.begin() + len));
        }
    }
    Mutator m(0x3A11u);
    for (int round = 0; round < 2000; ++round) {
        convert(m.mutate(seeds[m.below(std::size(seeds))], 64));
    }
}

// ---------------------------------------------------------------------------
// Data-set check and language files

TEST(DecoderRobustnessTest, DataSetCheckReportsDamagedFiles) {
    cx_test::LogCapture log;
    cx_test::TempDir data("fuzzset");
    cx_test::TempDir own("fuzzown");
    cx_test::writeSyntheticDataSet(data.path());
    cx_test::writeOwnDataStubs(own.path());
    cx_test::ScopedEngineDataFolder ownFolder(own.path());

    // HELE-0.ANI and the others are matched without regard to case, so the list works whatever
    // case the synthetic set uses.
    const char *names[] = {"hblk01.dat", "col01.dat",  "hpal01.dat", "hpal04.dat", "hspr-0.tab",
                           "hspr-0.dat", "mspr-0.tab", "mspr-0.dat", "HELE-0.ANI", "HFRA-0.ANI",
                           "HSTA-0.ANI", "game01.dat", "map01.dat"};
    std::vector<std::pair<fs::path, Bytes>> originals;
    for (const char *name : names) {
        for (const auto &entry : fs::directory_iterator(data.path())) {
            std::string lower = entry.path().filename().string();
            std::string wanted = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::tolower);
            if (lower == wanted) {
                originals.emplace_back(entry.path(), cx_test::readFile(entry.path()));
            }
        }
    }
    // Every listed file must exist, or later rounds would pick from a partial list.
    ASSERT_EQ(originals.size(), std::size(names));

    Mutator m(0xDA7Au);
    for (int round = 0; round < 100; ++round) {
        const auto &[path, bytes] = originals[m.below(originals.size())];
        // At most 6144 is passed for larger files, the size of the tile index.
        cx_test::writeBytes(path, m.mutate(bytes, std::min<size_t>(bytes.size(), 6144)));
        const cx_eng::DataValidationResult r = cx_eng::verifyDataDirectories(data.path());
        // ok must hold exactly when no item failed and the bundled data is present.
        ASSERT_EQ(r.ok, r.failedCount == 0 && r.ownDataOk);
        for (const auto &item : r.items) {
            ASSERT_TRUE(item.ok || !item.message.empty()) << item.title;
        }
        // Restores the original bytes, so each round sees only one damaged file.
        cx_test::writeBytes(path, bytes);
    }
}

TEST(DecoderRobustnessTest, LanguageFilesOfAnyShapeLoad) {
    cx_test::LogCapture log;
    cx_test::TempDir own("fuzzlang");
    cx_test::ScopedEngineDataFolder ownFolder(own.path());
    // The seed covers a comment, trimmed spaces, a value containing "=", a backslash continuation,
    // an empty value, a line with no key, a line with no delimiter and a UTF-8 value.
    const std::string seed = "# Menus\nMENU_TITLE = Kallorine\nLGOUT_TITLE=Goodbye  \n"
                             "  SPACED KEY  =  value with = sign \\\n  continued\n"
                             "EMPTY =\n= no key\nno delimiter\nUTF8 = caf\xC3\xA9 \xE2\x9C\x93\n";
    const Bytes seedBytes(seed.begin(), seed.end());
    Mutator m(0x1A46u);
    for (int round = 0; round < 300; ++round) {
        // Round 0 uses the seed as it is, so its parse can be checked.
        const Bytes bytes = round == 0 ? seedBytes : m.mutate(seedBytes);
        cx_test::writeBytes(own.path() / "lang" / "english.lng", bytes);
        cx_eng::AppContext context;
        context.readLanguage(4);
        for (const char *key : {"MENU_TITLE", "LGOUT_TITLE", "SPACED KEY", "EMPTY", "", "UTF8"}) {
            // The empty key is looked up too.
            context.getMessage(key);
        }
        if (round == 0) {
            // Surrounding spaces are trimmed from key and value.
            EXPECT_EQ(context.getMessage("MENU_TITLE"), "Kallorine");
        }
    }
}

} // namespace
