// GCC 12 reports a false maybe-uninitialized inside libstdc++'s std::regex at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The engine's own data folder, read through the real readers: every key the
// code looks up must be there, in every language, with values the game can use.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/app_context.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/config_file.h"
#include "utils/file.h"

namespace fs = std::filesystem;

namespace {

// Language keys that the screens, widgets and catalogues look up.
const char *const kScreenKeys[] = {
    // main menu and shared buttons
    "MAIN_TITLE", "MAIN_CONF", "MAIN_BEGIN", "MAIN_CUSTOM", "MAIN_LOAD_SAVE", "MAIN_RESET",
    "MAIN_QUIT", "MENU_ACC_BUT", "MENU_MAIN_BUT", "MENU_CANCEL_BUT", "MENU_MODS_BUT",
    "MENU_EQUIP_BUT", "MENU_LB_EMPTY",
    // configuration
    "CONF_MAIN_MSG", "CONF_COL_LOGO_BUT", "CONF_COM_NAME_BUT", "CONF_YOUR_NAME_BUT",
    "CONF_COL_TITLE", "CONF_LOGO_TITLE", "CONF_OK_BUT", "CONF_COL_LOGO_MSG", "CONF_YOUR_NAME_MSG",
    "CONF_COM_NAME_MSG",
    // load and save, loading, logout
    "LS_TITLE", "LS_LOAD_BUT", "LS_SAVE_BUT", "LDGAME_TITLE", "LGOUT_TITLE",
    // world map
    "MAP_BRIEF_BUT", "MAP_POP", "MAP_TAX", "MAP_OWN", "MAP_STAT", "MAP_STAT_REBEL",
    "MAP_STAT_DISCTNT", "MAP_STAT_UNHAPPY", "MAP_STAT_CTNT", "MAP_STAT_HAPPY", "MAP_STAT_VHAPPY",
    "MAP_TAX_UNKWN",
    // briefing
    "BRIEF_TITLE", "BRIEF_MAP", "BRIEF_INFO", "BRIEF_ENH",
    // team selection and equipment
    "SELECT_TITLE", "SELECT_RES_BUT", "SELECT_TEAM_BUT", "SELECT_RELOAD_BUT", "SELECT_BUY_BUT",
    "SELECT_SELL_BUT", "SELECT_SUBTITLE", "SELECT_CRYO_TITLE", "SELECT_WPN_COST", "SELECT_WPN_AMMO",
    "SELECT_WPN_RANGE", "SELECT_WPN_SHOT", "SELECT_WPN_RELOAD",
    // research
    "RES_TITLE", "RES_RES_BUT", "RES_MIN_FUND_LBL", "RES_MAX_FUND_LBL", "RES_INC_FUND_BUT",
    "RES_DEC_FUND_BUT", "RES_GRAP_TITLE",
    // debriefing
    "DEBRIEF_TITLE", "DEBRIEF_SUBTITLE", "DEBRIEF_STATUS", "DEBRIEF_AGENTS", "DEBRIEF_NEW_AGENT",
    "DEBRIEF_TIME", "DEBRIEF_AGT_KILLED", "DEBRIEF_CRIM_KILLED", "DEBRIEF_CIV_KILLED",
    "DEBRIEF_POL_KILLED", "DEBRIEF_GUARD_KILLED", "DEBRIEF_PERSUADED", "DEBRIEF_HIT",
    "DEBRIEF_MIS_ABORT", "DEBRIEF_MIS_FAILED", "DEBRIEF_MIS_COMP", "DEBRIEF_TIME_FORMAT",
    "DEBRIEF_NO_BULLET", "DEBRIEF_SEARCH", "DEBRIEF_WEAP_FOUND1", "DEBRIEF_WEAP_FOUND2",
    // gameplay panel
    "GAME_PAUSED", "HINT_GOING", "HINT_OBSERVING", "HINT_PICKUP_WEAPON", "HINT_HIT_BY_BULLET",
    "HINT_PRESS_SPACE", "HINT_MISSION_FAILED", "HINT_MISSION_COMPLETE",
    // objectives
    "GOAL_PERSUADE", "GOAL_ASSASSINATE", "GOAL_PROTECT", "GOAL_DESTROY_VEHICLE", "GOAL_USE_VEHICLE",
    "GOAL_TAKE_WEAPON", "GOAL_ELIMINATE_POLICE", "GOAL_ELIMINATE_AGENTS", "GOAL_EVACUATE"};

// Texts filled printf-style, with the conversions the caller passes.
struct FormatKey {
    // Language key to look up in the English file.
    const char *key;
    // Conversion letters in the order conversionsOf returns them, e.g. "dd" for a text that takes
    // two integers.
    const char *conversions;
};
// Only the English file is checked against this table; every other language must then match
// English conversion for conversion in LanguagesShareKeysAndFormats.
const FormatKey kFormatKeys[] = {{"SELECT_SUBTITLE", "s"},
                                 {"RES_GRAP_TITLE", "s"},
                                 {"DEBRIEF_SEARCH", "s"},
                                 {"DEBRIEF_TIME_FORMAT", "dd"},
                                 {"LS_LOAD_VERSION", "dd"}};

// Index 0 must stay English, because LanguagesShareKeysAndFormats uses it as the reference, and
// kLanguageSettings must keep the same order.
const char *const kLanguageFiles[] = {"lang/english.lng", "lang/french.lng", "lang/german.lng",
                                      "lang/italian.lng"};
// The language numbers of the settings that choose each file above.
const int kLanguageSettings[] = {4, 1, 3, 2};

// Builds the required keys: the screen keys, then the numbered families the code composes at run
// time, which a literal search of the sources could not find.
std::vector<std::string> requiredLanguageKeys() {
    std::vector<std::string> keys(std::begin(kScreenKeys), std::end(kScreenKeys));
    for (int country = 1; country <= 50; ++country) {
        // {:02} pads to two digits, so country 7 becomes "CNTRY_07" and 50 stays "CNTRY_50".
        keys.push_back(fmt::format("CNTRY_{:02}", country));
    }
    // Both bounds are inclusive, so this gives 19 keys, INTRO_0 to INTRO_18.
    for (int line = 0; line <= 18; ++line) {
        keys.push_back(fmt::format("INTRO_{}", line));
    }
    // Six parts times three versions, each with a name and a _DESC key, gives 36 keys such as
    // "MOD_EYES_V2_DESC".
    for (const char *part : {"LEGS", "ARMS", "CHEST", "HEART", "EYES", "BRAIN"}) {
        for (int version = 1; version <= 3; ++version) {
            keys.push_back(fmt::format("MOD_{}_V{}", part, version));
            keys.push_back(fmt::format("MOD_{}_V{}_DESC", part, version));
        }
    }
    return keys;
}

// The printf conversions of a text, "%%" left out.
std::string conversionsOf(const std::string &text) {
    std::string found;
    // Stopping at size - 1 ignores a '%' in the last position, since no conversion letter can
    // follow it.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        // Flags, width and precision are skipped, so "%-5d" records 'd' and "%.2f" records 'f'.
        while (j < text.size() &&
               std::string_view("-+ #0123456789.").find(text[j]) != std::string_view::npos) {
            ++j;
        }
        // A literal "%%" records nothing. Running off the end records nothing either, e.g. "50%5".
        if (j < text.size() && text[j] != '%') {
            found += text[j];
        }
        // Jumping to j makes the second '%' of "%%" get passed over rather than read as a new
        // start. Thus "%%d of %s" gives "s".
        i = j;
    }
    return found;
}

