// The squad loadout file: company, squad and gear set up in one go from a
// key = value table.

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/animation_manager.h"
#include "engine/logo_manager.h"
#include "game/campaign/agent_gear.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mod.h"
#include "kernel/world/squad.h"
#include "utils/config_file.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

using cx_knl::Weapon;

// Upper bounds that the loadout clamps its values to. For example, a logo of 50 becomes 39 and a
// colour of -3 becomes 0.
constexpr int kMaxLogo = 39;
constexpr int kMaxColour = 7;
// Research levels run from 0 to 2, the same range as the level words in researchWordLevel.
constexpr int kMaxResearchLevel = 2;
// Used when the file has neither squad_size nor active_agents: slots 0 to 3 are active unless an
// agent.N.active key says otherwise.
constexpr int kDefaultSquadSize = 4;

// Lowers each byte separately through the unsigned char cast, which keeps std::tolower defined for
// bytes above 0x7F. Values are lowered before matching, but keys are compared exactly as written.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Only space, tab, line feed and return count as blanks here.
std::string_view trimmed(std::string_view text) {
    // Other whitespace, such as a vertical tab, stays in the text and then fails to match any word
    // or name.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of the first key present, or none.
std::optional<std::string> valueOf(const ConfigFile &config, const std::string &key,
                                   const std::string &otherKey = std::string()) {
    // When both keys are present, the first one wins: funds = 5 with money = 9 gives 5. An empty
    // otherKey turns off the fallback.
    if (config.keyExists(key)) {
        return config.valueAs<std::string>(key);
    }
    if (!otherKey.empty() && config.keyExists(otherKey)) {
        return config.valueAs<std::string>(otherKey);
    }
    return std::nullopt;
}

// Unreadable numbers read as 0.
int numberOf(const std::string &text) {
    return ConfigFile::string_as_T<int>(text);
}

// The level of a research level word, or none.
std::optional<int> researchWordLevel(const std::string &value) {
    struct Word {
        std::string_view word;
        int level;
    };
    // The value is lowered and trimmed before it is compared, so " Max " matches and reads as 2.
    // These words are checked before any number.
    static constexpr Word kWords[] = {
        {"none", 0},    {"shotgun", 0}, {"starting", 0},  {"default", 0}, {"0", 0},
        {"1", 1},       {"mid", 1},     {"mid-level", 1}, {"uzi", 1},     {"max", 2},
        {"maximum", 2}, {"minigun", 2}, {"full", 2},      {"2", 2},
    };
    // Lowers first and trims second, the order that researchLevelOf also uses.
    const std::string text(trimmed(lowered(value)));
    for (const Word &w : kWords) {
        if (w.word == text) {
            return w.level;
        }
    }
    return std::nullopt;
}

// A word wins; otherwise the number is clamped to 0..2. For example, "7" gives 2, "-1" gives 0 and
// "abc" reads as 0.
int researchLevelOf(const std::string &value) {
    return researchWordLevel(value).value_or(
        std::clamp(numberOf(std::string(trimmed(lowered(value)))), 0, kMaxResearchLevel));
}

// Weapon::kWeaponTypeUnknown for a name no weapon has.
Weapon::WeaponType weaponTypeOf(std::string_view name) {
    struct Name {
        std::string_view name;
        Weapon::WeaponType type;
    };
    // Several spellings map to the same type. Matching is exact, so callers lower and trim the
    // name before the lookup.
    static constexpr Name kNames[] = {
        {"pistol", Weapon::kWeaponTypePistol},
        {"gauss", Weapon::kWeaponTypeGaussGun},
        {"gaussgun", Weapon::kWeaponTypeGaussGun},
        {"shotgun", Weapon::kWeaponTypeShotgun},
        {"uzi", Weapon::kWeaponTypeUzi},
        {"minigun", Weapon::kWeaponTypeMinigun},
        {"laser", Weapon::kWeaponTypeLaser},
        {"flamer", Weapon::kWeaponTypeFlamer},
        {"plasma", Weapon::kWeaponTypeFlamer},
        {"rifle", Weapon::kWeaponTypeLongRange},
        {"longrange", Weapon::kWeaponTypeLongRange},
        {"scanner", Weapon::kWeaponTypeScanner},
        {"medikit", Weapon::kWeaponTypeMediKit},
        {"timebomb", Weapon::kWeaponTypeTimeBomb},
        {"mine", Weapon::kWeaponTypeTimeBomb},
        {"grenade", Weapon::kWeaponTypeTimeBomb},
        {"accesscard", Weapon::kWeaponTypeAccessCard},
        {"energyshield", Weapon::kWeaponTypeEnergyShield},
        {"shield", Weapon::kWeaponTypeEnergyShield},
        {"persuadatron", Weapon::kWeaponTypePersuadatron},
        {"persuadotron", Weapon::kWeaponTypePersuadatron},
        {"persuadertron", Weapon::kWeaponTypePersuadatron},
        {"airstrike", Weapon::kWeaponTypeAirStrike},
        {"air_strike", Weapon::kWeaponTypeAirStrike},
        {"cloneshield", Weapon::kWeaponTypeCloneShield},
        {"clone_shield", Weapon::kWeaponTypeCloneShield},
    };
    for (const Name &n : kNames) {
        if (n.name == name) {
            return n.type;
        }
    }
    return Weapon::kWeaponTypeUnknown;
}

// The expansion's weapons need its data.
bool isExpansionWeapon(Weapon::WeaponType type) {
    // The loader and the warnings both drop these two types when hasCaldrithData reports no data
    // set.
    return type == Weapon::kWeaponTypeAirStrike || type == Weapon::kWeaponTypeCloneShield;
}

// Unlike the research level, the text is not trimmed here, so " v2" has no version. That leaves
// the mod slot empty.
std::optional<cx_knl::Mod::EModVersion> modVersionOf(const std::string &value) {
    const std::string text = lowered(value);
    if (text == "1" || text == "v1") {
        return cx_knl::Mod::kModVersion1;
    }
    if (text == "2" || text == "v2") {
        return cx_knl::Mod::kModVersion2;
    }
    if (text == "3" || text == "v3") {
        return cx_knl::Mod::kModVersion3;
    }
    return std::nullopt;
}

// Any other text reads as inactive, including untrimmed text such as " yes".
bool isActiveWord(const std::string &value) {
    const std::string text = lowered(value);
    return text == "1" || text == "true" || text == "yes";
}

// --- Telling the player what the file holds that it does not understand ---

// The body parts of the mod keys, in the order they are processed.
constexpr std::array<std::pair<std::string_view, cx_knl::Mod::EModType>, 6> kBodyParts = {{
    {"legs", cx_knl::Mod::kModTypeLegs},
    {"arms", cx_knl::Mod::kModTypeArms},
    {"chest", cx_knl::Mod::kModTypeChest},
    {"heart", cx_knl::Mod::kModTypeHeart},
    {"eyes", cx_knl::Mod::kModTypeEyes},
    {"brain", cx_knl::Mod::kModTypeBrain},
}};

// Groups the keys by how their value is checked. kText values are never checked, and a kUnknown
// key gets a single warning of its own.
enum class KeyKind { kUnknown, kNumber, kText, kResearchLevel, kActive, kMod, kWeapons };

// The decimal index at the start of `rest`, written without leading zeros,
// below `limit`; the rest after it.
std::optional<size_t> indexAtStart(std::string_view &rest, size_t limit) {
    // Accepts one or two digits with no leading zero, which matches the keys the loader builds
    // with std::to_string: "agent.07.active" is never looked up, so it is refused here. For
    // example, "3.weapons" gives 3 and leaves ".weapons" in rest.
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
        ++digits;
    }
    // Two digits at most also keeps std::stoul far from overflow.
    if (digits == 0 || digits > 2 || (digits > 1 && rest[0] == '0')) {
        return std::nullopt;
    }
    const size_t index = std::stoul(std::string(rest.substr(0, digits)));
    rest.remove_prefix(digits);
    // When the index is too large, the digits have already been consumed, but the caller gives up
    // on the key anyway.
    return index < limit ? std::optional<size_t>(index) : std::nullopt;
}

