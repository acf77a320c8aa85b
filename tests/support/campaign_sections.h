#pragma once

// Writers of the campaign's saved-game sections, the only way tests make
// them; a saved-game writer frames them into whole files.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"
#include "support/temp_dir.h"
#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace cx_test {

// --- Shared: the order and version a section is written in -----------------

// The version a saved game states and the byte order of its numbers.
struct SaveLayout {
    cx_utl::FormatVersion version{1, 3};
    bool bigEndian = true;

    // What the game writes: version 1.3, big-endian.
    static SaveLayout current() { return {}; }
    // Version 1.0: the machine's order, little-endian everywhere it runs.
    static SaveLayout version10() { return {{1, 0}, false}; }
};

// Numbers in the layout's byte order.
class SectionWriter {
  public:
    explicit SectionWriter(SaveLayout layout) : layout_(layout) {}

    SectionWriter &u8(uint8_t v) {
        out_.u8(v);
        return *this;
    }
    SectionWriter &u32(uint32_t v) {
        layout_.bigEndian ? out_.u32be(v) : out_.u32le(v);
        return *this;
    }
    SectionWriter &s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    SectionWriter &u16(uint16_t v) {
        layout_.bigEndian ? out_.u16be(v) : out_.u16le(v);
        return *this;
    }
    SectionWriter &s16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    SectionWriter &f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // Exactly `width` bytes: the text cut or zero-padded.
    SectionWriter &str(const std::string &s, size_t width) {
        out_.str(s, width);
        return *this;
    }
    SectionWriter &bytes(const std::vector<uint8_t> &data) {
        out_.bytes(data);
        return *this;
    }

    const SaveLayout &layout() const { return layout_; }
    const std::vector<uint8_t> &data() const { return out_.data(); }
    std::vector<uint8_t> take() { return out_.take(); }

  private:
    SaveLayout layout_;
    ByteWriter out_;
};

// A section on disk behind a portable file in the layout's order: given
// bytes, opened to be read; without, opened to be written.
class SectionFile {
  public:
    explicit SectionFile(SaveLayout layout);
    SectionFile(const std::vector<uint8_t> &bytes, SaveLayout layout);
    SectionFile(const SectionFile &) = delete;
    SectionFile &operator=(const SectionFile &) = delete;

    cx_utl::PortableFile &file() { return file_; }
    const cx_utl::FormatVersion &version() const { return layout_.version; }
    // Closes the file and returns what it holds.
    std::vector<uint8_t> bytes();
    // Bytes read so far, or -1 once a read went past the end.
    int64_t offset() { return file_.offset(); }

  private:
    SaveLayout layout_;
    TempDir dir_{"section"};
    cx_utl::PortableFile file_;
};

// --- Agents and roster ------------------------------------------------------

// One agent record as stored: own fields, then its mod and weapon lists.
struct AgentRecord {
    int32_t id = 1;
    std::string name{};
    bool female = false;
    bool active = true;
    uint32_t reserved = 0;
    std::vector<std::pair<uint32_t, uint32_t>> mods{};   // type, version
    std::vector<std::pair<uint32_t, int32_t>> weapons{}; // type, ammunition
    // Counts stated in place of the lists' sizes, for damaged records.
    std::optional<uint32_t> modCount{};
    std::optional<uint32_t> weaponCount{};
};

// The roster: next name index, 18 agent slots, the squad's agent ids.
struct RosterRecord {
    static constexpr size_t kSlots = 18;
    static constexpr size_t kSquad = 4;

    uint32_t nextName = 0;
    std::array<std::optional<AgentRecord>, kSlots> slots;
    std::array<uint32_t, kSquad> squadIds{};
};

// The agent's name is 15 bytes in version 1.0's layout, else 13.
void writeAgentRecord(SectionWriter &out, const AgentRecord &agent);
void writeRosterSection(SectionWriter &out, const RosterRecord &roster);
std::vector<uint8_t> agentRecordBytes(const AgentRecord &agent, SaveLayout layout);
std::vector<uint8_t> rosterSectionBytes(const RosterRecord &roster, SaveLayout layout);

// --- Mod and weapon catalogues ----------------------------------------------

// The available mods as (type, version) pairs; `count` stated in place of
// the list's size, for damaged sections.
struct ModSectionRecord {
    std::vector<std::pair<uint32_t, uint32_t>> mods;
    std::optional<uint32_t> count;
};

// The available weapon types, in list order.
struct WeaponSectionRecord {
    std::vector<uint32_t> types;
    std::optional<uint32_t> count;
};

void writeModSection(SectionWriter &out, const ModSectionRecord &section);
void writeWeaponSection(SectionWriter &out, const WeaponSectionRecord &section);
std::vector<uint8_t> modSectionBytes(const ModSectionRecord &section, SaveLayout layout);
std::vector<uint8_t> weaponSectionBytes(const WeaponSectionRecord &section, SaveLayout layout);

// --- Research -----------------------------------------------------------------

// One progress point as stored: per cent, hours, funding level.
struct ResearchPointRecord {
    float percent = 0.0f;
    int16_t hours = 0;
    int16_t level = 0;
};

// One project record. `type` is the weapon type or the mod's body part;
// `version` is written for mod projects only.
struct ResearchRecord {
    uint32_t type = 0;
    uint32_t version = 0;
    uint32_t id = 1;
    std::string name{};
    int32_t funding = 0;
    uint32_t status = 0;
    int16_t level = 0;
    std::vector<ResearchPointRecord> points{ResearchPointRecord{}};
    // A count stated in place of the points' number, for damaged records.
    std::optional<uint32_t> pointCount{};
};

// The mod projects, the weapon projects, the running project's id.
struct ResearchSectionRecord {
    std::vector<ResearchRecord> mods;
    std::vector<ResearchRecord> weapons;
    uint32_t running = 0;
    std::optional<uint32_t> modCount{};
    std::optional<uint32_t> weaponCount{};
};

void writeResearchRecord(SectionWriter &out, const ResearchRecord &record, bool mod);
void writeResearchSection(SectionWriter &out, const ResearchSectionRecord &section);
std::vector<uint8_t> researchSectionBytes(const ResearchSectionRecord &section, SaveLayout layout);

// One entry of the research table "ref/research.dat"; an empty text leaves
// its key out.
struct ResearchTableEntry {
    std::string name;
    std::string minFund;
    std::string next;
};
// "res.weap.<type>.<key>" lines of a weapon project.
std::string researchWeaponEntry(int type, const ResearchTableEntry &entry);
// "res.mod.<type>.<version>.<key>" lines of a mod project.
std::string researchModEntry(int type, int version, const ResearchTableEntry &entry);
// A table with every project a campaign can reach: weapons 2, 4..8, 11..13
// with "next" links 4 -> 5 -> 8 and 12 -> 13, and mod versions 1 and 2 of
// every body part; base funding 24 × (index + 1), names "RES_W<type>" and
// "RES_M<type>_<version>".
std::string researchTableText();

} // namespace cx_test
