/*
 * Holds the campaign's world map in g_Blocks and the rivals' colours in g_kallorine_color_id,
 * along with the player's identity, funds, clock and research. reset builds a new campaign: each
 * country goes back to its base values, owners are dealt to the rivals by quota, and the starting
 * countries depend on whether the expansion data is present. A custom mission swaps in a
 * stand-alone block that getSelectedBlock returns instead of a country. saveToFile and
 * loadFromFile use the same field order, and loading converts the colour and owner encodings of
 * older versions.
 */
#include "game/campaign/game_session.h"

#include <algorithm>

#include "engine/logo_manager.h"
#include "utils/file.h"
#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace {

// Each country starts at its base population and the start tax rate, very happy and locked, with
// its counters at zero.
constexpr Block country(const char *nameKey, int32_t basePopulation, int32_t missionId,
                        uint8_t paletteId, const char *unlockList) {
    return Block{nameKey,
                 basePopulation,
                 basePopulation,
                 missionId,
                 GameSession::kStartTaxRate,
                 0,
                 STAT_VERY_HAPPY,
                 0,
                 0,
                 Block::kStatusLocked,
                 unlockList,
                 0,
                 0,
                 0,
                 paletteId};
}

// Countries the player starts with when the expansion is there, and those it
// can attack at once.
constexpr int kCaldrithOwned[] = {4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24,
                                  28, 29, 30, 31, 32, 35, 36, 37, 41, 42, 43, 44, 45, 49};
constexpr int kCaldrithAvailable[] = {0, 1, 2, 3, 8};
constexpr uint8_t kCaldrithFirstBlock = 0;
constexpr uint8_t kFirstBlock = 9;

// Countries per rival in a new campaign; the last rival takes the odd one.
constexpr std::array<int, GameSession::kNumRivals> kRivalQuota = {7, 7, 7, 7, 7, 7, 8};

uint8_t colourValue(int index) {
    if (const cx_eng::LogoManager *logos = cx_eng::LogoManager::singletonIfAny()) {
        return logos->getColorAtIndex(index);
    }
    // Without the logo manager, an index outside 0..kMaxColour-1 falls back to entry 0 of
    // g_Colours.
    const int safe = index >= 0 && index < cx_eng::LogoManager::kMaxColour ? index : 0;
    return static_cast<uint8_t>(cx_eng::g_Colours[safe]);
}

std::string readName(cx_utl::PortableFile &file, size_t size) {
    std::string name = file.read_string(static_cast<int>(size), false);
    // The field has a fixed size, so trailing NUL padding is dropped: a padded "Nova" comes back
    // as "Nova".
    while (!name.empty() && name.back() == '\0') {
        name.pop_back();
    }
    return name;
}

bool olderThan(const cx_utl::FormatVersion &version, int major, int minor) {
    // Compares major, then minor: 1.2 is older than 1.3, and 2.0 is not.
    return version.major < major || (version.major == major && version.minor < minor);
}

} // namespace

