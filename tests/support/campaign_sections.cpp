/*
 * Turns test records into saved-game section bytes through SectionWriter, which takes its byte
 * order and version from a SaveLayout. Each section has a write function that appends to a
 * caller's writer, plus a wrapper that returns a fresh buffer. An optional count, when set, is
 * written in place of the list size, but the list is still written in full, so a record can state
 * a count that disagrees with what follows. SectionFile puts bytes on disk behind a PortableFile,
 * and the research table helpers build key-value text lines.
 */
#include "support/campaign_sections.h"

namespace cx_test {

// --- Shared ------------------------------------------------------------------

SectionFile::SectionFile(SaveLayout layout) : layout_(layout) {
    // dir_ is declared before file_, so the temporary folder exists before the file is created in
    // it.
    file_.open_to_overwrite((dir_ / "section.bin").string().c_str());
    file_.set_big_endian(layout.bigEndian);
}

SectionFile::SectionFile(const std::vector<uint8_t> &bytes, SaveLayout layout) : layout_(layout) {
    // For reading, the bytes go to disk first and are then opened.
    const std::filesystem::path path = dir_.write("section.bin", bytes);
    file_.open_to_read(path.string().c_str());
    file_.set_big_endian(layout.bigEndian);
}

std::vector<uint8_t> SectionFile::bytes() {
    if (file_.is_open()) {
        // Closed first so that the bytes read back include what was written through the file.
        file_.close();
    }
    return readFile(dir_ / "section.bin");
}

// --- Agents and roster ------------------------------------------------------

void writeAgentRecord(SectionWriter &out, const AgentRecord &agent) {
    const cx_utl::FormatVersion &v = out.layout().version;
    // 15 bytes only for exactly version 1.0; every other version, including 1.3, uses 13.
    const size_t nameSize = v.major == 1 && v.minor == 0 ? 15 : 13;
    out.s32(agent.id).str(agent.name, nameSize);
    out.u8(agent.female ? 1 : 0).u8(agent.active ? 1 : 0).u32(agent.reserved);
    // A stated modCount of 5 with two mods writes 5 followed by only two pairs.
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
        // Each of the 18 slots gets a presence byte, 1 followed by the record or 0 alone; exactly
        // four squad ids follow.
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

// --- Research -----------------------------------------------------------------

void writeResearchRecord(SectionWriter &out, const ResearchRecord &record, bool mod) {
    out.u32(record.type);
    // The version is written for mod projects only, so a weapon record is 4 bytes shorter.
    if (mod) {
        out.u32(record.version);
    }
    // The project name is 15 bytes in every layout, unlike the agent name.
    out.u32(record.id).str(record.name, 15).s32(record.funding).u32(record.status);
    out.s16(record.level);
    out.u32(record.pointCount.value_or(static_cast<uint32_t>(record.points.size())));
    for (const ResearchPointRecord &point : record.points) {
        // Each point takes 8 bytes: a float's bits as a 32-bit number in the layout's order, then
        // two 16-bit values.
        out.f32(point.percent).s16(point.hours).s16(point.level);
    }
}

void writeResearchSection(SectionWriter &out, const ResearchSectionRecord &section) {
    out.u32(section.modCount.value_or(static_cast<uint32_t>(section.mods.size())));
    for (const ResearchRecord &record : section.mods) {
        writeResearchRecord(out, record, true);
    }
    out.u32(section.weaponCount.value_or(static_cast<uint32_t>(section.weapons.size())));
    for (const ResearchRecord &record : section.weapons) {
        writeResearchRecord(out, record, false);
    }
    // The running project's id comes last, after both lists.
    out.u32(section.running);
}

std::vector<uint8_t> researchSectionBytes(const ResearchSectionRecord &section, SaveLayout layout) {
    SectionWriter out(layout);
    writeResearchSection(out, section);
    return out.take();
}

namespace {

std::string researchEntry(const std::string &prefix, const ResearchTableEntry &entry) {
    std::string text;
    // Keys go out in the fixed order name, minFund, next; an entry with all three empty yields an
    // empty string.
    for (const auto &[key, value] :
         {std::pair{"name", &entry.name}, {"minFund", &entry.minFund}, {"next", &entry.next}}) {
        if (!value->empty()) {
            // For example, prefix "res.weap.4." with name "RES_W4" gives the line "res.weap.4.name
            // = RES_W4".
            text += prefix + key + " = " + *value + "\n";
        }
    }
    return text;
}

} // namespace

std::string researchWeaponEntry(int type, const ResearchTableEntry &entry) {
    return researchEntry("res.weap." + std::to_string(type) + ".", entry);
}

std::string researchModEntry(int type, int version, const ResearchTableEntry &entry) {
    return researchEntry("res.mod." + std::to_string(type) + "." + std::to_string(version) + ".",
                         entry);
}

std::string researchTableText() {
    std::string text = "# research projects\n";
    int index = 0;
    for (int type : {2, 4, 5, 6, 7, 8, 11, 12, 13}) {
        // Only types 4, 5 and 12 link onward (to 5, 8 and 13); the others get no next line.
        const std::string next = type == 4 ? "5" : type == 5 ? "8" : type == 12 ? "13" : "";
        text += researchWeaponEntry(
            type, {"RES_W" + std::to_string(type), std::to_string(24 * ++index), next});
    }
    // The reset restarts funding for mods: part 0 version 1 gets 24, and part 5 version 2, the
    // twelfth, gets 288.
    index = 0;
    for (int part = 0; part < 6; ++part) {
        for (int version : {1, 2}) {
            text +=
                researchModEntry(part, version,
                                 {"RES_M" + std::to_string(part) + "_" + std::to_string(version),
                                  std::to_string(24 * ++index), ""});
        }
    }
    return text;
}

} // namespace cx_test