bool isModKey(std::string_view key) {
    // Taking substr of a key shorter than five characters is valid and simply fails the
    // comparison.
    if (key.substr(0, 5) != "mods.") {
        return false;
    }
    key.remove_prefix(5);
    // Only the bare part names count. "mods.legs.extra" is an unknown key.
    return std::any_of(kBodyParts.begin(), kBodyParts.end(),
                       [key](const auto &part) { return part.first == key; });
}

// Plain keys are matched first, then the global mod keys such as "mods.eyes", and then the
// "agent.N." forms.
KeyKind kindOfKey(std::string_view key) {
    static constexpr std::pair<std::string_view, KeyKind> kPlainKeys[] = {
        {"funds", KeyKind::kNumber},
        {"money", KeyKind::kNumber},
        {"company_name", KeyKind::kText},
        {"company", KeyKind::kText},
        {"color", KeyKind::kNumber},
        {"logo_colour", KeyKind::kNumber},
        {"logo", KeyKind::kNumber},
        {"logo_id", KeyKind::kNumber},
        {"research_level", KeyKind::kResearchLevel},
        {"squad_size", KeyKind::kNumber},
        {"active_agents", KeyKind::kNumber},
        {"weapons", KeyKind::kWeapons},
    };
    for (const auto &[name, kind] : kPlainKeys) {
        if (name == key) {
            return kind;
        }
    }
    if (isModKey(key)) {
        return KeyKind::kMod;
    }
    if (key.substr(0, 6) != "agent.") {
        return KeyKind::kUnknown;
    }
    std::string_view rest = key.substr(6);
    // The index limit depends on the suffix. For "agent.2.active", rest is "2.active" and the text
    // after the dot is "active", so the limit is the squad's slot count; every other agent key is
    // limited by the agent count. When there is no dot, npos + 1 wraps to 0 and the whole of rest
    // is compared.
    const bool slotKey = rest.size() > 1 && rest.substr(rest.find('.') + 1) == "active";
    const auto index = indexAtStart(rest, slotKey ? size_t{cx_knl::Squad::kMaxSlot}
                                                  : size_t{cx_knl::AgentManager::MAX_AGENT});
    // The index must be followed directly by a dot, so "agent.3weapons" is unknown.
    if (!index || rest.empty() || rest[0] != '.') {
        return KeyKind::kUnknown;
    }
    rest.remove_prefix(1);
    if (rest == "active") {
        return KeyKind::kActive;
    }
    if (rest == "weapons") {
        return KeyKind::kWeapons;
    }
    // Per-agent mod keys take the form "agent.3.mods.eyes".
    return isModKey(rest) ? KeyKind::kMod : KeyKind::kUnknown;
}

