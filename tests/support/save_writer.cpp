/*
 * Serializes test records into saved-game bytes laid out for a chosen version. saveLayout picks
 * the byte order, and the campaign writer sizes its name fields by version. SaveWriter writes the
 * version bytes, the title and each section in turn into one SectionWriter, noting the offset
 * after each part. fullCampaignRecord fills a large, varied late-campaign record, and writeSlot
 * places bytes at a save slot's path.
 */
#include "support/save_writer.h"

#include <string>

#include "support/synthetic_dataset.h"
#include "utils/file.h"

namespace cx_test {

SaveLayout saveLayout(int major, int minor) {
    SaveLayout layout;
    layout.version = {major, minor};
    // Only 1.0 is little-endian; saveLayout(1, 3) and saveLayout(2, 0) both give big-endian.
    layout.bigEndian = !(major == 1 && minor == 0);
    return layout;
}

namespace {

bool isVersion10(const SaveLayout &layout) {
    return layout.version.major == 1 && layout.version.minor == 0;
}

} // namespace

void writeCampaignStateSection(SectionWriter &out, const CampaignStateRecord &state) {
    // Each name is written in a fixed-size field, 17 bytes for 1.0 and 16 otherwise.
    const size_t nameSize = isVersion10(out.layout()) ? 17 : 16;
    out.str(state.companyName, nameSize).str(state.userName, nameSize);
    out.s32(state.logo).s32(state.colour).s32(state.money);
    out.u32(state.year).u32(state.day).u32(state.hour);
    // The countries follow the clock in array order, each as six s32 then three u8 values, 27
    // bytes per country.
    for (const CountryRecord &c : state.countries) {
        out.s32(c.population).s32(c.taxRate).s32(c.popularity);
        out.s32(c.daysBeforeChange).s32(c.dayCounter).s32(c.status);
        out.u8(c.owner).u8(c.infosBought).u8(c.enhancementsBought);
    }
}

std::vector<uint8_t> campaignStateSectionBytes(const CampaignStateRecord &state,
                                               SaveLayout layout) {
    SectionWriter out(layout);
    writeCampaignStateSection(out, state);
    return out.take();
}

SaveRecord fullCampaignRecord(size_t pointsPerProject) {
    SaveRecord record;
    record.title = "Late campaign";
    record.campaign.companyName = "Full Roster Inc";
    record.campaign.userName = "Bench";
    record.campaign.money = 9000000;
    record.campaign.year = 90;
    record.campaign.day = 300;
    record.campaign.hour = 12;
    for (size_t i = 0; i < CampaignStateRecord::kCountries; ++i) {
        CountryRecord &c = record.campaign.countries[i];
        // Statuses cycle through 0 to 3, owners through 0 to 6, and tax rates rise from 20, so the
        // countries differ; country 9 gets status 1, owner 2 and tax 29.
        c.status = static_cast<int32_t>(i % 4);
        c.owner = static_cast<uint8_t>(i % 7);
        c.taxRate = 20 + static_cast<int32_t>(i);
    }
    record.weapons.types = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (uint32_t part = 0; part < 6; ++part) {
        for (uint32_t version = 0; version < 3; ++version) {
            record.mods.mods.emplace_back(part, version);
        }
    }
    record.roster.nextName = 18;
    for (size_t slot = 0; slot < RosterRecord::kSlots; ++slot) {
        AgentRecord agent;
        // Agent ids run from 1, one per slot, and the squad below takes ids 1 to 4.
        agent.id = static_cast<int32_t>(slot + 1);
        agent.name = "AGENT" + std::to_string(slot);
        agent.female = slot % 2 == 1;
        for (uint32_t part = 0; part < 6; ++part) {
            // Each agent's six mods share one version, cycling 0, 1, 2 with the slot.
            agent.mods.emplace_back(part, static_cast<uint32_t>(slot % 3));
        }
        for (uint32_t type = 1; type <= 8; ++type) {
            agent.weapons.emplace_back(type, -1);
        }
        record.roster.slots[slot] = agent;
    }
    record.roster.squadIds = {1, 2, 3, 4};

    uint32_t id = 1000;
    // Each call builds a fresh history of pointsPerProject points; point 12, for example, is
    // (1.2f, 12, 2).
    const auto history = [pointsPerProject] {
        std::vector<ResearchPointRecord> points;
        for (size_t i = 0; i < pointsPerProject; ++i) {
            points.push_back({static_cast<float>(i) * 0.1f, static_cast<int16_t>(i),
                              static_cast<int16_t>(i % 10)});
        }
        return points;
    };
    for (uint32_t part = 0; part < 6; ++part) {
        ResearchRecord project;
        project.type = part;
        project.version = 1;
        // Ids continue from 1000 across both lists: mod projects take 1000 to 1005 and weapon
        // projects 1006 to 1011.
        project.id = id++;
        project.name = "RES_M" + std::to_string(part) + "_2";
        project.funding = 240;
        project.status = 2;
        project.level = 3;
        project.points = history();
        record.research.mods.push_back(project);
    }
    for (uint32_t type : {2, 4, 6, 7, 11, 12}) {
        ResearchRecord project;
        project.type = type;
        project.id = id++;
        project.name = "RES_W" + std::to_string(type);
        project.funding = 480;
        project.status = 2;
        project.level = 5;
        project.points = history();
        record.research.weapons.push_back(project);
    }
    // The first weapon project (type 2) gets status 1, and its id, 1006, becomes the running
    // project.
    record.research.weapons.front().status = 1;
    record.research.running = record.research.weapons.front().id;
    return record;
}

SaveWriter::SaveWriter(const SaveRecord &record) {
    SectionWriter out(record.layout);
    out.u8(static_cast<uint8_t>(record.layout.version.major));
    out.u8(static_cast<uint8_t>(record.layout.version.minor));
    // ends_ stores the byte count after each part, so end(kVersion) is 2.
    ends_[kVersion] = out.data().size();
    // The title field is 25 bytes for 1.0 and 31 otherwise.
    out.str(record.title, isVersion10(record.layout) ? 25 : 31);
    ends_[kTitle] = out.data().size();
    writeCampaignStateSection(out, record.campaign);
    ends_[kCampaign] = out.data().size();
    writeWeaponSection(out, record.weapons);
    ends_[kWeapons] = out.data().size();
    writeModSection(out, record.mods);
    ends_[kMods] = out.data().size();
    writeRosterSection(out, record.roster);
    ends_[kAgents] = out.data().size();
    writeResearchSection(out, record.research);
    ends_[kResearch] = out.data().size();
    bytes_ = out.take();
}

std::filesystem::path SaveWriter::writeSlot(int slot) const {
    return writeSlot(slot, bytes_);
}

// The static overload lets a test write cut or altered bytes to a slot; getFullPathForSaveSlot
// fills in the path.
std::filesystem::path SaveWriter::writeSlot(int slot, const std::vector<uint8_t> &bytes) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    writeBytes(path, bytes);
    return path;
}

} // namespace cx_test
