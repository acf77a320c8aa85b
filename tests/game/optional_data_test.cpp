// Optional data missing or damaged, through the whole program: the screen
// that needs it still shows, the log says what it must, and the run goes on
// to a later screen and ends with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "game/brief_menu.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/conf_menu.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "game/map_menu.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "support/ascii_map.h"
#include "support/corvexa_program.h"
#include "support/fake_audio.h"
#include "support/level_builder.h"
#include "support/playthrough.h"
#include "support/playthrough_routes.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cx_test::LevelBuilder;
using cx_test::Playthrough;

using cx_test::briefingToGameplay;
using cx_test::kCountryNine;
using cx_test::reachBriefing;
using cx_test::rosterSize;
using cx_test::waitForScreen;

// The messages of the log's error lines, without their headers.
std::vector<std::string> errorMessages(const Playthrough &p) {
    std::vector<std::string> messages;
    std::istringstream in(p.logErrors());
    std::string line;
    while (std::getline(in, line)) {
        const size_t end = line.find("]: ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 3));
    }
    return messages;
}

// Every error message is one of the expected ones and each expected one is
// there.
void expectErrorsExactly(const Playthrough &p, const std::vector<std::string> &expected) {
    const std::vector<std::string> messages = errorMessages(p);
    for (const std::string &message : messages) {
        bool known = false;
        for (const std::string &text : expected) {
            known = known || message == text;
        }
        EXPECT_TRUE(known) << "unexpected error: " << message;
    }
    for (const std::string &text : expected) {
        bool found = false;
        for (const std::string &message : messages) {
            found = found || message == text;
        }
        EXPECT_TRUE(found) << "missing error: " << text << "\nlog:\n" << p.logText();
    }
}

// Escape aborts the mission; the aborted film and the debriefing follow.
void abortToDebriefing(Playthrough &p) {
    p.press(cx_eng::KEY_ESCAPE);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdDebrief));
}

// Mission 1 on a map of 8 x 8 tiles, smaller than the briefing minimap's
// window at its closest zoom (12 tiles) and the gameplay minimap's (16).
void writeSmallMission(const fs::path &folder) {
    constexpr int kSide = 8;
    const cx_test::AsciiMap map(
        cx_test::AsciiMap::Levels{std::vector<std::string>(kSide, std::string(kSide, '#')),
                                  std::vector<std::string>(kSide, std::string(kSide, '.'))});
    cx_test::writeBytes(folder / "map02.dat", map.mapFile());
    LevelBuilder level;
    level.map(2, kSide, kSide);
    level.reserveScenarioEntry(55);
    for (size_t slot = 0; slot < 4; ++slot) {
        level.squadAgent(slot, {1 + static_cast<int>(slot), 1, 1}, 64);
    }
    LevelBuilder::Ped enemy;
    enemy.type = LevelBuilder::kAgent;
    enemy.at = {6, 6, 1};
    const uint16_t target = level.pedAt(16, enemy);
    level.heldWeapon(LevelBuilder::kPistol, target);
    level.objective({LevelBuilder::kAssassinate, target});
    level.write(folder / "game01.dat");
}

// Mission 1 whose level holds no agent of ours: people records 0 to 3 empty.
void writeMissionWithoutSquad(const fs::path &folder) {
    LevelBuilder level = cx_test::syntheticMission1();
    for (size_t record = 0; record < 4; ++record) {
        for (size_t byte = 0; byte < LevelBuilder::kPeopleSize; ++byte) {
            level.set8(LevelBuilder::kPeopleOffset + record * LevelBuilder::kPeopleSize + byte, 0);
        }
    }
    level.write(folder / "game01.dat");
}

// Mission 1 with an air strike on the ground: it needs the expansion.
void writeExpansionMission(const fs::path &folder) {
    LevelBuilder level = cx_test::syntheticMission1();
    LevelBuilder::Weapon strike;
    strike.subType = LevelBuilder::kAirStrike;
    strike.at = {6, 7, 1};
    level.weapon(strike);
    level.write(folder / "game01.dat");
}

