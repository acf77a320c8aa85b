#pragma once

// Fixture writer for briefing files ("miss{:02}.dat"): the information costs,
// the enhancement costs and the texts, in code page 437 bytes, each list
// closed by "|" and one byte that readers skip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cx_test {

class BriefingBuilder {
  public:
    // Cost lines are written as given, so a test can state "-5" or "abc".
    BriefingBuilder &infoCost(const std::string &line);
    BriefingBuilder &infoCost(int cost) { return infoCost(std::to_string(cost)); }
    BriefingBuilder &enhancementCost(const std::string &line);
    BriefingBuilder &enhancementCost(int cost) { return enhancementCost(std::to_string(cost)); }
    // Texts in order: the briefing, then one per information. Bytes are code
    // page 437 and kept as they are.
    BriefingBuilder &text(const std::string &cp437);
    // The byte after each "|" (a line feed by default).
    BriefingBuilder &separatorByte(uint8_t byte);

    // The file's content.
    std::vector<uint8_t> bytes() const;
    // The file RNC-packed.
    std::vector<uint8_t> packed() const;
    // What the loader hands the parser: the content and one spare byte.
    std::vector<uint8_t> buffer() const;
    void write(const std::filesystem::path &path, bool pack = false) const;

  private:
    std::vector<std::string> infoCosts_;
    std::vector<std::string> enhancementCosts_;
    std::vector<std::string> texts_;
    uint8_t separator_ = '\n';
};

} // namespace cx_test
