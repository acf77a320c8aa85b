// Writes a seed corpus for every fuzz target, from the synthetic data set and
// the test kit's format writers: write_fuzz_seeds <folder> makes <folder>/<name>/
// for each target (tests/fuzz/<name>_fuzz.cpp).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/asset_writers.h"
#include "support/audio_writers.h"
#include "support/briefing_builder.h"
#include "support/level_builder.h"
#include "support/map_writer.h"
#include "support/save_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/rnc.h"

namespace {

namespace fs = std::filesystem;
using cx_fuzz::Bytes;
using cx_test::Picture;

// The string's bytes, without a terminating zero.
Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

Bytes file(const fs::path &folder, const std::string &name) {
    return cx_test::readFile(folder / name);
}

// Films and banks may be packed in the data set; the decoders see them unpacked.
Bytes unpacked(const Bytes &bytes) {
    // Any nonzero status from unpackedLength, and any negative one from unpack, returns the input
    // unchanged.
    unsigned long length = 0;
    if (rnc::unpackedLength(bytes.data(), bytes.size(), length) != 0) {
        return bytes;
    }
    // The buffer is one byte longer than the announced length and is then cut to the count unpack
    // reports in done.
    Bytes out(length + 1);
    unsigned long done = 0;
    if (rnc::unpack(bytes.data(), bytes.size(), out.data(), done) < 0) {
        return bytes;
    }
    out.resize(done);
    return out;
}

// The pictures vary in width and height and include a 0x0 picture and two built without a pattern,
// so each bank writer meets these sizes.
cx_test::SpriteBankWriter smallBank(bool rle) {
    cx_test::SpriteBankWriter bank(rle);
    bank.add(Picture::pattern(8, 8, 1, 1, 0, 16));
    bank.add(Picture::pattern(13, 5, 1, 2, 3, 16, 4));
    bank.add(Picture(0, 0));
    bank.add(Picture::pattern(1, 17, 3, 1, 1, 16, 2));
    bank.add(Picture(6, 6));
    bank.add(Picture::pattern(21, 21, 2, 3, 5, 16, 6));
    return bank;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    const fs::path out = argv[1];
    // The data set lives in a temporary folder that is removed when main returns, after every seed
    // has been copied out.
    cx_test::TempDir set("seedset");
    cx_test::writeSyntheticDataSet(set.path());
    const fs::path d = set.path();

    std::map<std::string, std::vector<Bytes>> seeds;
    seeds["rnc"] = {cx_test::packedCopy(cx_test::syntheticTileTypes()),
                    cx_test::packedCopy(cx_test::syntheticPalette(2)),
                    cx_test::packedCopy(text("a short text, packed twice over and over and over"))};
    // Each tile seed joins a tile file and its types file into one input. The written pair draws
    // only tiles 1 and 7, typed 3 and 16.
    seeds["tiles"] = {
        cx_fuzz::join({file(d, "hblk01.dat"), file(d, "col01.dat")}),
        cx_fuzz::join({cx_test::tilesFile({{1, Picture::pattern(64, 48, 1, 3, 0, 16, 5)},
                                           {7, Picture::pattern(64, 48, 2, 1, 4, 16)}}),
                       cx_test::tileTypesFile({{1, 3}, {7, 16}})})};
    seeds["palette"] = {file(d, "hpal01.dat"), file(d, "mselect.pal"),
                        cx_test::paletteFile(cx_test::patternPalette(3))};
    // The planar bank is paired with the data set's hspr-0 files and the RLE bank with its mspr-0
    // files. Each sprite target gets both the written bank and the data set's bank.
    for (bool rle : {false, true}) {
        const auto bank = smallBank(rle);
        const std::string stem = rle ? "mspr-0" : "hspr-0";
        seeds[rle ? "sprite_rle" : "sprite_planar"] = {
            cx_fuzz::join({bank.tab(), bank.dat()}),
            cx_fuzz::join({file(d, stem + ".tab"), file(d, stem + ".dat")})};
    }
    std::map<int, Picture> glyphs;
    // Glyphs exist only for every other code from 33 to 95, so the font has gaps. The two sizes
    // vary with the code: code 33 gets 3+33%6=6 and 4+33%5=7.
    for (int code = 33; code < 96; code += 2) {
        glyphs[code] = cx_test::glyphPicture(code, 3 + code % 6, 4 + code % 5);
    }
    const auto font = cx_test::fontBank(glyphs, -32);
    // Each font seed ends with a character range text and a sample string. The second seed uses
    // hexadecimal ranges and UTF-8 text beyond ASCII.
    seeds["font"] = {
        cx_fuzz::join({font.tab(), font.dat(), text("A-Z!-@"), text("Hello, World! &\n")}),
        cx_fuzz::join({font.tab(), font.dat(), text("0x21-0x60,0x80-0xa8"),
                       text("caf\xC3\xA9 \xE2\x9C\x93 1234")})};
    seeds["animation"] = {
        cx_fuzz::join({cx_test::syntheticAnimElements(), cx_test::syntheticAnimFrames(),
                       cx_test::syntheticAnimStates()})};
    seeds["logo"] = {cx_test::logosFile({cx_test::logoPicture(0), cx_test::logoPicture(1)})};
    seeds["xmi"] = {file(d, "INTRO.XMI"), file(d, "KALGAME.XMI")};
    // The music target uses the same seeds as the xmi target.
    seeds["music"] = seeds["xmi"];
    seeds["settings"] = {
        text("[Game]\nDataFolder=/data/kallorine\nLanguage=0\nMusic=true\n\n"
             "[Video]\nScale=2.5\nFullscreen=false\n"),
        text("; note\n[Audio]\r\nVolume = 80\r\nEmpty=\n[Game]\nSignature=3:1024:17\n")};
    seeds["keyvalue"] = {
        text("# Menus\nMENU_TITLE = Kallorine\nLGOUT_TITLE=Goodbye  \n"
             "  SPACED KEY  =  value with = sign \\\n  continued\nEMPTY =\n"),
        text("weapon.1.range = 7\nweapon.1.damage = 12.5\nweapon.1.name = Pistol\n")};
    // A save title seed is two leading bytes and then the 22-character title padded with zeros.
    // The {1,0} seed is 2+25 bytes long and the {1,1} seed is 2+31+8.
    Bytes v10 = {1, 0};
    Bytes v11 = {1, 1};
    for (char c : std::string("First mission, day two")) {
        v10.push_back(static_cast<uint8_t>(c));
        v11.push_back(static_cast<uint8_t>(c));
    }
    v10.resize(2 + 25, 0);
    v11.resize(2 + 31 + 8, 0);
    seeds["save_title"] = {v10, v11};
    {
        Bytes tiles;
        // The grid has 6x4x3 = 72 entries. Every index divisible by 11 (0, 11, 22, ...) holds 0
        // and the others hold their own index.
        for (int i = 0; i < 6 * 4 * 3; ++i) {
            tiles.push_back(static_cast<uint8_t>(i % 11 == 0 ? 0 : i));
        }
        const Bytes map = cx_test::mapFile(cx_test::mapFileSpec(6, 4, 3, tiles));
        // A second map is given field by field, and a packed copy of the first map is added.
        seeds["map"] = {map, cx_test::mapFile({2, 1, 3, {8, 11}, {1, 2, 3, 4, 5, 6}}),
                        cx_test::packedCopy(map)};
    }
    // The targets of the film and sample decoders.
    for (const char *film : {"intro.dat", "mtitle.dat", "mselect.dat"}) {
        // Films absent from the data set are skipped, so the fli target may get fewer seeds or
        // none.
        if (fs::exists(d / film)) {
            seeds["fli"].push_back(unpacked(file(d, film)));
        }
    }
    // 300 identical bytes feed the VOC sound block.
    const std::vector<uint8_t> samples(300, 0x80);
    const std::vector<int16_t> wave = {0, 1200, -1200, 3000, -3000, 0};
    seeds["sample"] = {
        cx_test::bankSample(0x40),
        cx_test::vocFile({cx_test::vocSoundBlock(156, samples), cx_test::vocSilenceBlock(40, 156)}),
        cx_test::wavFileS16(22050, 1, wave)};
    for (const char *bank : {"SOUND-0", "ISNDS-0"}) {
        const std::string stem = bank;
        if (fs::exists(d / (stem + ".TAB")) && fs::exists(d / (stem + ".DAT"))) {
            // As a bank: a 16-bit length of the table, the table, then the data.
            const Bytes tab = unpacked(file(d, stem + ".TAB"));
            const Bytes dat = unpacked(file(d, stem + ".DAT"));
            // The table length is stored low byte first, so a 0x0123-byte table begins with 0x23
            // 0x01.
            Bytes seed = {static_cast<uint8_t>(tab.size()), static_cast<uint8_t>(tab.size() >> 8)};
            seed.insert(seed.end(), tab.begin(), tab.end());
            seed.insert(seed.end(), dat.begin(), dat.end());
            seeds["sample"].push_back(seed);
        }
    }

    // The game's own files: levels, maps, briefings, saves, loadouts and the
    // engine's reference tables.
    {
        const Bytes mission1 = cx_test::syntheticMission1().bytes();
        const Bytes mission20 = cx_test::syntheticMission20().bytes();
        const Bytes town = cx_test::syntheticTownMap();
        seeds["level"] = {mission1, mission20, cx_test::packedCopy(mission1)};
        // Each map_mission seed joins a town map with a mission, packed and unpacked, so the
        // target sees both forms.
        seeds["map_mission"] = {
            cx_fuzz::join({town, mission1}), cx_fuzz::join({cx_test::packedCopy(town), mission20}),
            cx_fuzz::join(
                {cx_test::syntheticSmallTownMap(), cx_test::syntheticSmallMission().bytes()}),
            cx_fuzz::join({cx_test::packedCopy(town), cx_test::packedCopy(mission1)})};
        seeds["briefing"] = {cx_test::syntheticBriefing(1, 0).bytes(),
                             cx_test::syntheticBriefing(20, 1).bytes(),
                             cx_test::packedCopy(cx_test::syntheticBriefing(1, 2).bytes())};
        // There are three save records: a late full campaign with its own title, an older campaign
        // with layout (1, 0), and an otherwise empty record with layout (1, 1).
        cx_test::SaveRecord late = cx_test::fullCampaignRecord(4);
        late.title = "Late campaign";
        cx_test::SaveRecord old = cx_test::fullCampaignRecord(2);
        old.layout = cx_test::saveLayout(1, 0);
        cx_test::SaveRecord fresh;
        fresh.layout = cx_test::saveLayout(1, 1);
        seeds["saved_game"] = {cx_test::SaveWriter(late).bytes(), cx_test::SaveWriter(old).bytes(),
                               cx_test::SaveWriter(fresh).bytes()};
        seeds["loadout"] = {
            text("funds = 50000\ncompany_name = Helix\ncolor = 3\nlogo = 12\n"
                 "research_level = mid\nsquad_size = 3\nagent.3.active = yes\n"
                 "mods.legs = v3\nmods.arms = 2\nagent.1.mods.brain = v2\n"
                 "weapons = pistol, shotgun, medikit\nagent.2.weapons = LASER,uzi,persuadertron\n"),
            text("money = 7\nlogo_colour = 5\nactive_agents = 1\nresearch_level = max\n"
                 "weapons = airstrike, clone_shield, pistol, minigun, flamer, gauss\n")};
        const char *const tables[] = {"weapons", "characters", "research", "vehicles"};
        // The first byte selects the table (0 weapons, 1 characters, 2 research, 3 vehicles), and
        // the rest is that table's file from the repository's ref folder.
        for (uint8_t i = 0; i < 4; ++i) {
            Bytes seed = {i};
            const Bytes table = cx_test::readFile(cx_test::repoDataFolder() / "ref" /
                                                  (std::string(tables[i]) + ".dat"));
            seed.insert(seed.end(), table.begin(), table.end());
            seeds["reference_tables"].push_back(seed);
        }
    }

    // The files are sorted so each file's index, used as its seed's first byte, is the same from
    // run to run.
    const auto files = cx_utl::File::listRegularFiles(d);
    std::vector<fs::path> sorted(files.begin(), files.end());
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Bytes bytes = cx_test::readFile(sorted[i]);
        // Only files of at most 16384 bytes become seeds. The index is stored in a single byte.
        if (bytes.size() <= 16384) {
            Bytes seed = {static_cast<uint8_t>(i)};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds["dataset_check"].push_back(seed);
        }
    }

    // std::map gives the targets in name order. Each target's seeds are written as seed-0, seed-1
    // and so on, in a folder named after the target.
    for (const auto &[name, list] : seeds) {
        fs::create_directories(out / name);
        for (size_t i = 0; i < list.size(); ++i) {
            cx_test::writeBytes(out / name / ("seed-" + std::to_string(i)), list[i]);
        }
        std::printf("%s: %zu seed(s)\n", name.c_str(), list.size());
    }
    return 0;
}