// Each test reads files from the repository's own data folder. The engine's readers are pointed
// there through folder_, not through paths passed to them.
class OwnDataTest : public ::testing::Test {
  protected:
    static fs::path data() { return cx_test::repoDataFolder(); }
    static ConfigFile read(const char *name) { return ConfigFile((data() / name).string()); }

    // Built before each test body and held for its whole run. AppContext::readLanguage below
    // relies on it.
    cx_test::ScopedEngineDataFolder folder_{data()};
};

TEST_F(OwnDataTest, EveryLanguageHasEveryKeyWithAText) {
    std::vector<std::string> keys = requiredLanguageKeys();
    for (size_t lang = 0; lang < std::size(kLanguageFiles); ++lang) {
        SCOPED_TRACE(kLanguageFiles[lang]);
        // A new context for each language keeps texts loaded for an earlier language from
        // satisfying a key.
        cx_eng::AppContext context;
        ASSERT_NO_THROW(context.readLanguage(kLanguageSettings[lang]));
        for (const std::string &key : keys) {
            std::string text = context.getMessage(key);
            // "?" is treated as getMessage's answer for a key the loaded language lacks.
            EXPECT_NE(text, "?") << key;
            EXPECT_FALSE(text.empty()) << key;
        }
    }
}

// Language keys written in the program's own sources: "#KEY" texts, literal
// getMessage arguments and the films' subtitle keys. A key added to the code
// without its texts fails here.
std::set<std::string> keysReadBySources() {
    // Static so the regexes compile once. Group 1 of each pattern is the key. A key needs an
    // uppercase letter followed by at least one more uppercase letter, digit or underscore.
    static const std::regex kPatterns[] = {
        std::regex(R"re("#([A-Z][A-Z0-9_]+)")re"),
        std::regex(R"re(getMessage\("([A-Z][A-Z0-9_]+)")re"),
        std::regex(R"re("(INTRO_[0-9]+)")re"),
    };
    std::set<std::string> keys;
    // CORVEXA_SOURCE_DIR comes from the build as a compile definition. Only the engine, kernel and
    // game trees are scanned, and any absent tree is skipped.
    const fs::path root(CORVEXA_SOURCE_DIR);
    for (const char *layer : {"engine", "kernel", "game"}) {
        if (!fs::exists(root / layer)) {
            continue;
        }
        for (const auto &entry : fs::recursive_directory_iterator(root / layer)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
                continue;
            }
            std::ifstream in(entry.path());
            // The whole file is read into one string, so a key split over lines inside the quotes
            // would not match anyway.
            const std::string text(std::istreambuf_iterator<char>(in), {});
            for (const std::regex &pattern : kPatterns) {
                for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end;
                     ++it) {
                    keys.insert((*it)[1].str());
                }
            }
        }
    }
    // A "#KEY" text written inside a comment matches the first pattern and is not a real key.
    keys.erase("KEY"); // the placeholder of a comment
    return keys;
}

