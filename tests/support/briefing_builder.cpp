/*
 * Collects briefing cost lines and texts in order and joins them into the byte layout a briefing
 * file holds. Cost lists are closed by "|" and the separator byte, while texts are only separated
 * by them.
 */
#include "support/briefing_builder.h"

#include <fstream>
#include <stdexcept>

#include "support/asset_writers.h"

namespace cx_test {

BriefingBuilder &BriefingBuilder::infoCost(const std::string &line) {
    infoCosts_.push_back(line);
    return *this;
}

BriefingBuilder &BriefingBuilder::enhancementCost(const std::string &line) {
    enhancementCosts_.push_back(line);
    return *this;
}

BriefingBuilder &BriefingBuilder::text(const std::string &cp437) {
    texts_.push_back(cp437);
    return *this;
}

BriefingBuilder &BriefingBuilder::separatorByte(uint8_t byte) {
    separator_ = byte;
    return *this;
}

// An empty cost list still writes its "|" and separator. infoCost(5), text("A") and text("B") give
// "5\n|\n|\nA|\nB", with no closer after the last text.
std::vector<uint8_t> BriefingBuilder::bytes() const {
    std::string out;
    const auto costs = [&](const std::vector<std::string> &lines) {
        for (const auto &line : lines) {
            out += line;
            out += '\n';
        }
        out += '|';
        out += static_cast<char>(separator_);
    };
    costs(infoCosts_);
    costs(enhancementCosts_);
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (i > 0) {
            out += '|';
            out += static_cast<char>(separator_);
        }
        out += texts_[i];
    }
    return {out.begin(), out.end()};
}

std::vector<uint8_t> BriefingBuilder::packed() const {
    return packedCopy(bytes());
}

// The spare byte is a 0 appended after the unpacked content.
std::vector<uint8_t> BriefingBuilder::buffer() const {
    auto out = bytes();
    out.push_back(0);
    return out;
}

void BriefingBuilder::write(const std::filesystem::path &path, bool pack) const {
    const auto data = pack ? packed() : bytes();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // Checking the stream only after writing catches both a failed open and a failed write.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace cx_test