// Audio on: the test device, which fails to open a music file that is not
// there, as the real one does. (The real mixer is the real program's, below.)
cx_test::FakeAudio *installAudio(cx_test::FakeSystem &fake) {
    auto audio = std::make_unique<cx_test::FakeAudio>();
    audio->setOpenNeedsFile(true);
    cx_test::FakeAudio *device = audio.get();
    fake.setAudio(std::move(audio));
    return device;
}

void removeFiles(const fs::path &folder, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        ASSERT_TRUE(fs::remove(folder / name)) << name;
    }
}

struct Row {
    const char *what;
    std::function<void(const fs::path &)> damage;
    std::function<void(Playthrough &)> beforeRun;
    std::function<void(Playthrough &)> route;
    // The only error messages the log may hold (the first line of each); the
    // data folder's path replaces "{data}".
    std::vector<std::string> errors;
};

TEST(OptionalData, EachScreenShowsSaysWhatIsMissingAndTheRunGoesOn) {
    const auto worldMapWithoutCountries = [](Playthrough &p) {
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
        ASSERT_TRUE(p.clickLabel("#MAIN_BEGIN"));
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
        auto *map = p.currentAs<MapMenu>();
        ASSERT_NE(map, nullptr);
        EXPECT_FALSE(map->hasCountries());
        EXPECT_FALSE(p.countryOnScreen(kCountryNine).has_value());
        p.press(cx_eng::KEY_RIGHT);
        p.click(320, 200);
        p.run(1200); // the blink and the dashes go round
        // The selected country's briefing is still there.
        ASSERT_TRUE(p.clickLabel("#MAP_BRIEF_BUT"));
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdBrief));
    };
    cx_test::FakeAudio *device = nullptr;
    const auto withAudio = [&device](Playthrough &p) { device = installAudio(p.system()); };
    const std::vector<Row> rows = {
        {"mmapblk.dat missing",
         [](const fs::path &data) { removeFiles(data, {"mmapblk.dat"}); },
         {},
         worldMapWithoutCountries,
         {"Could not read file: mmapblk.dat"}},
        {"mmapblk.dat short",
         [](const fs::path &data) {
             // Forty-nine countries of fifty.
             cx_test::writeBytes(data / "mmapblk.dat", std::vector<uint8_t>(49 * 2816, 1));
         },
         {},
         worldMapWithoutCountries,
         {"Could not read file: mmapblk.dat"}},
        {"mlogos.dat without a logo",
         [](const fs::path &data) {
             // Less than one logo of 32 x 32.
             cx_test::writeBytes(data / "mlogos.dat", std::vector<uint8_t>(1000, 1));
         },
         {},
         [](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
             ASSERT_TRUE(p.clickLabel("#MAIN_CONF"));
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdConf));
             ASSERT_EQ(p.app().menuManager().logos().numLogos(), 0);
             const int logo = p.session().getLogo();
             ASSERT_TRUE(p.clickLabel("#CONF_COL_LOGO_BUT"));
             // The logo's arrows, right then left.
             p.click(440, 99);
             p.click(410, 99);
             p.run(300);
             ASSERT_TRUE(p.clickLabel("#CONF_OK_BUT"));
             ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
             EXPECT_EQ(p.session().getLogo(), logo);
             // The world map draws the player's logo by the selected country.
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
         },
         {}},
        {"audio on, sound banks missing",
         [](const fs::path &data) {
             removeFiles(data, {"SOUND-0.TAB", "SOUND-0.DAT", "SOUND-1.TAB", "SOUND-1.DAT",
                                "ISNDS-0.TAB", "ISNDS-0.DAT", "ISNDS-1.TAB", "ISNDS-1.DAT"});
         },
         withAudio,
         [&device](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
             ASSERT_NO_FATAL_FAILURE(briefingToGameplay(p));
             p.press(cx_eng::KEY_0);
             p.run(1000);
             ASSERT_NO_FATAL_FAILURE(abortToDebriefing(p));
             // Silence, and the music all the same.
             EXPECT_EQ(device->soundsCreated, 0);
             EXPECT_FALSE(device->musicPlays.empty());
         },
         {}},
        {"audio on, music missing",
         [](const fs::path &data) {
             removeFiles(data, {"INTRO.XMI", "KALGAME.XMI"});
         },
         withAudio,
         [&device](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
             ASSERT_NO_FATAL_FAILURE(briefingToGameplay(p));
             p.run(1000);
             // Asked for every frame, said once.
             EXPECT_EQ(errorMessages(p).size(), 1u) << p.logErrors();
             ASSERT_NO_FATAL_FAILURE(abortToDebriefing(p));
             // The sounds all the same, and no music.
             EXPECT_GT(device->soundsCreated, 0);
             EXPECT_TRUE(device->musicPlays.empty());
         },
         {"Cannot open file {data}/KALGAME.XMI"}},
        {"map smaller than both minimap windows",
         writeSmallMission,
         {},
         [](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
             // Each enhancement widens the window further past the map.
             ASSERT_TRUE(p.clickLabel("#BRIEF_ENH"));
             ASSERT_TRUE(p.clickLabel("#BRIEF_ENH"));
             const cx_eng::Point2D at = BriefMenu::kMiniMapScreenPos;
             for (const cx_eng::Point2D corner :
                  {cx_eng::Point2D{2, 2}, cx_eng::Point2D{117, 117}, cx_eng::Point2D{2, 117},
                   cx_eng::Point2D{60, 60}}) {
                 p.click(at.x + corner.x, at.y + corner.y);
             }
             auto *brief = p.currentAs<BriefMenu>();
             ASSERT_NE(brief, nullptr);
             EXPECT_EQ(brief->minimap().worldTileX(), 0);
             EXPECT_EQ(brief->minimap().worldTileY(), 0);
             ASSERT_NO_FATAL_FAILURE(briefingToGameplay(p));
             const cx_eng::Point2D mini = GameplayMenu::kMiniMapScreenPos;
             p.press(cx_eng::KEY_0);
             p.click(mini.x + 64, mini.y + 64);
             p.click(mini.x + 120, mini.y + 120);
             p.run(1000);
             ASSERT_NO_FATAL_FAILURE(abortToDebriefing(p));
         },
         {}},
        {"level whose squad has no agent of ours",
         writeMissionWithoutSquad,
         {},
         [](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
             const size_t roster = rosterSize(p);
             ASSERT_NO_FATAL_FAILURE(briefingToGameplay(p));
             cx_knl::Mission *mission = p.app().controller().missions().mission();
             ASSERT_NE(mission, nullptr);
             auto *gameplay = p.currentAs<GameplayMenu>();
             ASSERT_NE(gameplay, nullptr);
             EXPECT_EQ(gameplay->leader(), nullptr);
             p.press(cx_eng::KEY_0);
             p.press(cx_eng::KEY_F1);
             p.click(300, 200);
             p.run(1000);
             // A squad of nobody is a squad all dead: the mission has failed,
             // and Space leads on through the film to the debriefing.
             EXPECT_EQ(mission->status(), cx_knl::Mission::kFailed);
             p.press(cx_eng::KEY_SPACE);
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdDebrief));
             // Nobody went, so nobody is lost.
             EXPECT_EQ(rosterSize(p), roster);
         },
         {}},
        {"expansion mission without the expansion",
         writeExpansionMission,
         {},
         [](Playthrough &p) {
             ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
             ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
             ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
             // The loading screen says why in a box and goes back to the briefing.
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdBrief));
             ASSERT_EQ(p.system().errorTitles().size(), 1u);
             EXPECT_EQ(p.system().errorTitles()[0], "Mission Load Error");
             EXPECT_EQ(p.system().errors()[0].rfind("Failed to load mission.\n\nThis mission "
                                                    "requires Kallorine: Caldrith data assets",
                                                    0),
                       0u)
                 << p.system().errors()[0];
             EXPECT_EQ(p.app().controller().missions().mission(), nullptr);
             ASSERT_TRUE(p.clickLabel("#BRIEF_MAP"));
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
         },
         {"Failed to load mission This mission requires Kallorine: Caldrith data assets (Air "
          "Strike / Clone Shield), but the active game data folder only contains original "
          "Kallorine files."}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        cx_test::TempDir data("optional-data");
        cx_test::writeSyntheticDataSet(data.path());
        ASSERT_NO_FATAL_FAILURE(row.damage(data.path()));
        Playthrough p(data.path(), {}, row.beforeRun);
        ASSERT_NO_FATAL_FAILURE(row.route(p));
        EXPECT_EQ(p.finish(), 0);
        EXPECT_NE(p.logText(), "");
        std::vector<std::string> errors;
        for (std::string text : row.errors) {
            const size_t at = text.find("{data}");
            if (at != std::string::npos) {
                text.replace(at, 6, data.path().string());
            }
            errors.push_back(text);
        }
        expectErrorsExactly(p, errors);
    }
}

} // namespace