TEST_F(OwnDataTest, EveryKeyTheSourcesReadHasATextInEveryLanguage) {
    const std::set<std::string> keys = keysReadBySources();
    // Without this check, a scan that found nothing, for example because the source directory was
    // wrong, would let the loop below pass with no keys at all.
    ASSERT_TRUE(keys.count("LGOUT_TITLE") && keys.count("INTRO_18")) << "the scan found too little";
    for (size_t lang = 0; lang < std::size(kLanguageFiles); ++lang) {
        SCOPED_TRACE(kLanguageFiles[lang]);
        cx_eng::AppContext context;
        ASSERT_NO_THROW(context.readLanguage(kLanguageSettings[lang]));
        for (const std::string &key : keys) {
            // Only "?" is checked here. Empty texts for the fixed list are caught by
            // EveryLanguageHasEveryKeyWithAText.
            EXPECT_NE(context.getMessage(key), "?") << key;
        }
    }
}

TEST_F(OwnDataTest, LanguagesShareKeysAndFormats) {
    ConfigFile english = read(kLanguageFiles[0]);
    for (const FormatKey &format : kFormatKeys) {
        // Each pinned key's English text must take exactly the listed conversions, e.g.
        // DEBRIEF_TIME_FORMAT two integers.
        EXPECT_EQ(conversionsOf(english.valueAs<std::string>(format.key)), format.conversions)
            << format.key;
    }
    // English is compared with itself too. That pass only confirms that the file reads the same
    // way twice.
    for (const char *name : kLanguageFiles) {
        SCOPED_TRACE(name);
        ConfigFile other = read(name);
        std::set<std::string> englishKeys, otherKeys;
        for (const auto &[key, text] : english.contents()) {
            englishKeys.insert(key);
            // ASSERT leaves the whole test body, so the first missing key ends the check for the
            // remaining languages as well.
            ASSERT_TRUE(other.keyExists(key)) << key;
            // A text filled printf-style with other conversions would read the
            // wrong arguments.
            EXPECT_EQ(conversionsOf(other.valueAs<std::string>(key)), conversionsOf(text)) << key;
        }
        for (const auto &entry : other.contents()) {
            otherKeys.insert(entry.first);
        }
        // Key-set equality also catches keys that exist only in the other language, which the loop
        // over English keys cannot see.
        EXPECT_EQ(otherKeys, englishKeys);
    }
}

// Every statistic the weapon record reads, in the order it reads them.
const char *const kWeaponKeys[] = {
    "name",         "icon.small",    "icon.big",     "cost",          "ammo.nb",
    "ammo.price",   "range",         "anim",         "ammopershot",   "bomb.explosiondelay",
    "reloadtime",   "damagerange",   "shotdepthmin", "shotdepthmax",  "shotspeed",
    "dmg_per_shot", "ammo.impactNb", "weight",       "auto.fire_rate"};