std::array<Block, GameSession::NB_MISSION> g_Blocks = {
    country("#CNTRY_17", 46000000, 17, 3, "1:8"),
    country("#CNTRY_39", 56000000, 39, 5, "0:2:8:17"),
    country("#CNTRY_08", 58000000, 8, 4, "1:3:15:18:19"),
    country("#CNTRY_16", 40000000, 16, 2, "2:15"),
    country("#CNTRY_20", 54000000, 20, 1, "10"),
    country("#CNTRY_18", 40000000, 18, 4, "6:12:13"),
    country("#CNTRY_22", 54000000, 22, 3, "7:13"),
    country("#CNTRY_12", 56000000, 12, 3, "0"),
    country("#CNTRY_21", 58000000, 21, 2, "0:1:16:17"),
    country("#CNTRY_01", 48000000, 1, 2, "4"),
    country("#CNTRY_15", 50000000, 15, 1, "11"),
    country("#CNTRY_10", 52000000, 10, 1, "5"),
    country("#CNTRY_09", 42000000, 9, 5, "23:24"),
    country("#CNTRY_03", 52000000, 3, 4, "14"),
    country("#CNTRY_02", 42000000, 2, 3, nullptr),
    country("#CNTRY_42", 44000000, 42, 3, "2:3:19"),
    country("#CNTRY_05", 46000000, 5, 1, "8:17:25:33"),
    country("#CNTRY_23", 56000000, 23, 4, "1:8:16:18:25"),
    country("#CNTRY_34", 58000000, 34, 5, "2:17:19:25:26"),
    country("#CNTRY_29", 40000000, 29, 5, "2:15:18:26"),
    country("#CNTRY_28", 50000000, 28, 4, nullptr),
    country("#CNTRY_35", 40000000, 35, 1, nullptr),
    country("#CNTRY_06", 50000000, 6, 2, nullptr),
    country("#CNTRY_04", 52000000, 4, 5, nullptr),
    country("#CNTRY_50", 54000000, 50, 1, nullptr),
    country("#CNTRY_32", 40000000, 32, 3, "16:17:18:26:33"),
    country("#CNTRY_24", 42000000, 24, 5, "18:19:25:27:33"),
    country("#CNTRY_37", 44000000, 37, 3, "26:39"),
    country("#CNTRY_41", 58000000, 41, 2, nullptr),
    country("#CNTRY_33", 44000000, 33, 4, nullptr),
    country("#CNTRY_38", 54000000, 38, 4, nullptr),
    country("#CNTRY_07", 56000000, 7, 1, nullptr),
    country("#CNTRY_48", 58000000, 48, 4, nullptr),
    country("#CNTRY_26", 44000000, 26, 2, "16:25:26:34"),
    country("#CNTRY_44", 46000000, 44, 5, "33:38:39:40"),
    country("#CNTRY_45", 48000000, 45, 1, nullptr),
    country("#CNTRY_27", 58000000, 27, 3, nullptr),
    country("#CNTRY_40", 48000000, 40, 1, nullptr),
    country("#CNTRY_14", 58000000, 14, 5, "34:40:46:47"),
    country("#CNTRY_36", 40000000, 36, 2, "27:34:40"),
    country("#CNTRY_46", 42000000, 46, 2, "34:38:39:46:48"),
    country("#CNTRY_31", 48000000, 31, 2, nullptr),
    country("#CNTRY_13", 46000000, 13, 4, nullptr),
    country("#CNTRY_11", 48000000, 11, 2, nullptr),
    country("#CNTRY_19", 42000000, 19, 5, nullptr),
    country("#CNTRY_43", 48000000, 43, 4, nullptr),
    country("#CNTRY_49", 58000000, 49, 5, "38:40:47:48"),
    country("#CNTRY_30", 40000000, 30, 1, "38:46:48"),
    country("#CNTRY_47", 58000000, 47, 3, "40:46:47"),
    country("#CNTRY_25", 48000000, 25, 1, nullptr),
};

// The colour index of each rival is 1 to 7 at the start; setLogoColour swaps entries with the
// player's colour.
std::array<int, GameSession::kNumRivals> g_kallorine_color_id = {1, 2, 3, 4, 5, 6, 7};

GameSession::GameSession(cx_knl::WeaponManager *weapons, cx_knl::ModManager *mods)
    : research_(weapons, mods), randomEngine_(std::random_device("/dev/urandom")()) {}

GameSession::~GameSession() = default;

bool GameSession::reset() {
    for (int i = 0; i < kNumRivals; ++i) {
        g_kallorine_color_id[i] = i + 1;
    }
    logo_ = 0;
    logoColour_ = 0;
    companyName_.clear();
    userName_.clear();
    money_ = kStartMoney;

    for (Block &block : g_Blocks) {
        block.population = block.basePopulation;
        block.taxRate = kStartTaxRate;
        block.taxChange = 0;
        block.popularity = STAT_VERY_HAPPY;
        // With both day fields at 0, updateCountries runs no popularity period, so a country's
        // mood holds until a tax change sets a period.
        block.daysBeforeChange = 0;
        block.dayCounter = 0;
        // allMissionsEnabled_ survives reset, so after that cheat a new campaign opens every
        // country.
        block.status = allMissionsEnabled_ ? Block::kStatusAvailable : Block::kStatusLocked;
        block.infosBought = 0;
        block.enhancementsBought = 0;
    }
    // Owners are dealt before the starting countries below take their own statuses.
    drawOwners();

    if (cx_utl::File::hasCaldrithData("")) {
        for (int index : kCaldrithOwned) {
            g_Blocks[index].status = Block::kStatusOwned;
            g_Blocks[index].owner = 0;
        }
        for (int index : kCaldrithAvailable) {
            g_Blocks[index].status = Block::kStatusAvailable;
        }
        selectedBlock_ = kCaldrithFirstBlock;
    } else {
        selectedBlock_ = kFirstBlock;
        g_Blocks[kFirstBlock].status = Block::kStatusAvailable;
    }
    // Repeats the branch's status so that the selected country is available in either case.
    g_Blocks[selectedBlock_].status = Block::kStatusAvailable;

    time_.reset();
    // The result is research's; no other step here can fail.
    return research_.reset();
}

