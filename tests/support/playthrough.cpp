/*
 * Runs the real App's main loop on a second thread in lockstep with the test. The constructor
 * saves process-wide state and installs a hook that makes the platform a FakeSystem. It also
 * routes every clock reading to onTicks. After each drawn frame, onTicks hands the turn to the
 * test and waits. step hands it back and waits for the next frame or for the loop to end, using
 * mutex_, cv_ and loopTurn_. run, waitFor and finish repeat step against elapsed_. stopLoop makes
 * the loop quit at its next clock reading.
 */
#include "support/playthrough.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <utf8.h>

#include "engine/app_context.h"
#include "engine/fli_menu.h"
#include "engine/system.h"
#include "game/campaign/game_controller.h"
#include "game/gameplay_menu.h"
#include "game/map_menu.h"
#include "game/map_renderer.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/map_object.h"
#include "support/screen_harness.h"
#include "support/synthetic_dataset.h"

namespace cx_test {

// Uses the shared synthetic data set and no beforeRun hook.
Playthrough::Playthrough(std::vector<std::string> options, unsigned int seed)
    : Playthrough(sharedSyntheticDataSet(), std::move(options), {}, seed) {}

Playthrough::Playthrough(const std::filesystem::path &dataFolder, std::vector<std::string> options,
                         const std::function<void(Playthrough &)> &beforeRun, unsigned int seed)
    : savedFolders_(cx_utl::File::folders()), savedHooks_(cx_eng::platformHooks()),
      savedBlocks_(g_Blocks), savedColours_(g_kallorine_color_id) {
    // From here on, the System the App creates is the double, which the cast below relies on.
    cx_eng::installPlatformHooks({[] { return std::make_unique<FakeSystem>(); }, nullptr});
    cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    // Settings go into the temporary user folder and point at this data folder and the temporary
    // saves folder.
    useTestSettings(user_, dataFolder, saves_.path());
    // Seeding rand makes random choices repeat from run to run.
    std::srand(seed);
    app_ = std::make_unique<App>();
    // This must come after the App is built, because creating the App is what makes the System
    // singleton.
    system_ = static_cast<FakeSystem *>(cx_eng::System::singleton());
    system_->setOnGetTicks([this](FakeSystem &fake) { onTicks(fake); });
    if (beforeRun) {
        beforeRun(*this);
    }
    // argv points into these strings while the thread runs, so they stay in a member and are not
    // rebuilt on the thread.
    args_ = {"corvexa", "-d", dataFolder.string(), "-u", user_.path().string()};
    args_.insert(args_.end(), options.begin(), options.end());
    loop_ = std::thread([this] {
        std::vector<char *> argv;
        for (std::string &a : args_) {
            argv.push_back(a.data());
        }
        // Blocks until the program quits, which it does through a close event or through
        // onQuitHandler when aborted.
        int code = app_->run(static_cast<int>(argv.size()), argv.data());
        app_->destroy();
        std::lock_guard<std::mutex> lock(mutex_);
        exitCode_ = code;
        ended_ = true;
        // Handing the turn back and marking the end releases a test waiting in step.
        loopTurn_ = false;
        cv_.notify_all();
    });
}

Playthrough::~Playthrough() {
    // The loop thread uses app_, so it must be joined before app_ is released.
    stopLoop();
    app_.reset();
    g_Blocks = savedBlocks_;
    g_kallorine_color_id = savedColours_;
    // This flag is not saved: it is reset to false whatever it held before.
    cx_knl::PedInstance::player_invulnerable_ = false;
    cx_utl::File::overrideExecutableDirectory(std::nullopt);
    cx_utl::File::setFolders(savedFolders_);
    cx_eng::installPlatformHooks(savedHooks_);
}

void Playthrough::stopLoop() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A loop waiting in onTicks wakes with its turn and sees abort_.
        abort_ = true;
        loopTurn_ = true;
        cv_.notify_all();
    }
    // The lock is released before the join, because the loop needs mutex_ both to see abort_ and
    // to record its end. When finish already joined the thread, it is no longer joinable and the
    // join is skipped.
    if (loop_.joinable()) {
        loop_.join();
    }
}

