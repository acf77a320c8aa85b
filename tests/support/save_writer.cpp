#include "support/save_writer.h"

#include <string>

#include "support/synthetic_dataset.h"
#include "utils/file.h"

namespace cx_test {

SaveLayout saveLayout(int major, int minor) {
    SaveLayout layout;
    layout.version = {major, minor};
    layout.bigEndian = !(major == 1 && minor == 0);
    return layout;
}

namespace {

bool isVersion10(const SaveLayout &layout) {
    return layout.version.major == 1 && layout.version.minor == 0;
}

} // namespace

void writeCampaignStateSection(SectionWriter &out, const CampaignStateRecord &state) {
    const size_t nameSize = isVersion10(out.layout()) ? 17 : 16;
    out.str(state.companyName, nameSize).str(state.userName, nameSize);
    out.s32(state.logo).s32(state.colour).s32(state.money);
    out.u32(state.year).u32(state.day).u32(state.hour);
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

SaveWriter::SaveWriter(const SaveRecord &record) {
    SectionWriter out(record.layout);
    out.u8(static_cast<uint8_t>(record.layout.version.major));
    out.u8(static_cast<uint8_t>(record.layout.version.minor));
    ends_[kVersion] = out.data().size();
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

std::filesystem::path SaveWriter::writeSlot(int slot, const std::vector<uint8_t> &bytes) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    writeBytes(path, bytes);
    return path;
}

} // namespace cx_test