void GameSession::drawOwners() {
    // The quotas add up to 50, one for each country in the table, so the redraw always finds a
    // rival with quota left. Six rivals end with 7 countries and one with 8.
    std::array<int, kNumRivals> quota = kRivalQuota;
    for (Block &block : g_Blocks) {
        uint8_t rival = getRandomEnemyKallorineId();
        while (quota[rival] < 1) {
            rival = getRandomEnemyKallorineId();
        }
        block.owner = rival;
        --quota[rival];
    }
}

Block *GameSession::getBlock(int index) {
    // The caller keeps index within 0..NB_MISSION-1.
    return &g_Blocks[static_cast<size_t>(index)];
}

Block *GameSession::getSelectedBlock() {
    return customMission_ ? &customBlock_ : &g_Blocks[selectedBlock_];
}

void GameSession::setCustomMission(int missionId, int paletteId) {
    customMission_ = true;
    // A stand-alone block with a population of 50 million, available, with no unlock list. It is
    // not in g_Blocks, so no country on the map changes.
    customBlock_ = Block{"",
                         50000000,
                         50000000,
                         missionId,
                         kStartTaxRate,
                         0,
                         STAT_VERY_HAPPY,
                         0,
                         0,
                         Block::kStatusAvailable,
                         nullptr,
                         0,
                         0,
                         0,
                         static_cast<uint8_t>(paletteId)};
}

uint8_t GameSession::get_owner_color(Block &block) {
    // Player countries, rebelling ones included, take the player's colour. An owner past the last
    // rival shows rival 0's colour.
    if (block.status == Block::kStatusOwned || block.status == Block::kStatusRebellion) {
        return colourValue(logoColour_);
    }
    const size_t rival = block.owner < kNumRivals ? block.owner : 0;
    return colourValue(g_kallorine_color_id[rival]);
}

void GameSession::setLogoColour(int colour) {
    // A rival already using the chosen colour takes the player's old one, which keeps colours
    // apart: a player on 0 who picks rival 2's colour 3 leaves rival 2 with 0.
    for (int &rivalColour : g_kallorine_color_id) {
        if (rivalColour == colour) {
            rivalColour = logoColour_;
            break;
        }
    }
    logoColour_ = colour;
}

uint8_t GameSession::getRandomEnemyKallorineId() {
    return static_cast<uint8_t>(rivalDistribution_(randomEngine_));
}

int GameSession::randomIndex(int n) {
    // n must be at least 1, and an n of 1 always gives 0.
    std::uniform_int_distribution<int> pick(0, n - 1);
    return pick(randomEngine_);
}

void GameSession::mark_selected_block_completed() {
    if (customMission_) {
        return;
    }
    Block &block = g_Blocks[selectedBlock_];
    // The tax rate and day counters stay as they were.
    block.status = Block::kStatusOwned;
    block.popularity = STAT_VERY_HAPPY;
    block.owner = 0;
}

void GameSession::cheatEnableAllMission() {
    // The flag is set first so that a later reset keeps every country open.
    allMissionsEnabled_ = true;
    for (Block &block : g_Blocks) {
        if (block.status == Block::kStatusLocked) {
            block.status = Block::kStatusAvailable;
        }
    }
}

