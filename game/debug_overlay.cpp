/*
 * Builds and draws a hover box that describes one map object. statsLines picks a line builder from
 * the object's nature (ped, weapon, static, vehicle, or a generic fallback). layout sizes the box
 * from its longest line and places it beside the mouse pointer inside fixed screen limits. render
 * fills and outlines the box, then draws the lines with the first one in the title colour.
 * pedLabel and factionName name peds for both the ped and the vehicle builders.
 */
#include "game/debug_overlay.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "engine/font.h"
#include "engine/system.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

using cx_knl::MapObject;
using cx_knl::Mod;
using cx_knl::PedInstance;

namespace {

// Slots 3 and 4 share a colour in the game's own naming.
constexpr std::array<std::string_view, 8> kFactionNames = {"Player", "Blue",   "Orange", "Yellow",
                                                           "Yellow", "Purple", "Cyan",   "Pink"};

// Pairs a mod slot with the name shown for it; the two groups split six slots into a body line and
// a head line.
struct ModSlotName {
    Mod::EModType type;
    std::string_view name;
};
constexpr std::array<ModSlotName, 3> kBodyMods = {
    {{Mod::kModTypeLegs, "Legs"}, {Mod::kModTypeArms, "Arms"}, {Mod::kModTypeChest, "Chest"}}};
constexpr std::array<ModSlotName, 3> kHeadMods = {
    {{Mod::kModTypeBrain, "Brain"}, {Mod::kModTypeEyes, "Eyes"}, {Mod::kModTypeHeart, "Heart"}}};

// The screen edges the box keeps off.
constexpr int kRightLimit = 630;
constexpr int kBottomLimit = 390;
// The box is never placed left of x 135 or above y 10, even after flipping, and normally sits
// kMouseGap pixels right of and below the pointer.
constexpr int kMinX = 135;
constexpr int kMinY = 10;
constexpr int kMouseGap = 15;

// An agent-type ped not flagged as one of ours.
bool isEnemyAgent(const PedInstance &ped) {
    return ped.type() == PedInstance::kPedTypeAgent && ped.isOurAgent() == 0;
}

std::string healthLine(const cx_knl::ShootableMapObject &object) {
    return fmt::format("Health: {} / {}", object.health(), object.startHealth());
}

std::string speedLine(const cx_knl::ShootableMovableMapObject &object) {
    return fmt::format("Speed: {} (max: {})", object.speed(), object.baseSpeed());
}

// Joins a group's equipped mods with commas, in group order; versions are shown one-based, so
// version 0 reads V1. The result is empty when no slot in the group is filled.
std::string modEntries(const PedInstance &ped, const std::array<ModSlotName, 3> &group) {
    std::string entries;
    for (const ModSlotName &slot : group) {
        if (const Mod *mod = ped.slot(slot.type)) {
            if (!entries.empty()) {
                entries += ", ";
            }
            entries += fmt::format("{} V{}", slot.name, static_cast<int>(mod->version()) + 1);
        }
    }
    return entries;
}

void addPedLines(PedInstance &ped, const cx_knl::Squad *squad, std::vector<std::string> &lines) {
    const bool ours = ped.isOurAgent() != 0;
    std::string title = DebugOverlay::pedLabel(ped, squad);
    if (isEnemyAgent(ped)) {
        title += fmt::format(" [{}]", DebugOverlay::factionName(ped));
    }
    lines.push_back(std::move(title));
    lines.push_back(healthLine(ped));
    lines.push_back(speedLine(ped));
    // 0.5 is what gets shown if getAccuracy leaves the value unchanged; a value of 0.75 prints as
    // 75%.
    double accuracy = 0.5;
    ped.getAccuracy(accuracy);
    lines.push_back(fmt::format("Accuracy: {:g}%", 100.0 * accuracy));

    if (!ours) {
        const char *movement = (ped.levelState() & 0x10) != 0 ? "Wander" : "Sentry";
        // Enemy agents get a tactical line that adds hunter or sentry status to their movement;
        // other peds not ours show only their movement.
        if (isEnemyAgent(ped)) {
            lines.push_back(
                fmt::format("Tactical: {} ({})", ped.isHunter() ? "Hunter" : "Sentry", movement));
        } else {
            lines.push_back(fmt::format("Movement: {}", movement));
        }
    }

    // The first matching check wins, so a dead ped reads Dead even inside a vehicle, and panic
    // outranks hostility.
    const char *state = "Idle";
    if (ped.isDead()) {
        state = "Dead";
    } else if (ped.isPersuaded()) {
        state = "Persuaded";
    } else if (ped.isInPanic()) {
        state = "Panic";
    } else if (ped.behaviour().hasHostileEngaged()) {
        state = "Hostile";
    } else if (ped.inVehicle() != nullptr) {
        state = "In Vehicle";
    } else if (ped.isState(cx_knl::kPedActionStateShootRequest)) {
        state = "Firing";
    } else if (ped.isState(cx_knl::kPedActionStateWalk)) {
        state = "Walking";
    }
    lines.push_back(fmt::format("State: {}", state));

    // Other peds list their weapons, or Unarmed, while our agents list their mods.
    if (!ours) {
        std::string names;
        for (size_t i = 0; i < ped.numWeapons(); ++i) {
            const cx_knl::WeaponInstance *item = ped.weapon(i);
            if (item == nullptr || item->getWeapon() == nullptr) {
                continue;
            }
            if (!names.empty()) {
                names += ", ";
            }
            names += item->getWeapon()->getName();
        }
        lines.push_back("Weapons: " + (names.empty() ? std::string("Unarmed") : names));
    } else {
        const std::string body = modEntries(ped, kBodyMods);
        const std::string head = modEntries(ped, kHeadMods);
        if (!body.empty()) {
            lines.push_back("Mods: " + body);
        }
        if (!head.empty()) {
            // When both groups have mods, the head mods go on a second line, indented under Mods:.
            lines.push_back((body.empty() ? "Mods: " : "      ") + head);
        }
        if (body.empty() && head.empty()) {
            lines.emplace_back("Mods: None");
        }
    }

    const int intelligence = ped.intelligence().amount();
    const int perception = ped.perception().amount();
    const int adrenaline = ped.adrenaline().amount();
    // Attribute percentages are shown for every agent, and for other peds only when at least one
    // of them is non-zero.
    if (ped.type() == PedInstance::kPedTypeAgent || intelligence != 0 || perception != 0 ||
        adrenaline != 0) {
        lines.push_back(
            fmt::format("IPA: I:{}% P:{}% A:{}%", intelligence, perception, adrenaline));
    }
}

void addWeaponLines(const cx_knl::WeaponInstance &item, std::vector<std::string> &lines) {
    const cx_knl::Weapon *weapon = item.getWeapon();
    // A weapon item without a Weapon record is named by its nature instead.
    lines.emplace_back(weapon != nullptr ? weapon->getName() : item.natureName());
    // Health appears only for a positive starting health; ammo appears only for weapons flagged as
    // using it that also have a positive capacity.
    if (item.startHealth() > 0) {
        lines.push_back(healthLine(item));
    }
    if (weapon != nullptr && weapon->hasFlag(cx_knl::Weapon::kFlagUsesAmmo) &&
        weapon->ammoCapacity() > 0) {
        lines.push_back(fmt::format("Ammo: {} / {}", item.ammoRemaining(), weapon->ammoCapacity()));
    }
}

// Maps staticType values to display names: 6 and 7 both read Window, and unknown values read
// Object.
const char *staticName(int type) {
    switch (type) {
    case 1:
        return "Advertisement";
    case 2:
        return "Traffic Light";
    case 3:
        return "Door";
    case 4:
        return "Large Door";
    case 5:
        return "Tree";
    case 6:
    case 7:
        return "Window";
    case 8:
        return "Neon Sign";
    default:
        return "Object";
    }
}

void addStaticLines(const cx_knl::Static &object, std::vector<std::string> &lines) {
    lines.emplace_back(staticName(object.staticType()));
    if (object.startHealth() > 0) {
        lines.push_back(healthLine(object));
    }
    lines.push_back(fmt::format("State: {}", object.isDead() ? "Destroyed" : "Intact"));
}

const char *vehicleName(uint8_t type) {
    using cx_knl::Vehicle;
    switch (type) {
    // The damaged large armored car keeps the undamaged car's name.
    case Vehicle::kVehicleTypeLargeArmored:
    case Vehicle::kVehicleTypeLargeArmoredDamaged:
        return "Large Armored Car";
    case Vehicle::kVehicleTypeTrainHead:
        return "Train Locomotive";
    case Vehicle::kVehicleTypeTrainBody:
        return "Train Carriage";
    case Vehicle::kVehicleTypeFireFighter:
        return "Fire Truck";
    case Vehicle::kVehicleTypeSmallArmored:
        return "Small Armored Car";
    case Vehicle::kVehicleTypePolice:
        return "Police Car";
    case Vehicle::kVehicleTypeMedics:
        return "Ambulance";
    default:
        return "Car";
    }
}

void addVehicleLines(const cx_knl::Vehicle &vehicle, const cx_knl::Squad *squad,
                     std::vector<std::string> &lines) {
    lines.push_back(fmt::format("{} {}", vehicleName(vehicle.getType()), vehicle.id()));
    lines.push_back(healthLine(vehicle));
    lines.push_back(speedLine(vehicle));
    // Destroyed wins over Moving, which needs a non-zero speed; a vehicle that is neither reads
    // Stationary.
    const char *state = "Stationary";
    if (vehicle.isDead()) {
        state = "Destroyed";
    } else if (vehicle.speed() != 0) {
        state = "Moving";
    }
    lines.push_back(fmt::format("State: {}", state));
    const PedInstance *driver = vehicle.getDriver();
    // The driver is named with pedLabel, so one of our agents shows its squad slot.
    lines.push_back("Driver: " +
                    (driver != nullptr ? DebugOverlay::pedLabel(*driver, squad) : "None"));
}

} // namespace

