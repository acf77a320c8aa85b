// Runs the real corvexa program on the synthetic data set, headless.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/corvexa_program.h"
#include "support/fli_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

using cx_test::EnvVar;
using cx_test::Program;
using cx_test::waitFor;

// A virtual X screen the test can look at: Xvfb keeps its frame buffer in an
// XWD file, which is read back here. No display when Xvfb cannot start.
class VirtualScreen {
  public:
    explicit VirtualScreen(const std::filesystem::path &folder) : folder_(folder) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-fbdir",
                   folder.c_str(), "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        pollfd in{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&in, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }

    ~VirtualScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    const std::string &display() const { return display_; }

    // How many pixels of the screen have exactly this colour.
    int countPixels(uint8_t r, uint8_t g, uint8_t b) const {
        const std::string xwd = cx_test::readText(folder_ / "Xvfb_screen0");
        // The XWD header: big-endian 32-bit fields.
        auto field = [&](size_t index) -> uint32_t {
            const size_t at = index * 4;
            if (at + 4 > xwd.size()) {
                return 0;
            }
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i) {
                v = (v << 8) | static_cast<uint8_t>(xwd[at + i]);
            }
            return v;
        };
        const uint32_t width = field(4), height = field(5), lsbFirst = field(7) == 0;
        const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
        const uint32_t masks[3] = {field(14), field(15), field(16)};
        const size_t start = size_t(field(0)) + size_t(field(19)) * 12;
        if (bitsPerPixel != 32 || start + size_t(bytesPerLine) * height > xwd.size()) {
            return 0;
        }
        const uint8_t wanted[3] = {r, g, b};
        int count = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const size_t at = start + size_t(y) * bytesPerLine + size_t(x) * 4;
                uint32_t pixel = 0;
                for (size_t i = 0; i < 4; ++i) {
                    const uint32_t byte = static_cast<uint8_t>(xwd[at + i]);
                    pixel |= lsbFirst ? byte << (8 * i) : byte << (8 * (3 - i));
                }
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t shift = masks[k] == 0 ? 0 : __builtin_ctz(masks[k]);
                    same = same && ((pixel & masks[k]) >> shift) == wanted[k];
                }
                count += same ? 1 : 0;
            }
        }
        return count;
    }

  private:
    std::filesystem::path folder_;
    std::string display_;
    pid_t pid_ = -1;
};

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

class CorvexaProgramTest : public testing::Test {
  protected:
    cx_test::TempDir data_{"data"};
    cx_test::TempDir user_{"user"};
    cx_test::TempDir out_{"out"};
    std::filesystem::path output_ = out_ / "stdout.txt";
};

TEST_F(CorvexaProgramTest, StartsPlaysTheFilmsAndQuitsCleanlyOnInterrupt) {
    cx_test::writeSyntheticDataSet(data_.path());
    Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_);

    // The intro flag is cleared just before the first film starts.
    const auto conf = user_ / "corvex.conf";
    ASSERT_TRUE(waitFor(
        [&] { return cx_test::readText(conf).find("play_intro=false") != std::string::npos; }, 60s))
        << cx_test::readText(output_);
    std::this_thread::sleep_for(1500ms);
    program.interrupt();
    ASSERT_EQ(program.wait(60s), 0) << cx_test::readText(output_);

    const std::string out = cx_test::readText(output_);
    EXPECT_EQ(out.rfind("Corvexa - 1.2.0\n", 0), 0u) << out;
    EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;

    std::vector<std::string> log = lines(cx_test::readText(user_ / "game.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "---- Starts logging ----");
    EXPECT_EQ(log.back(), "---- End of logging. ----");

    const std::string settings = cx_test::readText(conf);
    EXPECT_NE(settings.find("data_dir=" + data_.path().string()), std::string::npos) << settings;
    EXPECT_NE(settings.find("data_signature="), std::string::npos) << settings;
}

TEST_F(CorvexaProgramTest, FilmFrameReachesTheWindow) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the window on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    // The X11 client libraries keep a few blocks of their own until exit,
    // which the leak check of a sanitized build would count against us.
    Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_,
                    {{"SDL_VIDEO_DRIVER", "x11"},
                     {"DISPLAY", screen.display()},
                     {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});

    // The intro and title films write their letters in palette colour 63,
    // a colour nothing else on the screen has: a thousand such pixels are a
    // film frame on the window.
    const cx_test::FliColour ink = cx_test::FliWriter::rampPalette()[63];
    const auto r = cx_test::FliWriter::expand(ink[0]);
    const auto g = cx_test::FliWriter::expand(ink[1]);
    const auto b = cx_test::FliWriter::expand(ink[2]);
    int inked = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            inked = screen.countPixels(r, g, b);
            return inked >= 1000;
        },
        60s))
        << inked << " pixels of the film's ink\n"
        << cx_test::readText(output_);
    program.interrupt();
    EXPECT_EQ(program.wait(60s), 0) << cx_test::readText(output_);
}