TEST_F(OwnDataTest, WeaponsHaveEveryStatisticForAllSixteenTypes) {
    ConfigFile weapons = read("ref/weapons.dat");
    cx_eng::AppContext context;
    // Setting 4 selects English, as in kLanguageSettings.
    context.readLanguage(4);
    // Types 1 to 16 inclusive; every one must carry each statistic in kWeaponKeys.
    for (int type = 1; type <= 16; ++type) {
        SCOPED_TRACE(type);
        auto key = [type](const char *name) { return fmt::format("weapon.{}.{}", type, name); };
        for (const char *name : kWeaponKeys) {
            EXPECT_TRUE(weapons.keyExists(key(name))) << key(name);
        }
        // A weapon may give one fixed shot angle or a min/max pair; it needs at least one of the
        // two forms.
        EXPECT_TRUE(
            weapons.keyExists(key("shotangle")) ||
            (weapons.keyExists(key("shotanglemin")) && weapons.keyExists(key("shotanglemax"))));
        // The weapon's name value is itself a language key, so it must resolve in English.
        EXPECT_NE(context.getMessage(weapons.valueAs<std::string>(key("name"))), "?");
        EXPECT_GE(weapons.valueAs<int>(key("weight")), 0);
    }
}

TEST_F(OwnDataTest, WeaponValuesFitHowEachTypeIsUsed) {
    ConfigFile weapons = read("ref/weapons.dat");
    // 0.0 is passed as the default. A statistic read as 0 fails every strict check below.
    auto value = [&](int type, const char *name) {
        return weapons.valueAs<double>(fmt::format("weapon.{}.{}", type, name), 0.0);
    };
    // Shooting weapons reach somewhere and hurt; hit-scan ones make impacts,
    // projectiles fly, automatic ones have a fire rate.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(type);
        EXPECT_GT(value(type, "range"), 0);
        EXPECT_GT(value(type, "dmg_per_shot"), 0);
        EXPECT_GE(value(type, "rank"), 1);
        // For a weapon that gives only a single shotangle, both bounds read 0 here, and 0 <= 0
        // passes.
        EXPECT_LE(value(type, "shotanglemin"), value(type, "shotanglemax"));
        EXPECT_LE(value(type, "shotdepthmin"), value(type, "shotdepthmax"));
    }
    for (int type : {1, 3, 4, 5, 6, 8}) {
        EXPECT_GE(value(type, "ammo.impactNb"), 1) << type;
    }
    for (int type : {2, 7}) {
        EXPECT_GT(value(type, "shotspeed"), 0) << type;
    }
    for (int type : {4, 5, 7, 13, 16}) {
        EXPECT_GT(value(type, "auto.fire_rate"), 0) << type;
    }
    // Types whose items carry ammunition (medikit and shields included).
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 16}) {
        EXPECT_GT(value(type, "ammo.nb"), 0) << type;
        EXPECT_GT(value(type, "ammopershot"), 0) << type;
    }
    // Type 11 must take longer to explode than its reload time.
    EXPECT_GT(value(11, "bomb.explosiondelay"), value(11, "reloadtime"));
    EXPECT_GT(value(11, "damagerange"), 0);
    EXPECT_GT(value(2, "damagerange"), 0);
    EXPECT_GT(value(14, "range"), 0); // the persuasion radius
}

TEST_F(OwnDataTest, CharactersHaveEveryStatistic) {
    ConfigFile characters = read("ref/characters.dat");
    // Six kinds times six statistics gives 36 keys, each present and above 0. A missing one stops
    // the test at once.
    for (const char *kind : {"agent", "enemy_agent", "guard", "police", "civilian", "criminal"}) {
        for (const char *stat : {"speed", "health", "sight_range", "base_accuracy",
                                 "time_before_check", "persuasion_cost"}) {
            std::string key = fmt::format("character.{}.{}", kind, stat);
            ASSERT_TRUE(characters.keyExists(key)) << key;
            EXPECT_GT(characters.valueAs<double>(key), 0) << key;
        }
    }
}