std::string DebugOverlay::pedLabel(const PedInstance &ped, const cx_knl::Squad *squad) {
    // Our agents are named by squad slot, one-based, so the ped in slot 0 is Agent 1; without a
    // squad or a matching slot the label is Player Agent.
    if (ped.isOurAgent() != 0) {
        for (size_t slot = 0; squad != nullptr && slot < cx_knl::Squad::kMaxSlot; ++slot) {
            if (squad->member(slot) == &ped) {
                return fmt::format("Agent {}", slot + 1);
            }
        }
        return "Player Agent";
    }
    // Other peds show their type and map id, with Civilian for any type not listed.
    const char *kind = "Civilian";
    switch (ped.type()) {
    case PedInstance::kPedTypeAgent:
        kind = "Enemy Agent";
        break;
    case PedInstance::kPedTypePolice:
        kind = "Police";
        break;
    case PedInstance::kPedTypeGuard:
        kind = "Guard";
        break;
    case PedInstance::kPedTypeCriminal:
        kind = "Criminal";
        break;
    default:
        break;
    }
    return fmt::format("{} {}", kind, ped.id());
}

std::string DebugOverlay::factionName(const PedInstance &ped) {
    int faction = ped.faction();
    // A negative faction is worked out here: persuaded peds count as the player's, and others use
    // id / 8, so id 20 gives faction 2, Orange.
    if (faction < 0) {
        if (ped.isPersuaded()) {
            return std::string(kFactionNames[0]);
        }
        // Ids at most 63 give 0..7; higher ids fall outside the table.
        faction = ped.id() / 8;
    }
    // Factions past the eight names are printed by number, for example Faction 9.
    if (faction < static_cast<int>(kFactionNames.size())) {
        return std::string(kFactionNames[static_cast<size_t>(faction)]);
    }
    return fmt::format("Faction {}", faction);
}

