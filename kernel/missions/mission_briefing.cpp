/*
 * Parses a mission briefing buffer and builds the briefing's minimap overlay. loadBriefing reads
 * two lists of costs, each closed by a "|" line, then splits the remaining text at "|" into
 * briefing texts and reflows them from code page 437 into UTF-8. init_minimap makes its own
 * MiniMap and marks each tile of the level's tile grid that holds one of our agents or an enemy
 * agent, or a weapon such an agent holds. The accessors check their index and answer an empty
 * string, 0 or no overlay when it is out of range.
 */
#include "kernel/missions/mission_briefing.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/cp437.h"
#include "kernel/world/mini_map.h"

namespace cx_knl {

namespace {

// Reads a cost the way the data set writes it: optional blanks and sign,
// then digits. The buffer ends at a zero byte, so the walk stops there. A
// negative or missing number is 0, one that does not fit is capped.
int32_t readCost(const unsigned char *p) {
    // A line feed counts as a blank for isspace, so the skip stops there explicitly; otherwise an
    // empty cost line would read the next line's number.
    while (*p != 0 && std::isspace(*p) && *p != '\n') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Capping on every digit keeps the value at most kMaxCost * 10 + 9 before the next
        // multiply, so a long run of digits cannot overflow.
        if (value > MissionBriefing::kMaxCost) {
            value = MissionBriefing::kMaxCost;
        }
        ++p;
    }
    // "-12" reads as 0, not -12.
    return negative ? 0 : static_cast<int32_t>(value);
}

// Reads cost lines up to the next "|" into `costs`; the position after is
// that "|". False on the end of the text, one line too many, or a line with
// no line feed.
template <size_t N>
bool readCosts(const unsigned char *data, int end, int &pos, std::array<int32_t, N> &costs,
               int32_t &count) {
    count = 0;
    while (true) {
        // The end test comes before the "|" test, so a list that runs out of text fails instead of
        // being accepted.
        if (pos >= end || data[pos] == 0) {
            return false;
        }
        if (data[pos] == '|') {
            return true;
        }
        // A line past the array's N entries fails the read rather than writing past the array.
        if (count >= static_cast<int32_t>(N)) {
            return false;
        }
        costs[count++] = readCost(data + pos);
        // readCost does not advance pos, so the rest of the line is skipped here.
        while (pos < end && data[pos] != '\n') {
            ++pos;
        }
        if (pos >= end) {
            return false;
        }
        ++pos;
    }
}

void appendUtf8(std::string &out, char32_t c) {
    // Standard UTF-8 encoding, e.g. U+00E9 becomes the two bytes 0xC3 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A single line break joins the lines with a space; an empty line or more
// makes one paragraph break; trailing breaks are dropped.
void appendPiece(std::string &out, std::string_view piece) {
    int pendingFeeds = 0;
    for (const char ch : piece) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            ++pendingFeeds;
            continue;
        }
        // Feeds are only written before the next character, which drops trailing breaks: "a\nb"
        // gives "a b" and "a\n\n\nb" gives "a\n\nb".
        if (pendingFeeds >= 2) {
            out += "\n\n";
        } else if (pendingFeeds == 1) {
            out += ' ';
        }
        appendUtf8(out, cx_eng::cp437ToUnicode[c]);
        pendingFeeds = 0;
    }
}

// These bounds cover the ped references 2 + 92 i; isEnemyAgent turns r back into i.
bool isPedReference(unsigned r) {
    return r >= 2 && r <= 23553;
}
bool isWeaponReference(unsigned r) {
    return r >= 38242 && r <= 56673;
}

constexpr size_t kPedTypeOffset = 28;
constexpr uint8_t kPedTypeAgent = 2;
constexpr size_t kWeaponStateOffset = 10;
constexpr uint8_t kWeaponHeldByPed = 5;
constexpr size_t kWeaponOwnerOffset = 32;
// References below this name the squad's own eight records.
constexpr unsigned kSquadReferenceEnd = 738;

bool isEnemyAgent(const LevelData::LevelDataAll &level, unsigned pedReference) {
    // For example, r = 94 reads people record 1.
    const auto record = level.record(LevelData::kPeopleSection, (pedReference - 2) / 92);
    return record[kPedTypeOffset] == kPedTypeAgent;
}

} // namespace