// On the loop's thread, at every reading of the clock. The first reading
// after a drawn frame is the top of the next pass of the loop: there the
// loop waits for the test's turn to end.
void Playthrough::onTicks(FakeSystem &fake) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (abort_) {
        app_->onQuitHandler(nullptr);
        return;
    }
    // Clock readings with no screen update since the last clear fall inside a frame and do not
    // hand over the turn.
    if (fake.countOf(DrawOp::UpdateScreen) == 0) {
        return;
    }
    // Frames are not kept: a long run would hold every drawing call.
    fake.clearDrawCalls();
    // A drawn frame is a pass of at least kFrameMs of the clock; the loop
    // sleeps the rest of each frame, so frames are exactly that apart.
    started_ = true;
    // Time advances only per drawn frame, so elapsed_ is always a multiple of kFrameMs.
    elapsed_ += kFrameMs;
    if (freeRun_) {
        return;
    }
    // The turn goes to the test, and the loop sleeps until step or stopLoop gives it back.
    loopTurn_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return loopTurn_; });
    // stopLoop may have given the turn back, in which case the loop quits instead of drawing
    // again.
    if (abort_) {
        app_->onQuitHandler(nullptr);
    }
}

// Does nothing once the loop has ended. Otherwise it wakes the loop and returns after its next
// drawn frame, or after the program ends.
void Playthrough::step() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_) {
        return;
    }
    loopTurn_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !loopTurn_ || ended_; });
}

void Playthrough::run(unsigned int ms) {
    // The first frame is run before the deadline is taken, because elapsed_ only counts from the
    // first drawn frame.
    if (!started_) {
        step();
    }
    uint32_t until = elapsed_ + ms;
    // Steps continue while short of the deadline, so a span that is not a multiple of kFrameMs
    // gets one extra frame. Once the loop has started, run(0) runs no frame at all.
    while (!ended_ && elapsed_ < until) {
        step();
    }
}

cx_eng::Menu *Playthrough::current() {
    // Once ended, the thread has already destroyed the App's screens.
    return ended_ ? nullptr : app_->menuManager().currentMenu();
}

int Playthrough::currentId() {
    cx_eng::Menu *menu = current();
    return menu != nullptr ? menu->getId() : -1;
}

GameSession &Playthrough::session() {
    return app_->controller().gameSession();
}

bool Playthrough::waitFor(int id, unsigned int boundMs, bool skipFilms) {
    if (!started_) {
        step();
    }
    uint32_t until = elapsed_ + boundMs;
    while (!ended_) {
        cx_eng::MenuManager &menus = app_->menuManager();
        cx_eng::Menu *menu = current();
        // A screen change that is queued or under way means the matching screen is about to leave.
        bool pending = menus.nextMenuId() != cx_eng::Menu::kMenuIdNoMenu || menus.isSwitching();
        if (menu != nullptr && menu->getId() == id && !pending) {
            return true;
        }
        // The match is tested before the deadline, so a screen reached on the last frame still
        // counts.
        if (elapsed_ >= until) {
            return false;
        }
        // A film that waits on its last frame goes on at a key; the
        // transition film between screens is left to play.
        if (skipFilms && menu != nullptr && menu->getId() != id &&
            dynamic_cast<cx_eng::FliMenu *>(menu) != nullptr &&
            menu->getId() != cx_eng::Menu::kMenuIdFliTransition) {
            // Escape is queued again on every frame while the film is current.
            system_->pushKey(cx_eng::KEY_ESCAPE);
        }
        step();
    }
    return false;
}

void Playthrough::moveMouse(int x, int y) {
    system_->setMousePos({x, y});
    system_->pushMouseMotion(x, y);
    step();
}

namespace {

// The live state's bit of a mouse button.
int buttonBit(int button) {
    // Button 1 gives bit 1 and button 3 gives bit 4.
    return 1 << (button - 1);
}

} // namespace

void Playthrough::mouseDown(int x, int y, int button, int keyMods) {
    // The motion event is sent with no buttons, as it comes before the press, while the live state
    // already shows the button held.
    system_->setMousePos({x, y}, buttonBit(button));
    system_->pushMouseMotion(x, y, 0, keyMods);
    system_->pushMouseDown(x, y, static_cast<uint8_t>(button), keyMods);
    step();
}