// Allows one sign and surrounding blanks. "12abc" is not a whole number, so it draws a warning.
bool isWholeNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        text.remove_prefix(1);
    }
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A file's text as a line of the log can show it: other bytes as \xNN, and
// cut short when long.
std::string shown(std::string_view text) {
    // Counts input bytes. Each escaped byte takes four characters of output.
    constexpr size_t kMostShown = 60;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kMostShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Printable ASCII from 0x20 to 0x7E is kept as it is. Control bytes and each byte of a
        // multibyte character appear as escapes.
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                     : fmt::format("\\x{:02X}", c);
    }
    return text.size() > kMostShown ? out + "..." : out;
}

// What is wrong with the value of a known key, or nothing.
std::vector<std::string> valueProblems(KeyKind kind, const std::string &key,
                                       const std::string &value, bool expansion) {
    const std::string said = fmt::format("{} = \"{}\"", shown(key), shown(value));
    switch (kind) {
    case KeyKind::kNumber:
        if (!isWholeNumber(value)) {
            // The warning states the value the loader will actually use, computed by the same
            // conversion.
            return {fmt::format("{} is not a whole number: read as {}", said, numberOf(value))};
        }
        break;
    case KeyKind::kResearchLevel:
        // Any whole number is accepted, even an out-of-range one such as 9, which is later clamped
        // to 2 without a warning.
        if (!researchWordLevel(value) && !isWholeNumber(value)) {
            return {
                fmt::format("{} is no research level: read as {}", said, researchLevelOf(value))};
        }
        break;
    case KeyKind::kActive: {
        const std::string text = lowered(value);
        // Like isActiveWord, this check does not trim, so " no" draws a warning even though it
        // reads as no.
        if (!isActiveWord(value) && text != "0" && text != "false" && text != "no") {
            return {fmt::format("{} is neither yes nor no: read as no", said)};
        }
        break;
    }
    case KeyKind::kMod: {
        const std::string text = lowered(value);
        // An empty value, "0" or "none" is taken as a deliberately empty slot and draws no
        // warning.
        if (!modVersionOf(value) && !text.empty() && text != "0" && text != "none") {
            return {fmt::format("{} is no mod version (1, 2, 3, v1, v2, v3): the slot stays empty",
                                said)};
        }
        break;
    }
    case KeyKind::kWeapons: {
        std::vector<std::string> problems;
        std::string_view rest = value;
        // Splits the list exactly the way the loader does, so each warning matches a weapon that
        // is left out. Empty pieces, as in "pistol,,uzi", pass silently.
        for (bool more = true; more;) {
            const size_t comma = rest.find(',');
            more = comma != std::string_view::npos;
            const std::string name = lowered(trimmed(rest.substr(0, comma)));
            const Weapon::WeaponType type = weaponTypeOf(name);
            if (!name.empty() && type == Weapon::kWeaponTypeUnknown) {
                problems.push_back(
                    fmt::format("{}: \"{}\" is no weapon: left out", shown(key), shown(name)));
            } else if (isExpansionWeapon(type) && !expansion) {
                problems.push_back(fmt::format("{}: \"{}\" needs the Caldrith data set: left out",
                                               shown(key), name));
            }
            // After the last piece, removing the whole remaining size empties rest and ends the
            // loop.
            rest.remove_prefix(more ? comma + 1 : rest.size());
        }
        return problems;
    }
    case KeyKind::kText:
    case KeyKind::kUnknown:
        break;
    }
    return {};
}

