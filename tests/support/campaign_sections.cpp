#include "support/campaign_sections.h"

namespace cx_test {

// --- Shared ------------------------------------------------------------------

SectionFile::SectionFile(SaveLayout layout) : layout_(layout) {
    file_.open_to_overwrite((dir_ / "section.bin").string().c_str());
    file_.set_big_endian(layout.bigEndian);
}

SectionFile::SectionFile(const std::vector<uint8_t> &bytes, SaveLayout layout) : layout_(layout) {
    const std::filesystem::path path = dir_.write("section.bin", bytes);
    file_.open_to_read(path.string().c_str());
    file_.set_big_endian(layout.bigEndian);
}

std::vector<uint8_t> SectionFile::bytes() {
    if (file_.is_open()) {
        file_.close();
    }
    return readFile(dir_ / "section.bin");
}

// --- Agents and roster ------------------------------------------------------

void writeAgentRecord(SectionWriter &out, const AgentRecord &agent) {
    const cx_utl::FormatVersion &v = out.layout().version;
    const size_t nameSize = v.major == 1 && v.minor == 0 ? 15 : 13;
    out.s32(agent.id).str(agent.name, nameSize);
    out.u8(agent.female ? 1 : 0).u8(agent.active ? 1 : 0).u32(agent.reserved);
    out.u32(agent.modCount.value_or(static_cast<uint32_t>(agent.mods.size())));
    for (const auto &[type, version] : agent.mods) {
        out.u32(type).u32(version);
    }
    out.u32(agent.weaponCount.value_or(static_cast<uint32_t>(agent.weapons.size())));
    for (const auto &[type, ammo] : agent.weapons) {
        out.u32(type).s32(ammo);
    }
}

void writeRosterSection(SectionWriter &out, const RosterRecord &roster) {
    out.u32(roster.nextName);
    for (const std::optional<AgentRecord> &slot : roster.slots) {
        out.u8(slot ? 1 : 0);
        if (slot) {
            writeAgentRecord(out, *slot);
        }
    }
    for (uint32_t id : roster.squadIds) {
        out.u32(id);
    }
}

std::vector<uint8_t> agentRecordBytes(const AgentRecord &agent, SaveLayout layout) {
    SectionWriter out(layout);
    writeAgentRecord(out, agent);
    return out.take();
}

std::vector<uint8_t> rosterSectionBytes(const RosterRecord &roster, SaveLayout layout) {
    SectionWriter out(layout);
    writeRosterSection(out, roster);
    return out.take();
}

// --- Mod and weapon catalogues ----------------------------------------------

void writeModSection(SectionWriter &out, const ModSectionRecord &section) {
    out.u32(section.count.value_or(static_cast<uint32_t>(section.mods.size())));
    for (const auto &[type, version] : section.mods) {
        out.u32(type).u32(version);
    }
}

void writeWeaponSection(SectionWriter &out, const WeaponSectionRecord &section) {
    out.u32(section.count.value_or(static_cast<uint32_t>(section.types.size())));
    for (uint32_t type : section.types) {
        out.u32(type);
    }
}

std::vector<uint8_t> modSectionBytes(const ModSectionRecord &section, SaveLayout layout) {
    SectionWriter out(layout);
    writeModSection(out, section);
    return out.take();
}

std::vector<uint8_t> weaponSectionBytes(const WeaponSectionRecord &section, SaveLayout layout) {
    SectionWriter out(layout);
    writeWeaponSection(out, section);
    return out.take();
}

} // namespace cx_test