MissionBriefing::MissionBriefing() = default;
MissionBriefing::~MissionBriefing() = default;

bool MissionBriefing::loadBriefing(unsigned char *data, int size) {
    if (data == nullptr || size < 3) {
        return false;
    }
    // The last byte is overwritten with a zero, so the buffer must be writable and that byte is
    // never read as data. The zero stops readCost, which never checks `end`.
    const int end = size - 1;
    data[end] = 0;

    int pos = 0;
    if (!readCosts(data, end, pos, infoCosts_, infoCount_)) {
        return false;
    }
    // Skips the "|" and the byte that follows it.
    pos += 2;
    if (pos > end) {
        return false;
    }
    if (!readCosts(data, end, pos, enhtCosts_, enhtCount_)) {
        return false;
    }
    pos += 2;
    if (pos > end) {
        return false;
    }
    std::string_view rest(reinterpret_cast<const char *>(data + pos),
                          static_cast<size_t>(end - pos));
    // The texts are one zero-ended string: a stray zero ends them early.
    rest = rest.substr(0, rest.find('\0'));

    size_t begin = 0;
    // infoCount_ + 1 pieces are read. For example, three info costs fill texts 0 to 3.
    for (int k = 0; k <= infoCount_; ++k) {
        std::string_view piece;
        const size_t bar = rest.find('|', begin);
        if (bar != std::string_view::npos) {
            piece = rest.substr(begin, bar - begin);
            // The clamp stops the next substr from starting past the end when the "|" is the last
            // character.
            begin = std::min(bar + 2, rest.size());
        } else {
            piece = rest.substr(begin);
        }
        // With at least one info cost, each text begins with a line feed before its reflowed
        // piece.
        if (infoCount_ >= 1) {
            texts_[k] += '\n';
        }
        appendPiece(texts_[k], piece);
    }
    return true;
}

void MissionBriefing::init_minimap(Map *map, LevelData::LevelDataAll &level) {
    minimap_ = std::make_unique<MiniMap>();
    minimap_->init(map);
    overlay_.fill(MiniMap::kOverlayNone);
    for (int i = 0; i < kOverlaySide * kOverlaySide; ++i) {
        // i % side is x and i / side is y, the same row-major order getMinimapOverlay reads.
        const unsigned r = level.tileIndex(i % kOverlaySide, i / kOverlaySide);
        if (isPedReference(r)) {
            // Ped references 2 to 737 name the squad's records and mark our agent.
            if (r < kSquadReferenceEnd) {
                overlay_[i] = MiniMap::kOverlayOurAgent;
            } else if (isEnemyAgent(level, r)) {
                overlay_[i] = MiniMap::kOverlayEnemyAgent;
            }
        } else if (isWeaponReference(r)) {
            const auto weapon = level.record(LevelData::kWeaponsSection, (r - 38242) / 36);
            const unsigned owner = LevelData::get16(weapon, kWeaponOwnerOffset);
            // Only a weapon whose state is held by a ped and whose owner is set marks the tile, by
            // its owner's side.
            if (weapon[kWeaponStateOffset] != kWeaponHeldByPed || owner == 0) {
                continue;
            }
            if (owner >= 2 && owner < kSquadReferenceEnd) {
                overlay_[i] = MiniMap::kOverlayOurAgent;
            } else if (isPedReference(owner) && isEnemyAgent(level, owner)) {
                overlay_[i] = MiniMap::kOverlayEnemyAgent;
            }
        }
    }
}

int MissionBriefing::getMinimapOverlay(int x, int y) const {
    if (x < 0 || y < 0 || x >= kOverlaySide || y >= kOverlaySide) {
        return MiniMap::kOverlayNone;
    }
    return overlay_[y * kOverlaySide + x];
}

const std::string &MissionBriefing::text(int i) const {
    // A function-local static gives out-of-range indices a valid reference to return.
    static const std::string kEmpty;
    return i >= 0 && i < kTextCount ? texts_[i] : kEmpty;
}

int32_t MissionBriefing::infoCost(int i) const {
    return i >= 0 && i < infoCount_ ? infoCosts_[i] : 0;
}

int32_t MissionBriefing::enhancementCost(int i) const {
    return i >= 0 && i < enhtCount_ ? enhtCosts_[i] : 0;
}

} // namespace cx_knl