// One warning line, in the log and on standard error, for each line, key and
// value of the file that the loadout cannot use, in the order of the file.
void warnAboutLoadout(const ConfigFile &config, const std::string &path, bool expansion) {
    // Lines that are not key = value lines are collected first. Problems with keys follow, in the
    // order of config.contents().
    std::vector<ConfigFile::NumberedLine> problems;
    for (const ConfigFile::NumberedLine &line : config.unreadLines()) {
        problems.push_back({line.number, fmt::format("\"{}\" is no key = value line: left out",
                                                     shown(line.text))});
    }
    for (const auto &[key, value] : config.contents()) {
        // The line number of the key is what orders its warnings among the others.
        const size_t number = config.lineNumberOf(key);
        const KeyKind kind = kindOfKey(key);
        if (kind == KeyKind::kUnknown) {
            problems.push_back({number, fmt::format("unknown key \"{}\": left out", shown(key))});
        }
        for (std::string &problem : valueProblems(kind, key, value, expansion)) {
            problems.push_back({number, std::move(problem)});
        }
    }
    // A stable sort keeps the collected order for entries on the same line, so a line's own
    // warnings stay in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto &a, const auto &b) { return a.number < b.number; });
    for (const ConfigFile::NumberedLine &problem : problems) {
        Log::warning(
            Log::k_FLG_IO, "GameController", "loadSquadLoadoutFromFile",
            fmt::format("Loadout file {}, line {}: {}", path, problem.number, problem.text));
    }
}

} // namespace