std::vector<std::string> DebugOverlay::statsLines(MapObject &object, const cx_knl::Squad *squad) {
    std::vector<std::string> lines;
    // The static_casts rely on nature() matching the object's real type; other natures get a
    // generic name, plus health if the object is shootable.
    switch (object.nature()) {
    case MapObject::kNaturePed:
        addPedLines(static_cast<PedInstance &>(object), squad, lines);
        return lines;
    case MapObject::kNatureWeapon:
        addWeaponLines(static_cast<const cx_knl::WeaponInstance &>(object), lines);
        return lines;
    case MapObject::kNatureStatic:
        addStaticLines(static_cast<const cx_knl::Static &>(object), lines);
        return lines;
    case MapObject::kNatureVehicle:
        addVehicleLines(static_cast<const cx_knl::Vehicle &>(object), squad, lines);
        return lines;
    default:
        break;
    }
    lines.emplace_back(object.natureName());
    const auto *shootable = dynamic_cast<const cx_knl::ShootableMapObject *>(&object);
    if (shootable != nullptr && shootable->startHealth() > 0) {
        lines.push_back(healthLine(*shootable));
    }
    return lines;
}

DebugOverlay::Box DebugOverlay::layout(cx_eng::Point2D mouse, std::vector<std::string> lines) {
    const int n = static_cast<int>(lines.size());
    int w = 0;
    for (const std::string &line : lines) {
        // Width is estimated at 8.5 pixels per character: a 20-character longest line gives 20 *
        // 8.5 = 170, so the box is 190 wide.
        w = std::max(w, static_cast<int>(static_cast<double>(line.size()) * 8.5));
    }
    Box box;
    box.width = w + 20;
    box.height = kLineHeight * n + 10;
    box.x = mouse.x + kMouseGap;
    // A box that would pass x 630 flips to the pointer's left: with the pointer at x 600 and w
    // 170, x would be 615 and 615 + 190 > 630, so x becomes 600 - 170 - 30 = 400.
    if (box.x + box.width > kRightLimit) {
        box.x = mouse.x - w - 30;
    }
    box.y = mouse.y + kMouseGap;
    // Likewise, a box reaching past y 390 moves up, with its top set to 380 minus kLineHeight
    // times the line count.
    if (box.y + box.height > kBottomLimit) {
        box.y = 380 - kLineHeight * n;
    }
    // The clamps run last, so they win over both flips.
    box.x = std::max(box.x, kMinX);
    box.y = std::max(box.y, kMinY);
    for (int k = 0; k < n; ++k) {
        Line line;
        line.text = std::move(lines[static_cast<size_t>(k)]);
        // The first line is the title, drawn in kTitleColour 5 pixels below the top; the others
        // start 18 pixels down and follow at kLineHeight spacing.
        if (k == 0) {
            line.at = {box.x + 8, box.y + 5};
            line.colour = kTitleColour;
        } else {
            line.at = {box.x + 8, box.y + 18 + kLineHeight * (k - 1)};
            line.colour = kTextColour;
        }
        box.lines.push_back(std::move(line));
    }
    return box;
}

void DebugOverlay::render(MapObject *object, const cx_knl::Squad *squad, cx_eng::Point2D mouse,
                          cx_eng::GameFont *font, const MenuColour &menuColour) {
    cx_eng::System *system = cx_eng::System::singleton();
    if (object == nullptr || system == nullptr) {
        return;
    }
    // The lines and layout are rebuilt on every call from the object's current state.
    const Box box = layout(mouse, statsLines(*object, squad));
    system->drawFillRect({box.x, box.y}, box.width, box.height, menuColour(kBoxColour));
    system->drawRect({box.x, box.y}, box.width, box.height, menuColour(kOutlineColour));
    // Without a font the box is still drawn, only with no text.
    if (font == nullptr) {
        return;
    }
    for (const Line &line : box.lines) {
        font->drawText(line.at.x, line.at.y, line.text, menuColour(line.colour));
    }
}
