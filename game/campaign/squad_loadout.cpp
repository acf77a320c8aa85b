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

#include "engine/animation_manager.h"
#include "engine/logo_manager.h"
#include "game/campaign/agent_gear.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/mod.h"
#include "utils/config_file.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

using cx_knl::Weapon;

constexpr int kMaxLogo = 39;
constexpr int kMaxColour = 7;
constexpr int kMaxResearchLevel = 2;
constexpr int kDefaultSquadSize = 4;

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Only space, tab, line feed and return count as blanks here.
std::string_view trimmed(std::string_view text) {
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

int researchLevelOf(const std::string &value) {
    struct Word {
        std::string_view word;
        int level;
    };
    static constexpr Word kWords[] = {
        {"none", 0},    {"shotgun", 0}, {"starting", 0},  {"default", 0}, {"0", 0},
        {"1", 1},       {"mid", 1},     {"mid-level", 1}, {"uzi", 1},     {"max", 2},
        {"maximum", 2}, {"minigun", 2}, {"full", 2},      {"2", 2},
    };
    const std::string text(trimmed(lowered(value)));
    for (const Word &w : kWords) {
        if (w.word == text) {
            return w.level;
        }
    }
    return std::clamp(numberOf(text), 0, kMaxResearchLevel);
}

// Weapon::kWeaponTypeUnknown for a name no weapon has.
Weapon::WeaponType weaponTypeOf(std::string_view name) {
    struct Name {
        std::string_view name;
        Weapon::WeaponType type;
    };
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
    return type == Weapon::kWeaponTypeAirStrike || type == Weapon::kWeaponTypeCloneShield;
}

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

bool isActiveWord(const std::string &value) {
    const std::string text = lowered(value);
    return text == "1" || text == "true" || text == "yes";
}

} // namespace

bool GameController::loadSquadLoadoutFromFile(const std::string &path) {
    std::error_code ec;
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

    if (auto funds = valueOf(config, "funds", "money")) {
        session.setMoney(std::max(numberOf(*funds), 0));
    }
    if (auto name = valueOf(config, "company_name", "company")) {
        session.setCompanyName(*name);
    }
    if (auto colourText = valueOf(config, "color", "logo_colour")) {
        const int colour = std::clamp(numberOf(*colourText), 0, kMaxColour);
        session.setLogoColour(colour);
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
        weapons_.applyResearchLevel(researchLevelOf(*level));
    }

    int squadSize = kDefaultSquadSize;
    if (auto size = valueOf(config, "squad_size", "active_agents")) {
        squadSize = std::clamp(numberOf(*size), 1, static_cast<int>(cx_knl::Squad::kMaxSlot));
    }
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const auto activeText = valueOf(config, "agent." + std::to_string(slot) + ".active");
        const bool active =
            activeText ? isActiveWord(*activeText) : slot < static_cast<size_t>(squadSize);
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

    static constexpr std::array<std::pair<std::string_view, cx_knl::Mod::EModType>, 6> kParts = {{
        {"legs", cx_knl::Mod::kModTypeLegs},
        {"arms", cx_knl::Mod::kModTypeArms},
        {"chest", cx_knl::Mod::kModTypeChest},
        {"heart", cx_knl::Mod::kModTypeHeart},
        {"eyes", cx_knl::Mod::kModTypeEyes},
        {"brain", cx_knl::Mod::kModTypeBrain},
    }};
    const bool expansion = cx_utl::File::hasCaldrithData({});
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        cx_knl::Agent *agent = agents_.agent(k);
        if (agent == nullptr) {
            continue;
        }
        agent->clearSlots();
        agent->destroyAllWeapons();
        const std::string prefix = "agent." + std::to_string(k) + ".";

        for (const auto &[part, type] : kParts) {
            const std::string key = "mods." + std::string(part);
            if (auto text = valueOf(config, prefix + key, key)) {
                if (auto version = modVersionOf(*text)) {
                    agent->addMod(mods_.getMod(type, *version));
                }
            }
        }

        if (auto list = valueOf(config, prefix + "weapons", "weapons")) {
            std::string_view rest = *list;
            for (bool more = true; more;) {
                const size_t comma = rest.find(',');
                more = comma != std::string_view::npos;
                const Weapon::WeaponType type =
                    weaponTypeOf(lowered(trimmed(rest.substr(0, comma))));
                if (type != Weapon::kWeaponTypeUnknown && (expansion || !isExpansionWeapon(type))) {
                    giveNewWeapon(weapons_, *agent, type);
                }
                rest.remove_prefix(more ? comma + 1 : rest.size());
            }
        }
    }
    return true;
}