// Returns false only when the path is empty, missing or unreadable. Any file that opens is
// applied, and true is returned whatever the warnings say.
bool GameController::loadSquadLoadoutFromFile(const std::string &path) {
    std::error_code ec;
    // The error_code overload does not throw. A failed check counts as a missing file.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        return false;
    }
    // A folder or a file that cannot be read is a bad option value, not a
    // reason to stop the program.
    std::optional<ConfigFile> file;
    try {
        file.emplace(path, "=", "#", "");
    } catch (const ConfigFile::file_not_found &) {
        Log::error(Log::k_FLG_IO, "GameController", "loadSquadLoadoutFromFile",
                   "Cannot read the loadout file " + path);
        return false;
    } catch (const std::exception &e) {
        Log::error(Log::k_FLG_IO, "GameController", "loadSquadLoadoutFromFile",
                   "Cannot read the loadout file " + path + ": " + e.what());
        return false;
    }
    const ConfigFile &config = *file;
    GameSession &session = gameSession();
    // Decides both which weapons get warnings and which weapons are given out.
    const bool expansion = cx_utl::File::hasCaldrithData({});
    // The file is applied as far as it reads; a typo must still be findable.
    warnAboutLoadout(config, path, expansion);

    if (auto funds = valueOf(config, "funds", "money")) {
        // Negative funds are floored to 0; text that cannot be read gives 0 as well.
        session.setMoney(std::max(numberOf(*funds), 0));
    }
    if (auto name = valueOf(config, "company_name", "company")) {
        session.setCompanyName(*name);
    }
    if (auto colourText = valueOf(config, "color", "logo_colour")) {
        // The clamped index goes both to setLogoColour, which exchanges colours with the rival
        // that held it, and to the g_Colours lookup below.
        const int colour = std::clamp(numberOf(*colourText), 0, kMaxColour);
        session.setLogoColour(colour);
        // The animation manager may not exist yet. In that case only the session keeps the colour.
        if (auto *animations = cx_eng::AnimationManager::singletonIfAny()) {
            // The logo manager's colour table, also before the logos are loaded.
            animations->setPlayerFactionColor(
                static_cast<unsigned char>(cx_eng::g_Colours[colour]));
        }
    }
    if (auto logo = valueOf(config, "logo", "logo_id")) {
        session.setLogo(std::clamp(numberOf(*logo), 0, kMaxLogo));
    }
    if (auto level = valueOf(config, "research_level")) {
        // The level words and numbers from the file are passed on to the weapon manager as 0, 1 or
        // 2.
        weapons_.applyResearchLevel(researchLevelOf(*level));
    }

    int squadSize = kDefaultSquadSize;
    if (auto size = valueOf(config, "squad_size", "active_agents")) {
        // The size is clamped to at least one slot. For example, 0 gives 1, and a value above the
        // slot count gives the slot count.
        squadSize = std::clamp(numberOf(*size), 1, static_cast<int>(cx_knl::Squad::kMaxSlot));
    }
    // A slot's own agent.N.active key overrides squad_size. Without one, slot N is active when N
    // is below the squad size.
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const auto activeText = valueOf(config, "agent." + std::to_string(slot) + ".active");
        const bool active =
            activeText ? isActiveWord(*activeText) : slot < static_cast<size_t>(squadSize);
        // If a slot is already seated, it only changes activity. If it is empty and active, it
        // takes the agent with the same index.
        cx_knl::Agent *seated = agents_.squadMember(slot);
        if (!active) {
            if (seated != nullptr) {
                seated->setActive(false);
            }
            agents_.setSquadMember(slot, nullptr);
        } else if (seated != nullptr) {
            seated->setActive(true);
        } else if (cx_knl::Agent *agent = agents_.agent(slot);
                   agent != nullptr &&
                   agents_.getSquadSlotForAgent(agent) == cx_knl::Squad::kMaxSlot) {
            // An agent already seated elsewhere keeps its one place.
            agents_.setSquadMember(slot, agent);
            agent->setActive(true);
        }
    }
    // If every slot ended up inactive, agent 0 is activated so that the squad is never empty. It
    // is seated in slot 0 unless it already has a seat.
    bool anyActive = false;
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        anyActive = anyActive || agents_.isSquadSlotActive(slot);
    }
    if (cx_knl::Agent *first = agents_.agent(0); !anyActive && first != nullptr) {
        if (agents_.getSquadSlotForAgent(first) == cx_knl::Squad::kMaxSlot) {
            agents_.setSquadMember(0, first);
        }
        first->setActive(true);
    }

    // The gear of every agent is wiped before it is rebuilt, including agents outside the squad. A
    // loadout replaces gear; it never adds to it.
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        cx_knl::Agent *agent = agents_.agent(k);
        if (agent == nullptr) {
            continue;
        }
        agent->clearSlots();
        agent->destroyAllWeapons();
        const std::string prefix = "agent." + std::to_string(k) + ".";

        for (const auto &[part, type] : kBodyParts) {
            const std::string key = "mods." + std::string(part);
            // The per-agent key comes first, then the global "mods.part" default. A version that
            // cannot be read leaves the part without a mod.
            if (auto text = valueOf(config, prefix + key, key)) {
                if (auto version = modVersionOf(*text)) {
                    agent->addMod(mods_.getMod(type, *version));
                }
            }
        }

        // A per-agent weapon list replaces the global list; the two are not merged.
        if (auto list = valueOf(config, prefix + "weapons", "weapons")) {
            std::string_view rest = *list;
            for (bool more = true; more;) {
                const size_t comma = rest.find(',');
                more = comma != std::string_view::npos;
                const Weapon::WeaponType type =
                    weaponTypeOf(lowered(trimmed(rest.substr(0, comma))));
                // Applies the same filter that the warnings describe: unknown names are skipped,
                // and so are expansion weapons when the data set is missing.
                if (type != Weapon::kWeaponTypeUnknown && (expansion || !isExpansionWeapon(type))) {
                    giveNewWeapon(weapons_, *agent, type);
                }
                rest.remove_prefix(more ? comma + 1 : rest.size());
            }
        }
    }
    // Problems have already been reported as warnings, so reaching this point is success.
    return true;
}