bool GameSession::saveToFile(cx_utl::PortableFile &file) const {
    // This is the layout loadFromFile reads: names, logo, colour index, money, clock, then for
    // each country six 32-bit values and three bytes, in table order.
    file.write_string(companyName_, kSavedNameSize);
    file.write_string(userName_, kSavedNameSize);
    file.write32(static_cast<uint32_t>(logo_));
    file.write32(static_cast<uint32_t>(logoColour_));
    file.write32(static_cast<uint32_t>(money_));
    time_.saveToFile(file);
    for (const Block &block : g_Blocks) {
        file.write32(static_cast<uint32_t>(block.population));
        file.write32(static_cast<uint32_t>(block.taxRate));
        file.write32(static_cast<uint32_t>(block.popularity));
        file.write32(static_cast<uint32_t>(block.daysBeforeChange));
        file.write32(static_cast<uint32_t>(block.dayCounter));
        file.write32(static_cast<uint32_t>(block.status));
        file.write8(block.owner);
        file.write8(block.infosBought);
        file.write8(block.enhancementsBought);
    }
    return true;
}

void GameSession::applyColourIndex(int colour) {
    // An index outside the logo range is ignored, and the current colour stays.
    if (colour >= 0 && colour < cx_eng::LogoManager::kMaxColour) {
        setLogoColour(colour);
    }
}

bool GameSession::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version) {
    const bool v10 = version.major == 1 && version.minor == 0;
    const size_t nameSize = v10 ? kSavedNameSizeV10 : kSavedNameSize;
    // Versions before 1.3 stored colour values where they now store indexes.
    const bool colourValues = olderThan(version, 1, 3) && !olderThan(version, 1, 0);
    // These files stored owners as rival colour ids, not as rival indexes.
    const bool colourOwners = olderThan(version, 1, 2) && !olderThan(version, 1, 0);

    std::string company = readName(file, nameSize);
    std::string user = readName(file, nameSize);
    const int32_t logo = file.reads32();
    const int32_t colour = file.reads32();
    const int32_t money = file.reads32();
    // The header is committed only after all of it is read, so a short file leaves the identity as
    // it was.
    if (!file) {
        return false;
    }
    companyName_ = std::move(company);
    userName_ = std::move(user);
    logo_ = logo;
    if (colourValues) {
        // The stored value is matched against each colour; with no match the colour stays
        // unchanged.
        for (int index = 0; index < cx_eng::LogoManager::kMaxColour; ++index) {
            if (colourValue(index) == static_cast<uint32_t>(colour)) {
                applyColourIndex(index);
                break;
            }
        }
    } else {
        applyColourIndex(colour);
    }
    money_ = money;
    if (!time_.loadFromFile(file, version)) {
        return false;
    }

    for (Block &block : g_Blocks) {
        const int32_t population = file.reads32();
        const int32_t taxRate = file.reads32();
        const int32_t popularity = file.reads32();
        const int32_t daysBeforeChange = file.reads32();
        const int32_t dayCounter = file.reads32();
        const int32_t status = file.reads32();
        const uint8_t owner = file.read8();
        const uint8_t infosBought = file.read8();
        const uint8_t enhancementsBought = file.read8();
        // A short record stops the load; countries read before it keep their new values.
        if (!file) {
            return false;
        }
        block.population = population;
        // The rate multiplies the population into 32-bit revenue.
        block.taxRate = std::clamp(taxRate, 0, 100);
        // A popularity outside STAT_REBEL..STAT_HAPPY becomes STAT_VERY_HAPPY; a status outside
        // available..rebellion becomes locked.
        block.popularity = popularity >= STAT_REBEL && popularity <= STAT_HAPPY
                               ? static_cast<Status_Pop>(popularity)
                               : STAT_VERY_HAPPY;
        // The day fields are kept as stored; a period runs only while dayCounter is below
        // daysBeforeChange.
        block.daysBeforeChange = daysBeforeChange;
        block.dayCounter = dayCounter;
        block.status = status >= Block::kStatusAvailable && status <= Block::kStatusRebellion
                           ? status
                           : Block::kStatusLocked;
        // The player's colour was applied above, so the rival colours matched here already include
        // its swap. Player countries and unmatched ids get owner 0.
        if (colourOwners) {
            block.owner = 0;
            if (block.status != Block::kStatusOwned && block.status != Block::kStatusRebellion) {
                for (int rival = 0; rival < kNumRivals; ++rival) {
                    if (g_kallorine_color_id[rival] == owner) {
                        block.owner = static_cast<uint8_t>(rival);
                        break;
                    }
                }
            }
        } else {
            // The owner indexes the rivals' colours.
            block.owner = owner < kNumRivals ? owner : 0;
        }
        block.infosBought = infosBought;
        block.enhancementsBought = enhancementsBought;
    }
    return true;
}