TEST_F(OwnDataTest, VehiclesHaveEveryStatistic) {
    ConfigFile vehicles = read("ref/vehicles.dat");
    // Eight vehicle kinds, each with six keys. Only health is range-checked, read as an int.
    for (const char *kind : {"regular_car", "small_armored", "large_armored", "police", "ambulance",
                             "firetruck", "train_head", "train_carriage"}) {
        for (const char *stat :
             {"name", "health", "speed", "acceleration", "dwell_time", "base_anim"}) {
            std::string key = fmt::format("vehicle.{}.{}", kind, stat);
            EXPECT_TRUE(vehicles.keyExists(key)) << key;
        }
        // valueAs<int> truncates nothing here because health is compared to 0 only.
        EXPECT_GT(vehicles.valueAs<int>(fmt::format("vehicle.{}.health", kind)), 0) << kind;
    }
}

TEST_F(OwnDataTest, EveryResearchChainCanBeBuiltToItsEnd) {
    ConfigFile research = read("ref/research.dat");
    cx_eng::AppContext context;
    context.readLanguage(4);
    // Every weapon research type that can be reached through a "next" link. The loop below must
    // visit each exactly once.
    const std::set<int> chainable = {2, 4, 5, 6, 7, 8, 11, 12, 13};

    std::set<int> seen;
    for (int start : {4, 6, 7, 12}) {
        // Follows "next" from each chain head until it reads 0. If 4 leads to 5 and 5 to 0, seen
        // becomes {4, 5}.
        for (int type = start; type != 0;) {
            SCOPED_TRACE(type);
            // insert fails on a type already visited, which means either a loop or two chains
            // merging into one.
            ASSERT_TRUE(seen.insert(type).second) << "research chain loops";
            auto key = [type](const char *name) {
                return fmt::format("res.weap.{}.{}", type, name);
            };
            ASSERT_TRUE(research.keyExists(key("name")));
            EXPECT_NE(context.getMessage(research.valueAs<std::string>(key("name"))), "?");
            EXPECT_GT(research.valueAs<int>(key("minFund"), 0), 0);
            int next = research.valueAs<int>(key("next"), 0);
            EXPECT_TRUE(next == 0 || chainable.count(next)) << next;
            // A next outside the set has already been reported above and ends the chain here,
            // instead of reading keys that do not exist.
            type = chainable.count(next) ? next : 0;
        }
    }
    // Equality proves the four heads together reach every chainable type, and nothing else.
    EXPECT_EQ(seen, chainable);

    // Parts 0 to 5 times versions 1 and 2 gives 12 mod research entries.
    for (int part = 0; part <= 5; ++part) {
        for (int version = 1; version <= 2; ++version) {
            auto key = [&](const char *name) {
                return fmt::format("res.mod.{}.{}.{}", part, version, name);
            };
            ASSERT_TRUE(research.keyExists(key("name"))) << key("name");
            EXPECT_NE(context.getMessage(research.valueAs<std::string>(key("name"))), "?");
            // A mod research without funding is refused, and the campaign reset with it.
            EXPECT_GT(research.valueAs<int>(key("minFund"), 0), 0) << key("minFund");
        }
    }
}

// Width and height from a PNG header, or 0 × 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path &file) {
    std::vector<uint8_t> bytes = cx_test::readFile(file);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the 8-byte signature plus the IHDR chunk's length, type, width and height. A
    // shorter or non-PNG file reads as 0 × 0, which fails the size checks in
    // PicturesAreThereInTheirSizes.
    if (bytes.size() < 24 ||
        !std::equal(std::begin(signature), std::end(signature), bytes.begin())) {
        return {0, 0};
    }
    // Big-endian, as PNG stores it. The bytes 00 00 00 60 give 96.
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    };
    // Width sits at offset 16 and height at offset 20, right after the IHDR chunk's length and
    // type fields.
    return {be32(16), be32(20)};
}

TEST_F(OwnDataTest, PicturesAreThereInTheirSizes) {
    // Cursor cells are 24 × 24; the used ones reach x 72..95 and y 24..47.
    auto [cursorWidth, cursorHeight] = pngSize(data() / "cursors" / "cursors.png");
    EXPECT_GE(cursorWidth, 96u);
    EXPECT_GE(cursorHeight, 48u);
    // Both dimensions must be whole multiples of the 24-pixel cell, e.g. 96 × 48 gives a 4 × 2
    // grid.
    EXPECT_EQ(cursorWidth % 24, 0u);
    EXPECT_EQ(cursorHeight % 24, 0u);

    auto [logoWidth, logoHeight] = pngSize(data() / "resources" / "logo.png");
    EXPECT_GT(logoWidth, 0u);
    // The logo must be square and not empty. A 0 × 0 read fails the first check.
    EXPECT_EQ(logoWidth, logoHeight);
}

} // namespace