void Playthrough::mouseUp(int x, int y, int button, int keyMods) {
    // The live state is cleared, but the motion event still carries the button, as it comes before
    // the release.
    system_->setMousePos({x, y}, 0);
    system_->pushMouseMotion(x, y, buttonBit(button), keyMods);
    system_->pushMouseUp(x, y, static_cast<uint8_t>(button), keyMods);
    step();
}

void Playthrough::drag(cx_eng::Point2D from, cx_eng::Point2D to, int button) {
    mouseDown(from.x, from.y, button);
    // The mouse moves through the midpoint and then the end, one frame each. For example, (10, 10)
    // to (30, 50) passes (20, 30).
    const cx_eng::Point2D half{(from.x + to.x) / 2, (from.y + to.y) / 2};
    for (const cx_eng::Point2D &p : {half, to}) {
        system_->setMousePos(p, buttonBit(button));
        system_->pushMouseMotion(p.x, p.y, buttonBit(button));
        step();
    }
    mouseUp(to.x, to.y, button);
}

void Playthrough::holdKey(cx_eng::CX_KeyCode key, unsigned int ms) {
    // Screens that poll the key see it down for the whole span, but they receive only one key
    // event.
    system_->setKeyPressed(key, true);
    system_->pushKey(key);
    run(ms);
    system_->setKeyPressed(key, false);
}

void Playthrough::holdModifiers(int keyMods) {
    // Only the live state changes; queued events keep their own modifiers.
    system_->setKeyModState(keyMods);
}

void Playthrough::click(int x, int y, int button, int keyMods) {
    system_->setMousePos({x, y});
    system_->pushMouseMotion(x, y, 0, keyMods);
    // Press and release are queued together, so the screen handles both in one event pass.
    system_->pushMouseDown(x, y, static_cast<uint8_t>(button), keyMods);
    system_->pushMouseUp(x, y, static_cast<uint8_t>(button), keyMods);
    step();
}

void Playthrough::press(cx_eng::CX_KeyCode key, int keyMods) {
    system_->pushKey(key, keyMods);
    step();
}

void Playthrough::type(std::string_view text) {
    auto it = text.begin();
    while (it != text.end()) {
        // Each UTF-8 sequence becomes one char event with its code point, and the whole text goes
        // in a single frame.
        system_->pushChar(utf8::next(it, text.end()));
    }
    step();
}

std::string Playthrough::text(std::string_view key) {
    return languageText(*cx_eng::AppContext::singleton(), key);
}

cx_eng::Option *Playthrough::findOption(std::string_view labelKey) {
    return findOptionLabelled(current(), *cx_eng::AppContext::singleton(), labelKey);
}

bool Playthrough::clickLabel(std::string_view labelKey) {
    cx_eng::Option *option = findOption(labelKey);
    if (option == nullptr) {
        return false;
    }
    // The click aims at the centre of the option's rectangle.
    click(option->getX() + option->getWidth() / 2, option->getY() + option->getHeight() / 2);
    return true;
}

namespace {

// Where the gameplay screen's map view shows a point of the map.
cx_eng::Point2D viewPoint(const cx_knl::Map &map, const MapRenderer &renderer,
                          const cx_knl::TilePoint &at) {
    cx_eng::Point2D pixel;
    // The tile is projected to a map pixel. The scroll is subtracted and the result is scaled by
    // the zoom, then shifted right past the panel. For example, pixel x 300, scroll 100 and zoom 2
    // give the panel width plus 100.
    map.tileToScreenPoint(at, &pixel);
    const cx_eng::Point2D scroll = renderer.scrollPosition();
    const double zoom = cx_eng::g_mapZoom;
    return {MapRenderer::kGameplayPanelWidth + static_cast<int>((pixel.x - scroll.x) / zoom),
            static_cast<int>((pixel.y - scroll.y) / zoom)};
}

// Inside the map view, right of the panel.
bool inMapView(const cx_eng::Point2D &p) {
    // The boundary is strict, so a point on the panel's right edge does not count.
    return p.x > MapRenderer::kGameplayPanelWidth && p.x < cx_eng::kScreenWidth && p.y >= 0 &&
           p.y < cx_eng::kScreenHeight;
}

} // namespace