// The status line of a process ("pid (comm) state ppid ..."), empty once it
// is gone; the command name may hold blanks, so the fields after it are
// returned from the state on.
std::string processStatus(const std::string &pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 > stat.size() ? "" : stat.substr(close + 2);
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> processesWithParent(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        int ppid = 0;
        if (std::sscanf(processStatus(name).c_str(), "%*c %d", &ppid) == 1 && ppid == parent) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

// Whether the process still runs: a zombie nobody reaps has ended.
bool processRuns(pid_t pid) {
    const std::string status = processStatus(std::to_string(pid));
    return !status.empty() && status[0] != 'Z';
}

// SDL waits for the process that shows its message box through interrupts
// and terminations; a user's Ctrl+C or the end of a desktop session must
// still end a program whose start-up error box is up, box and all, with the
// start-up failure code.
TEST_F(CorvexaProgramTest, InterruptOrTerminationEndsTheProgramWhileTheStartupErrorBoxIsUp) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the error box on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    // A font bank whose only sprite lies far outside its data: the fonts
    // cannot load once the window is up, and the start-up error box waits
    // for a click that never comes.
    cx_test::writeBytes(data_ / "mfnt-0.tab", {0xff, 0xff, 0xff, 0x7f, 16, 16});
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(user_.path());
        std::filesystem::create_directories(user_.path());
        Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_,
                        {{"SDL_VIDEO_DRIVER", "x11"},
                         {"DISPLAY", screen.display()},
                         {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
        ASSERT_TRUE(waitFor(
            [&] {
                return cx_test::readText(output_).find("Failed loading menu sprites") !=
                       std::string::npos;
            },
            60s))
            << cx_test::readText(output_);
        // The box is shown by a child process of the program.
        std::vector<pid_t> box;
        ASSERT_TRUE(waitFor(
            [&] {
                box = processesWithParent(program.pid());
                return !box.empty();
            },
            30s))
            << cx_test::readText(output_);
        std::this_thread::sleep_for(500ms);
        program.sendSignal(signal);
        // Without the mend the program waits for the box for ever; the
        // limit only has to outlast a slow sanitizer build's exit.
        EXPECT_EQ(program.wait(30s), 2) << cx_test::readText(output_);
        EXPECT_TRUE(waitFor([&] { return std::none_of(box.begin(), box.end(), processRuns); }, 15s))
            << "the box outlived the program";
    }
}

// A stand-in for zenity, first on the PATH: SDL's file chooser runs it, as
// it runs the real one. Every call is kept in "calls"; at the first chooser
// call it copies what the program had said on standard error to "seen", and
// then does `action`, a line of shell.
class StandInChooser {
  public:
    StandInChooser(const std::filesystem::path &folder, const std::filesystem::path &errors,
                   const std::string &action)
        : folder_(folder) {
        const std::filesystem::path script = folder / "zenity";
        cx_test::writeText(script, "#!/bin/sh\n"
                                   "echo \"$*\" >> '" +
                                       (folder / "calls").string() +
                                       "'\n"
                                       "case \"$*\" in *--version*) echo 3.44.0; exit 0;; esac\n"
                                       "[ -e '" +
                                       (folder / "seen").string() + "' ] || cat '" +
                                       errors.string() + "' > '" + (folder / "seen").string() +
                                       "'\n" + action + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The environment of a program on the virtual screen that finds only this chooser.
    std::vector<EnvVar> environment(const std::string &display) const {
        return {{"SDL_VIDEO_DRIVER", "x11"},
                {"DISPLAY", display},
                {"SDL_FILE_DIALOG_DRIVER", "zenity"},
                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                {"PATH", folder_.string() + ":/usr/bin:/bin"},
                {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    }
    int chooserCalls() const {
        int n = 0;
        for (const std::string &line : lines(cx_test::readText(folder_ / "calls"))) {
            n += line.find("--file-selection") != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::string seen() const { return cx_test::readText(folder_ / "seen"); }

  private:
    std::filesystem::path folder_;
};

int countLines(const std::string &text, const std::string &line) {
    const std::vector<std::string> all = lines(text);
    return static_cast<int>(std::count(all.begin(), all.end(), line));
}

// A data folder the start cannot use is named, with its first missing file,
// before the chooser opens; leaving the chooser (SDL's zenity back end
// answers Cancel with one empty name) ends the start with the reason and the
// start-up failure code, and the chooser does not open again.
TEST_F(CorvexaProgramTest, UnusableDataFolderIsNamedAndCancellingItsChooserEndsTheStart) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the chooser on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    std::filesystem::remove(data_ / "hblk01.dat");
    const std::filesystem::path missing = out_ / "no-such-folder";
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {data_.path(), "The data folder \"" + data_.path().string() +
                           "\" cannot be used: hblk01.dat is missing."},
        {missing, "The data folder \"" + missing.string() + "\" does not exist."},
    };
    for (const auto &[folder, problem] : cases) {
        SCOPED_TRACE(problem);
        cx_test::TempDir bin("bin");
        const std::filesystem::path errors = out_ / "stderr.txt";
        StandInChooser chooser(bin.path(), errors, "exit 1");
        std::filesystem::remove_all(user_.path());
        std::filesystem::create_directories(user_.path());
        Program program({"-d", folder.string(), "-u", user_.path().string()}, output_,
                        chooser.environment(screen.display()), errors);
        EXPECT_EQ(program.wait(60s), 2) << cx_test::readText(errors);
        const std::string err = cx_test::readText(errors);
        const std::string cancelled = "Corvexa cannot start: no usable data folder was chosen.";
        EXPECT_EQ(countLines(err, problem), 1) << err;
        EXPECT_EQ(countLines(err, cancelled), 1) << err;
        EXPECT_EQ(chooser.chooserCalls(), 1);
        EXPECT_EQ(countLines(chooser.seen(), problem), 1) << "said only after the chooser opened";
        const std::string log = cx_test::readText(user_ / "game.log");
        EXPECT_NE(log.find("]: " + problem + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("]: " + cancelled + "\n"), std::string::npos) << log;
    }
}

// SIGINT and SIGTERM end the program at once while the data-folder chooser
// is up, chooser process and all: with an unusable folder as a cancelled
// start, with a good one (--settings) as an ordinary end.
TEST_F(CorvexaProgramTest, InterruptOrTerminationEndsTheProgramWhileTheChooserIsUp) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the chooser on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::TempDir broken("broken");
    cx_test::writeSyntheticDataSet(broken.path());
    std::filesystem::remove(broken / "col01.dat");
    struct Case {
        const char *name;
        std::vector<std::string> options;
        // What the chooser does: the real one is one process that waits for
        // the player; picking the broken folder brings up its refusal box.
        std::string action;
        int code;
    };
    const Case cases[] = {
        {"chooser at start", {"-d", broken.path().string()}, "exec sleep 600", 2},
        {"chooser on --settings", {"--settings", "-d", data_.path().string()}, "exec sleep 600", 0},
        {"refusal box",
         {"-d", broken.path().string()},
         "echo '" + broken.path().string() + "'; exit 0",
         2},
    };
    for (const Case &c : cases) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + c.name);
            cx_test::TempDir bin("bin");
            const std::filesystem::path errors = out_ / "stderr.txt";
            StandInChooser chooser(bin.path(), errors, c.action);
            std::filesystem::remove_all(user_.path());
            std::filesystem::create_directories(user_.path());
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"-u", user_.path().string()});
            Program program(args, output_, chooser.environment(screen.display()), errors);
            ASSERT_TRUE(waitFor([&] { return chooser.chooserCalls() == 1; }, 60s))
                << cx_test::readText(errors);
            std::vector<pid_t> standIn;
            ASSERT_TRUE(waitFor(
                [&] {
                    standIn = processesWithParent(program.pid());
                    return std::any_of(standIn.begin(), standIn.end(), processRuns);
                },
                30s));
            std::this_thread::sleep_for(300ms);
            const auto sent = std::chrono::steady_clock::now();
            program.sendSignal(signal);
            // Without the mend the program waits for the chooser for ever.
            EXPECT_EQ(program.wait(30s), c.code) << cx_test::readText(errors);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent);
            RecordProperty(std::string("ms_to_end_") + sigabbrev_np(signal) + "_" + c.name,
                           static_cast<int>(took.count()));
            EXPECT_TRUE(waitFor(
                [&] { return std::none_of(standIn.begin(), standIn.end(), processRuns); }, 15s))
                << "the chooser outlived the program";
            EXPECT_EQ(chooser.chooserCalls(), 1);
        }
    }
}