namespace {

using namespace std::chrono_literals;

// The real program, headless (offscreen video, SDL's dummy audio driver),
// started in `workingDir` with its output in `output`; once `log` holds
// `marker` (within a minute) it runs `after` more and is interrupted. Its exit
// code; -1 when it ended before, the marker never came or it did not end.
int runProgramUntil(const std::vector<std::string> &args, const fs::path &workingDir,
                    const fs::path &output, const fs::path &log, const std::string &marker,
                    std::chrono::milliseconds after) {
    cx_test::Program program(args, output, {}, {}, workingDir);
    const auto marked = [&] { return cx_test::readText(log).find(marker) != std::string::npos; };
    cx_test::waitFor([&] { return marked() || program.wait(0s) != -1 || program.exited(); }, 60s);
    if (!marked() || program.exited()) {
        return -1;
    }
    std::this_thread::sleep_for(after);
    if (program.wait(0s) != -1 || program.exited()) {
        return -1;
    }
    program.interrupt();
    return program.wait(60s);
}

std::vector<std::string> errorLines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ERROR: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Only the real platform reads the engine's own pictures and drives the real
// mixer: the real program, its engine data folder (found in the working
// folder) without the cursor sheet and the window icon, and a data set
// without sound banks or music, plays mission 1 through loading into gameplay.
TEST(OptionalData, ProgramWithoutCursorsIconSoundsAndMusicPlaysOnAndEndsCleanly) {
    cx_test::TempDir data("optional-data");
    cx_test::writeSyntheticDataSet(data.path());
    removeFiles(data.path(),
                {"SOUND-0.TAB", "SOUND-0.DAT", "SOUND-1.TAB", "SOUND-1.DAT", "ISNDS-0.TAB",
                 "ISNDS-0.DAT", "ISNDS-1.TAB", "ISNDS-1.DAT", "INTRO.XMI", "KALGAME.XMI"});
    cx_test::TempDir work("work");
    fs::copy(cx_test::repoDataFolder(), work / "data", fs::copy_options::recursive);
    removeFiles(work.path(), {"data/cursors/cursors.png", "data/resources/logo.png"});
    cx_test::TempDir user("user");
    const fs::path output = work / "stdout.txt";

    // The gameplay screen tells the log when its mission starts; a second of
    // play follows.
    EXPECT_EQ(runProgramUntil({"-d", data.path().string(), "-u", user.path().string(), "-m", "1"},
                              work.path(), output, user / "game.log", "Mission starts", 1s),
              0)
        << cx_test::readText(output) << cx_test::readText(user / "game.log");
    const std::string out = cx_test::readText(output);
    const std::vector<std::string> errors = errorLines(out);
    const std::string cursors = "ERROR: Cannot load cursors image : ";
    const std::string music = "ERROR: Cannot open file " + (data / "KALGAME.XMI").string();
    const std::string device = "ERROR: Couldn't open music file: ";
    for (const std::string &line : errors) {
        EXPECT_TRUE(line.rfind(cursors, 0) == 0 || line == music || line.rfind(device, 0) == 0)
            << line;
    }
    for (const std::string &start : {cursors, music, device}) {
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string &line) { return line.rfind(start, 0) == 0; }))
            << start << " missing from\n"
            << out;
    }
    // Gameplay asked for its song on every frame, and heard of its absence once.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), music), 1) << out;
    EXPECT_EQ(out.find("Failed to load mission"), std::string::npos) << out;
}

} // namespace