std::optional<cx_eng::Point2D> Playthrough::tileOnScreen(const cx_knl::TilePoint &tile) {
    auto *gameplay = currentAs<GameplayMenu>();
    cx_knl::Mission *mission = app_->controller().missions().mission();
    if (gameplay == nullptr || mission == nullptr || mission->getMap() == nullptr) {
        return std::nullopt;
    }
    MapRenderer &renderer = gameplay->mapRenderer();
    // The offsets 128, 128 aim at the middle of the tile's floor.
    const cx_eng::Point2D guess = viewPoint(
        *mission->getMap(), renderer, cx_knl::TilePoint(tile.tx, tile.ty, tile.tz, 128, 128, 0));
    // Rounding can land on a neighbour: look around for a point the
    // renderer reads back as the tile.
    for (int r = 0; r <= 4; ++r) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                cx_eng::Point2D p{guess.x + dx, guess.y + dy};
                if (!inMapView(p)) {
                    continue;
                }
                // The point counts only when the renderer's own mouse mapping reads it back as the
                // tile.
                cx_knl::TilePoint back = renderer.getTilePointFromMouse(p);
                if (back.tx == tile.tx && back.ty == tile.ty) {
                    return p;
                }
            }
        }
    }
    return std::nullopt;
}

bool Playthrough::clickTile(const cx_knl::TilePoint &tile, int button) {
    std::optional<cx_eng::Point2D> p = tileOnScreen(tile);
    if (!p) {
        return false;
    }
    click(p->x, p->y, button);
    return true;
}

std::optional<cx_eng::Point2D> Playthrough::objectOnScreen(cx_knl::MapObject *object) {
    auto *gameplay = currentAs<GameplayMenu>();
    cx_knl::Mission *mission = app_->controller().missions().mission();
    if (gameplay == nullptr || object == nullptr || mission == nullptr ||
        mission->getMap() == nullptr) {
        return std::nullopt;
    }
    MapRenderer &renderer = gameplay->mapRenderer();
    // This moves the view for the rest of the test, so the object is on screen before searching.
    renderer.centerMapOnTile(object->position());
    const cx_eng::Point2D foot = viewPoint(*mission->getMap(), renderer, object->position());
    // The sprite stands above its foot point.
    for (int dy = 0; dy >= -48; dy -= 2) {
        for (int dx = -16; dx <= 16; dx += 2) {
            cx_eng::Point2D p{foot.x + dx, foot.y + dy};
            if (!inMapView(p)) {
                continue;
            }
            gameplay->updateCursorFromTarget(p);
            if (gameplay->hoveredObject() == object) {
                return p;
            }
        }
    }
    return std::nullopt;
}

std::optional<cx_eng::Point2D> Playthrough::countryOnScreen(int country) {
    auto *map = currentAs<MapMenu>();
    if (map == nullptr) {
        return std::nullopt;
    }
    // Every second pixel is scanned in rows, from the top left. The first hit is then moved 4
    // pixels right and down when that point is still the country.
    for (int y = 0; y < cx_eng::kScreenHeight; y += 2) {
        for (int x = 0; x < cx_eng::kScreenWidth; x += 2) {
            if (map->countryAt({x, y}) == country) {
                // Two steps in, away from the sprite's edge where possible.
                const cx_eng::Point2D in{x + 4, y + 4};
                return map->countryAt(in) == country ? in : cx_eng::Point2D{x, y};
            }
        }
    }
    return std::nullopt;
}

int Playthrough::finish(unsigned int boundMs) {
    if (!started_) {
        step();
    }
    uint32_t until = elapsed_ + boundMs;
    // The close event is queued once, and the loop then runs until it ends or the bound passes.
    system_->pushQuit();
    while (!ended_ && elapsed_ < until) {
        step();
    }
    if (!ended_) {
        // On a timeout the thread keeps running, and the destructor's stopLoop aborts it.
        return -1;
    }
    // The join makes exitCode_ final before it is read.
    loop_.join();
    return exitCode_;
}

std::string Playthrough::logText() const {
    std::string out;
    // Every game.log under the user folder is joined, in the order the directory walk yields them.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(user_.path())) {
        if (entry.path().filename() == "game.log") {
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            out += s.str();
        }
    }
    return out;
}

std::string Playthrough::logErrors() const {
    std::istringstream in(logText());
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        // The log marks an error "[ERROR]"; "ERROR:" is standard output's mark.
        if (line.find("[ERROR]") != std::string::npos || line.find("ERROR:") != std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

} // namespace cx_test