// A signal ends a running program without the quit screen, whose pause
// alone is two seconds; a player who quits from the menu still sees it.
TEST_F(CorvexaProgramTest, InterruptOrTerminationSkipsTheQuitScreen) {
    cx_test::writeSyntheticDataSet(data_.path());
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(user_.path());
        std::filesystem::create_directories(user_.path());
        Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_);
        const auto conf = user_ / "corvex.conf";
        ASSERT_TRUE(waitFor(
            [&] { return cx_test::readText(conf).find("play_intro=false") != std::string::npos; },
            60s))
            << cx_test::readText(output_);
        std::this_thread::sleep_for(1s);
        const auto sent = std::chrono::steady_clock::now();
        program.sendSignal(signal);
        EXPECT_EQ(program.wait(60s), 0) << cx_test::readText(output_);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent);
        RecordProperty(std::string("ms_to_end_") + sigabbrev_np(signal),
                       static_cast<int>(took.count()));
        EXPECT_LT(took, 1500ms);
    }
}

// Without an audio device the program says once that it runs without sound,
// and nothing about the sound and music files, which are all there: neither
// with a driver that does not exist nor through ALSA without a sound card,
// whose library has its own complaints.
TEST_F(CorvexaProgramTest, WithoutAnAudioDeviceOneLineSaysThereIsNoSound) {
    cx_test::writeSyntheticDataSet(data_.path());
    for (const char *driver : {"corvexa-no-such-audio", "alsa"}) {
        SCOPED_TRACE(driver);
        std::filesystem::remove_all(user_.path());
        std::filesystem::create_directories(user_.path());
        // The ALSA library keeps a few blocks of its own until exit, which the
        // leak check of a sanitized build would count against us.
        Program program(
            {"-d", data_.path().string(), "-u", user_.path().string()}, output_,
            {{"SDL_AUDIO_DRIVER", driver}, {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
        const auto conf = user_ / "corvex.conf";
        ASSERT_TRUE(waitFor(
            [&] { return cx_test::readText(conf).find("play_intro=false") != std::string::npos; },
            60s))
            << cx_test::readText(output_);
        // The intro film plays its sounds and asks for its music meanwhile.
        std::this_thread::sleep_for(2s);
        program.interrupt();
        EXPECT_EQ(program.wait(60s), 0) << cx_test::readText(output_);
        const std::string out = cx_test::readText(output_);
        if (std::string(driver) == "alsa" && out.find("No audio device") == std::string::npos) {
            continue; // this machine has a sound card
        }
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        int soundLines = 0;
        for (const std::string &line : lines(out)) {
            const bool aboutSound = line.find("sound") != std::string::npos ||
                                    line.find("Sound") != std::string::npos ||
                                    line.find("audio") != std::string::npos ||
                                    line.find("ALSA") != std::string::npos;
            soundLines += aboutSound ? 1 : 0;
            if (aboutSound) {
                EXPECT_EQ(line.rfind("INFO : No audio device (", 0), 0u) << line;
                EXPECT_NE(line.find("): the game runs without sound."), std::string::npos) << line;
            }
        }
        EXPECT_EQ(soundLines, 1) << out;
    }
}

TEST_F(CorvexaProgramTest, BrokenDataFolderWithoutDialogFailsWithItsReasons) {
    cx_test::writeSyntheticDataSet(data_.path());
    std::filesystem::remove(data_ / "hblk01.dat");
    Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_);
    int code = program.wait(60s);
    const std::string out = cx_test::readText(output_);
    EXPECT_EQ(code, 2) << out;
    const std::string problem =
        "The data folder \"" + data_.path().string() + "\" cannot be used: hblk01.dat is missing.";
    EXPECT_EQ(countLines(out, problem), 1) << out;
    // The rest of the reason follows; the error box says nothing more there.
    EXPECT_NE(out.find("\n" + problem + "\nThe data-folder dialog cannot be shown: "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("ERROR: "), std::string::npos) << out;
    EXPECT_EQ(cx_test::readText(user_ / "corvex.conf").find("data_signature=1"), std::string::npos);
}

TEST_F(CorvexaProgramTest, ChooserThatCannotBeShownFailsWithItsReasons) {
    cx_test::writeSyntheticDataSet(data_.path());
    std::filesystem::remove(data_ / "hblk01.dat");
    // A desktop session seems to be there, but the chooser cannot start: its
    // video driver does not exist. No display and no zenity, so that no
    // message box can open either.
    const std::filesystem::path errors = out_ / "stderr.txt";
    Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_,
                    {{"SDL_VIDEO_DRIVER", "corvexa-no-such-video"},
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvexa-bus"},
                     {"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"PATH", out_.path().string()}},
                    errors);
    const int code = program.wait(60s);
    const std::string err = cx_test::readText(errors);
    EXPECT_NE(code, 0) << cx_test::readText(output_) << err;
    EXPECT_NE(code, -1) << err;
    const std::string log = cx_test::readText(user_ / "game.log");
    for (const std::string &reason :
         {"The data folder \"" + data_.path().string() +
              "\" cannot be used: hblk01.dat is missing.",
          std::string("The data-folder dialog cannot be shown: no video: ")}) {
        EXPECT_NE(err.find(reason), std::string::npos) << err;
        EXPECT_NE(log.find(reason), std::string::npos) << log;
    }
}

// A fresh desktop-less machine has neither a desktop portal nor zenity:
// --settings asks for the data folder in a prompt inside the window instead
// of showing nothing. An interrupt cancels it, as leaving a dialog does.
TEST_F(CorvexaProgramTest, SettingsWithoutADesktopChooserAsksInTheWindow) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the window on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    Program program({"--settings", "-d", data_.path().string(), "-u", user_.path().string()},
                    output_,
                    {{"SDL_VIDEO_DRIVER", "x11"},
                     {"DISPLAY", screen.display()},
                     {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                     {"PATH", out_.path().string()},
                     {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    // The prompt's panel colour, which nothing else on the screen has.
    int panel = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            panel = screen.countPixels(26, 28, 36);
            return panel >= 5000;
        },
        60s))
        << panel << " pixels of the prompt\n"
        << cx_test::readText(output_);
    program.interrupt();
    EXPECT_EQ(program.wait(60s), 0) << cx_test::readText(output_);
    EXPECT_NE(cx_test::readText(user_ / "game.log")
                  .find("neither a desktop session bus nor zenity was found"),
              std::string::npos);
}

TEST_F(CorvexaProgramTest, CampaignThatCannotStartEndsWithCode2) {
    cx_test::writeSyntheticDataSet(data_.path());
    // The engine's own data found in the working folder, with a research
    // table that lacks the first projects.
    cx_test::TempDir work("work");
    std::filesystem::copy(std::filesystem::path(CORVEXA_SOURCE_DIR) / "data", work / "data",
                          std::filesystem::copy_options::recursive);
    cx_test::writeText(work / "data/ref/research.dat", "# nothing\n");
    Program program({"-d", data_.path().string(), "-u", user_.path().string()}, output_, {}, {},
                    work.path());
    const int code = program.wait(60s);
    const std::string out = cx_test::readText(output_);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("ERROR: Cannot load weapon research"), std::string::npos) << out;
}

// Starts with the given options, lets the loading screen run well past its
// 2000 ms, and quits; the program's output. With `staysUp`, no failed screen
// may have ended the program by then.
std::string playMission(const std::filesystem::path &data, const std::filesystem::path &user,
                        const std::filesystem::path &output, std::vector<std::string> options,
                        bool staysUp = true) {
    std::vector<std::string> args = {"-d", data.string(), "-u", user.string()};
    args.insert(args.end(), options.begin(), options.end());
    Program program(args, output);
    int code = program.wait(5s);
    if (staysUp) {
        EXPECT_EQ(code, -1) << cx_test::readText(output);
    }
    if (code == -1) {
        program.interrupt();
        code = program.wait(60s);
    }
    EXPECT_EQ(code, 0) << cx_test::readText(output);
    return cx_test::readText(output);
}

TEST_F(CorvexaProgramTest, MissionOptionLoadsTheMissionAndGoesOnToGameplay) {
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::writeText(out_ / "loadout.txt", "funds=5000\n");
    Program program({"-d", data_.path().string(), "-u", user_.path().string(), "-m", "1", "-c",
                     "BUY A SHIP::FRY MOBS", "-L", (out_ / "loadout.txt").string()},
                    output_);

    // The gameplay screen says in the log when its mission starts.
    const auto log = user_ / "game.log";
    ASSERT_TRUE(waitFor(
        [&] { return cx_test::readText(log).find("Mission starts") != std::string::npos; }, 60s))
        << cx_test::readText(output_) << cx_test::readText(log);
    // The mission runs a while before the interrupt ends the program.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(program.wait(0s), -1) << cx_test::readText(output_);
    program.interrupt();
    ASSERT_EQ(program.wait(60s), 0) << cx_test::readText(output_);

    const std::string out = cx_test::readText(output_);
    EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;
    const std::vector<std::string> logLines = lines(cx_test::readText(log));
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back(), "---- End of logging. ----");
    EXPECT_NE(std::find(logLines.begin(), logLines.end(),
                        "[INFO ] [GAME ] [GameplayMenu] [handleBeforeShow]: Mission starts"),
              logLines.end())
        << cx_test::readText(log);
    // The title film never started.
    EXPECT_NE(cx_test::readText(user_ / "corvex.conf").find("play_intro=true"), std::string::npos);
}

TEST_F(CorvexaProgramTest, MissionOfNoCountryIsACustomMissionFromTheMissionFolder) {
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::TempDir folder("missions");
    cx_test::syntheticMission1().write(folder / "game77.dat");
    cx_test::writeBytes(folder / "map01.dat", cx_test::syntheticTownMap());
    cx_test::syntheticBriefing(1, 0).write(folder / "miss77.dat");
    const std::string found = playMission(data_.path(), user_.path(), out_ / "second.txt",
                                          {"-m", "77", "-D", folder.path().string()});
    EXPECT_EQ(found.find("Failed to load mission"), std::string::npos) << found;
}

TEST_F(CorvexaProgramTest, HelpAndBadOptionsOpenNoLog) {
    struct Case {
        std::vector<std::string> options;
        int code;
        const char *said; // the help, or the reason and the way to the help
    };
    const std::string toHelp = "\nRun \"corvexa --help\" to see the options.\n";
    const Case cases[] = {
        {{"--help"}, 0, "--mission-dir"},
        {{"--no-such-option"}, 1, "--no-such-option is not an option"},
        {{"-m0"}, 1, "-m: 0 is not a mission number"},
        {{"-m", "-3"}, 1, "-m: -3 is not a mission number"},
        {{"--mission", "two"}, 1, "-m: two is not a mission number"},
        {{"-w", "big"}, 1, "-w: big is neither a scale factor (1 to 4) nor a size (WxH)"},
        {{"-z", "1,5"}, 1, "-z: 1,5 is not a zoom factor from 0.5 to 4"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-u", user_.path().string()});
        Program program(args, output_);
        EXPECT_EQ(program.wait(30s), c.code) << c.said;
        const std::string out = cx_test::readText(output_);
        if (c.code == 0) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        } else {
            // One line on what was wrong, one on the help, and not the help itself.
            EXPECT_NE(out.find(std::string("\n") + c.said + toHelp), std::string::npos) << out;
            EXPECT_EQ(out.find("--mission-dir"), std::string::npos) << out;
        }
        EXPECT_FALSE(std::filesystem::exists(user_ / "game.log")) << c.said;
    }
}

// Options the start cannot carry out end it with a failure code and the
// reason, before any screen: a mission that does not exist or cannot be
// read, a loadout file that is not there.
// A custom mission whose map, level or briefing file is damaged or missing
// is refused at once, naming that file, before any screen or film.
TEST_F(CorvexaProgramTest, StartThatCannotDoWhatItsOptionsAskEndsWithTheReason) {
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::TempDir folder("missions");
    const std::vector<uint8_t> level = cx_test::readFile(data_ / "game01.dat");
    folder.write("game42.dat", std::vector<uint8_t>(level.begin(), level.begin() + 4000));
    // Mission 77 of no country, its files in a folder of its own: whole but
    // for the one file each case spoils.
    auto mission77 = [](const std::string &name,
                        const std::function<void(cx_test::TempDir &)> &spoil) {
        auto dir = std::make_unique<cx_test::TempDir>(name);
        cx_test::syntheticMission1().write(*dir / "game77.dat");
        cx_test::writeBytes(*dir / "map01.dat", cx_test::syntheticTownMap());
        cx_test::syntheticBriefing(1, 0).write(*dir / "miss77.dat");
        spoil(*dir);
        return dir;
    };
    const auto badMap = mission77("bad-map", [](cx_test::TempDir &d) {
        const std::vector<uint8_t> map = cx_test::syntheticTownMap();
        // Its last column cut short.
        d.write("map01.dat", std::vector<uint8_t>(map.begin(), map.end() - 1));
    });
    const auto badBriefing = mission77(
        "bad-briefing", [](cx_test::TempDir &d) { d.write("miss77.dat", std::string()); });
    const auto noBriefing = mission77(
        "no-briefing", [](cx_test::TempDir &d) { std::filesystem::remove(d / "miss77.dat"); });
    struct Case {
        std::vector<std::string> options;
        std::string reason;
    };
    const Case cases[] = {
        {{"-m", "99"},
         "-m: mission 99 cannot be played. The level file game99.dat was not found in the data "
         "folder."},
        {{"-m", "42", "-D", folder.path().string()},
         "-m: mission 42 cannot be played. The level file " + (folder / "game42.dat").string() +
             " is damaged"},
        {{"-m", "77", "-D", badMap->path().string()},
         "-m: mission 77 cannot be played. The map file " + (*badMap / "map01.dat").string() +
             " is damaged: column ("},
        {{"-m", "77", "-D", badBriefing->path().string()},
         "-m: mission 77 cannot be played. The briefing file is damaged: " +
             (*badBriefing / "miss77.dat").string() + " is empty"},
        {{"-m", "77", "-D", noBriefing->path().string()},
         "-m: mission 77 cannot be played. The briefing file miss77.dat was not found in the data "
         "folder or the mission folder."},
        {{"-L", (out_ / "no-such-loadout.txt").string()},
         "-L: the loadout file \"" + (out_ / "no-such-loadout.txt").string() +
             "\" does not exist."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args = {"-d", data_.path().string(), "-u", user_.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Program program(args, output_);
        const int code = program.wait(60s);
        const std::string out = cx_test::readText(output_);
        EXPECT_EQ(code, 2) << out;
        // Said once, on one line of its own, and nothing else said wrong.
        const size_t at = out.find("\n" + c.reason);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        EXPECT_EQ(out.find(line, at + 1 + line.size()), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;
        EXPECT_EQ(out.find("Caldrith"), std::string::npos) << out;
        EXPECT_NE(cx_test::readText(user_ / "game.log").find(line), std::string::npos);
    }
}

// A window larger than the screen is refused, not cut down; the screen is an
// 800 x 600 virtual one. The error box waits for a click there, so the test
// reads the reason from standard error and then ends the program.
TEST_F(CorvexaProgramTest, WindowLargerThanTheScreenIsRefused) {
    cx_test::TempDir screenFolder("screen");
    VirtualScreen screen(screenFolder.path());
    if (screen.display().empty()) {
        GTEST_SKIP() << "no Xvfb to show the window on";
    }
    cx_test::writeSyntheticDataSet(data_.path());
    for (const auto &[scale, said] :
         {std::pair{"2", "-w 2: a window of 1280x800 does not fit on this screen."},
          std::pair{"900x500", "-w 900x500: a window of 900x500 does not fit on this screen."}}) {
        const std::filesystem::path errors = out_ / "stderr.txt";
        Program program({"-d", data_.path().string(), "-u", user_.path().string(), "-w", scale},
                        output_,
                        {{"SDL_VIDEO_DRIVER", "x11"},
                         {"DISPLAY", screen.display()},
                         {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}},
                        errors);
        EXPECT_TRUE(
            waitFor([&] { return cx_test::readText(errors).find(said) != std::string::npos; }, 60s))
            << cx_test::readText(errors);
        program.wait(1s);
        if (!program.exited()) {
            program.interrupt();
        }
        // The start-up failure code, whether the program left on its own or
        // was interrupted while its box was up; a hang is no pass.
        EXPECT_EQ(program.wait(30s), 2) << cx_test::readText(errors);
        // Said once: not again on standard output, nor twice on standard error.
        const std::string stderrText = cx_test::readText(errors);
        EXPECT_EQ(stderrText.find(said, stderrText.find(said) + 1), std::string::npos)
            << stderrText;
        EXPECT_EQ(cx_test::readText(output_).find(said), std::string::npos)
            << cx_test::readText(output_);
    }
}

} // namespace
