// The intro film's frame events, entry by entry: a wrong frame, sample,
// channel or subtitle key is a wrong sound or line in the intro.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "game/game_menu_factory.h"

namespace {

using cx_eng::FrameEvent;

struct Event {
    int frame;
    uint64_t sound;
    int channel;
    // nullopt: the subtitle is left alone; "": cleared; else the language key.
    std::optional<std::string> message;
    friend bool operator==(const Event &, const Event &) = default;
};

void PrintTo(const Event &e, std::ostream *os) {
    *os << "{" << e.frame << ", " << e.sound << ", " << e.channel << ", "
        << (e.message ? "\"" + *e.message + "\"" : std::string("null")) << "}";
}

constexpr uint64_t kNone = FrameEvent::kNoSound;

Event sound(int frame, uint64_t id, int channel = 0) {
    return {frame, id, channel, std::nullopt};
}
Event subtitle(int frame, const char *key) {
    return {frame, kNone, 0, std::string(key)};
}
Event clear(int frame) {
    return {frame, kNone, 0, std::string()};
}

std::vector<Event> read(const FrameEvent *table) {
    std::vector<Event> out;
    for (; table->frame != -1; ++table) {
        std::optional<std::string> message;
        if (table->message != nullptr) {
            message = table->message;
        }
        out.push_back({table->frame, table->sound, table->channel, message});
    }
    return out;
}

TEST(IntroEventsTest, EveryEntryPlaysItsSoundOrSubtitleAtItsFrame) {
    std::vector<Event> expected = {
        {1, 17, 0, std::string()},
        subtitle(15, "INTRO_0"),
        sound(29, 0),
        clear(39),
        subtitle(44, "INTRO_1"),
        sound(50, 1, 1),
        clear(62),
        subtitle(67, "INTRO_2"),
        clear(85),
        subtitle(90, "INTRO_3"),
        clear(117),
        subtitle(121, "INTRO_4"),
        clear(135),
        subtitle(138, "INTRO_5"),
        subtitle(153, "INTRO_6"),
        subtitle(165, "INTRO_7"),
        sound(167, 10, 1),
        clear(174),
        subtitle(176, "INTRO_8"),
        sound(181, 9),
        clear(200),
        sound(215, 2),
        sound(222, 2),
        sound(229, 2),
        subtitle(234, "INTRO_9"),
        sound(236, 2),
        sound(243, 2),
        sound(250, 2),
        sound(257, 2),
        sound(264, 2),
        sound(269, 11),
        clear(271),
        subtitle(291, "INTRO_10"),
        sound(314, 12),
        sound(327, 12),
        clear(333),
        sound(345, 12, 1),
        subtitle(359, "INTRO_11"),
        clear(406),
        sound(421, 4, 1),
        subtitle(442, "INTRO_12"),
        sound(444, 16),
        sound(455, 14, 1),
        sound(466, 15, 1),
        clear(467),
        subtitle(473, "INTRO_13"),
        sound(482, 6),
        clear(502),
        sound(520, 7),
        sound(530, 8),
        sound(540, 7),
        subtitle(548, "INTRO_14"),
        sound(550, 6),
        clear(562),
        subtitle(569, "INTRO_15"),
        sound(576, 3),
        sound(586, 3),
        sound(598, 3),
        clear(610),
        sound(612, 3),
        sound(617, 13),
        sound(634, 17),
        subtitle(639, "INTRO_16"),
        sound(645, 24, 1),
        sound(659, 23, 1),
        sound(670, 21, 1),
        clear(673),
        sound(679, 25, 1),
        sound(691, 26, 1),
        sound(700, 27, 1),
        sound(702, 29, 1),
        sound(710, 27, 1),
        sound(714, 29, 1),
        sound(720, 27, 1),
        sound(724, 29, 1),
        sound(730, 13, 1),
        sound(750, 29, 1),
    };
    for (int frame = 760; frame <= 780; frame += 4) {
        expected.push_back(sound(frame, 30));
    }
    const std::vector<Event> tail = {
        sound(784, 18),
        sound(796, 19, 1),
        subtitle(848, "INTRO_17"),
        sound(868, 2),
        sound(874, 2),
        sound(880, 2),
        sound(886, 2),
        clear(892),
        sound(893, 2),
        sound(899, 2),
        subtitle(904, "INTRO_18"),
        sound(910, 24),
        clear(911),
        sound(928, 31),
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    for (int frame = 932; frame <= 956; frame += 3) {
        expected.push_back(sound(frame, 32));
    }
    expected.push_back(sound(966, 33));
    ASSERT_EQ(expected.size(), 107u);

    const std::vector<Event> actual = read(fli_intro_events);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "entry " << i;
    }
}

} // namespace
