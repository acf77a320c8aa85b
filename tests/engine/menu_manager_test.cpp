/*
 * Drives MenuManager with TestMenu screens built on demand by TestFactory, and checks when
 * switches happen and which screen receives input. A gotoMenu request is taken up only at the next
 * handleTick. A screen may then be cached or rebuilt, reached through a show or leave film played
 * by the FliMenu screen, or replaced by the logout screen, which quits after about two seconds.
 * MenuRoutingTest then checks, inside one shown screen, how keys and mouse events reach hot keys,
 * widgets and the screen's own hooks.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/fli_menu.h"
#include "engine/initialization_failed_exception.h"
#include "engine/list_box.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"
#include "engine/menu_transitions.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/text_field.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/event_manager.h"
#include "utils/file.h"

namespace {

using namespace cx_eng;
using cx_test::FliWriter;

// A screen that counts its hooks and records what reaches it.
class TestMenu : public Menu {
  public:
    // The fourth Menu argument is passed as true for every test screen. cursorKind_ 1 is the value
    // that later shows as the menu cursor in the fake system.
    TestMenu(MenuManager *manager, int id, int parent, bool cacheable)
        : Menu(manager, id, parent, true) {
        cacheable_ = cacheable;
        cursorKind_ = 1;
    }
    bool handleBeforeShow() override {
        ++shows;
        // A refusing screen sets the shared error text, and the manager is expected to report
        // exactly that text in its error box.
        if (!acceptShow) {
            cx_utl::Error::errorMsg_ = "screen refused";
        }
        return acceptShow;
    }
    void handleLeave() override { ++leaves; }
    bool handleTick(unsigned int) override { return tickResult; }
    // Returning false from the key and mouse hooks lets the tests check only what reached the
    // screen, not any handling by it.
    bool handleUnMappedKey(CX_Key key) override {
        unmapped.push_back(key.keyCode);
        return false;
    }
    void handleAction(const ActionDesc &desc) override { actions.push_back(desc.id); }
    bool handleMouseDown(Point2D, int) override {
        ++presses;
        return false;
    }
    void handleMouseUp(Point2D, int) override { ++releases; }

    int shows = 0;
    int leaves = 0;
    int presses = 0;
    int releases = 0;
    bool acceptShow = true;
    bool tickResult = true;
    std::vector<int> unmapped;
    std::vector<int> actions;
};

class TestFactory : public MenuFactory {
  public:
    Menu *createCustomMenu(int id) override {
        // Ids of 20 and above have no screen, which lets a test request a screen that can never be
        // built.
        if (id >= 20) {
            return nullptr;
        }
        ++built[id];
        auto *menu =
            new TestMenu(manager_, id, parent.count(id) ? parent[id] : 0, !uncached.count(id));
        if (refused.count(id)) {
            menu->acceptShow = false;
        }
        return menu;
    }
    // Ids without an entry get no film; the film tests show that such a switch happens directly.
    const char *getShowAnimation(int id) override { return show.count(id) ? show[id].c_str() : ""; }
    const char *getLeaveAnimation(int id) override {
        return leave.count(id) ? leave[id].c_str() : "";
    }

    std::map<int, int> built;
    std::map<int, int> parent;
    std::map<int, bool> uncached;
    std::map<int, bool> refused;
    std::map<int, std::string> show;
    std::map<int, std::string> leave;
};

class MenuManagerTest : public ::testing::Test {
  protected:
    // The data folder is pointed at a temporary directory, and the previous folders are saved
    // first so the destructor can restore them.
    MenuManagerTest() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(data_.path().string());
        // Two 8×4 pattern frames make one short film, written under both names that the show and
        // leave animations use.
        std::vector<std::vector<uint8_t>> pictures{FliWriter::pattern(8, 4, 0),
                                                   FliWriter::pattern(8, 4, 1)};
        auto film = FliWriter::film(8, 4, pictures, FliWriter::rampPalette());
        data_.write("show.dat", film);
        data_.write("leave.dat", film);
        factory_ = new TestFactory;
        manager_ = std::make_unique<MenuManager>(factory_);
    }
    ~MenuManagerTest() override {
        // The manager is destroyed before it is released, and the folders are restored only after
        // that.
        manager_->destroy();
        manager_.reset();
        cx_utl::File::setFolders(saved_);
    }

    TestMenu *current() { return dynamic_cast<TestMenu *>(manager_->currentMenu()); }
    void tick(unsigned int ms = 30) { manager_->handleTick(ms); }
    // Ticks until a screen other than the film screen is current.
    void tickThroughFilms() {
        // Capped at 50 ticks so a film that never ends cannot hang the test. The null check covers
        // ticks where no screen is current.
        for (int i = 0; i < 50 && manager_->currentMenu() != nullptr &&
                        manager_->currentMenu()->getId() == Menu::kMenuIdFliTransition;
             ++i) {
            tick();
        }
    }
    void quit() {
        CX_Event event;
        event.type = EVENT_QUIT;
        manager_->handleEvent(event);
    }
    // A new manager and factory, as at start-up.
    void resetManager() {
        // A fresh factory and manager give each case in a loop the same starting state, with empty
        // counters.
        manager_->destroy();
        factory_ = new TestFactory;
        manager_ = std::make_unique<MenuManager>(factory_);
    }
    void key(CX_KeyCode code) {
        CX_Event event;
        event.type = EVENT_KEY;
        event.key = CX_Key{code, 0};
        manager_->handleEvent(event);
    }

    cx_test::FakeSystem system_;
    AppContext context_;
    SoundManager sound_;
    MusicManager music_;
    cx_test::TempDir data_{"data"};
    cx_utl::File::Folders saved_;
    TestFactory *factory_;
    std::unique_ptr<MenuManager> manager_;
};

TEST_F(MenuManagerTest, SwitchHappensAtTheNextTickAndOnlyTheLastRequestCounts) {
    // Both requests come before any tick, so only the later one is built and screen 1 is never
    // created.
    manager_->gotoMenu(1);
    manager_->gotoMenu(2);
    EXPECT_EQ(manager_->currentMenu(), nullptr);
    tick();
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->getId(), 2);
    EXPECT_EQ(factory_->built.count(1), 0u);
    EXPECT_FALSE(manager_->isSwitching());
    EXPECT_EQ(system_.cursor(), cx_test::FakeCursor::Menu);
    EXPECT_TRUE(system_.cursorVisible());
}

TEST_F(MenuManagerTest, InputWaitsWhileASwitchIsPendingButPressTimeRestarts) {
    manager_->gotoMenu(1);
    tick();
    // The press time set here is expected to be back to 0 once a new switch is pending and a press
    // arrives.
    manager_->addPressTime(500);
    manager_->gotoMenu(2);
    CX_Event press;
    press.type = EVENT_MOUSE_DOWN;
    press.button = 1;
    // This press arrives while the switch to screen 2 is pending, so no screen receives it.
    manager_->handleEvent(press);
    EXPECT_EQ(current()->presses, 0);
    EXPECT_EQ(manager_->pressTime(), 0u);
    tick();
    // After the tick screen 2 is current and receives the press.
    manager_->handleEvent(press);
    EXPECT_EQ(current()->presses, 1);
    CX_Event release;
    release.type = EVENT_MOUSE_UP;
    manager_->handleEvent(release);
    EXPECT_TRUE(manager_->isButtonReleased());
    EXPECT_EQ(current()->releases, 1);
}

TEST_F(MenuManagerTest, CacheableScreensAreKeptOthersRebuilt) {
    factory_->uncached[2] = true;
    manager_->gotoMenu(1);
    tick();
    Menu *first = manager_->currentMenu();
    manager_->gotoMenu(2);
    tick();
    // current() is now screen 2, freshly built, so it has no leaves yet.
    EXPECT_EQ(current()->leaves, 0);
    manager_->gotoMenu(1);
    tick();
    // Screen 1 was cached, so the same object returns. It was shown twice and left once, when
    // screen 2 replaced it.
    EXPECT_EQ(manager_->currentMenu(), first);
    EXPECT_EQ(current()->shows, 2);
    EXPECT_EQ(current()->leaves, 1);
    manager_->gotoMenu(2);
    tick();
    EXPECT_EQ(factory_->built[1], 1);
    // Screen 1 was built once, while uncached screen 2 was built again on its second visit.
    EXPECT_EQ(factory_->built[2], 2);
}

TEST_F(MenuManagerTest, EscapeGoesToTheParentAndToItselfAgain) {
    factory_->parent[2] = 1;
    factory_->parent[3] = 3;
    manager_->gotoMenu(2);
    tick();
    // Escape requests the parent, and that request, like any other, takes effect at the next tick.
    key(KEY_ESCAPE);
    tick();
    EXPECT_EQ(current()->getId(), 1);
    manager_->gotoMenu(3);
    tick();
    key(KEY_ESCAPE);
    tick();
    // A screen that is its own parent is left and shown again, rather than ignored.
    EXPECT_EQ(current()->getId(), 3);
    EXPECT_EQ(current()->leaves, 1);
    EXPECT_EQ(current()->shows, 2);
}

TEST_F(MenuManagerTest, ShowAndLeaveFilmsPlayThroughTheFilmScreen) {
    factory_->leave[1] = "leave.dat";
    factory_->show[2] = "show.dat";
    // The first screen of the run with a show film: the film comes first.
    manager_->gotoMenu(2);
    tick();
    ASSERT_EQ(manager_->currentMenu()->getId(), Menu::kMenuIdFliTransition);
    tickThroughFilms();
    EXPECT_EQ(current()->getId(), 2);

    manager_->gotoMenu(1);
    tick();
    EXPECT_EQ(current()->getId(), 1); // no film for either

    manager_->gotoMenu(2);
    tick();
    auto *film = dynamic_cast<FliMenu *>(manager_->currentMenu());
    ASSERT_NE(film, nullptr);
    // Leaving 1 for 2 queues both films in order: screen 1's leave film, then screen 2's show
    // film. Each carries its own event table, a 66 ms frame delay and cannot be skipped.
    ASSERT_EQ(film->fliList().size(), 2u);
    EXPECT_EQ(film->fliList()[0].name, "leave.dat");
    EXPECT_EQ(film->fliList()[0].events, transition_leave_event);
    EXPECT_EQ(film->fliList()[0].frameDelay, 66u);
    EXPECT_FALSE(film->fliList()[0].skippable);
    EXPECT_EQ(film->fliList()[1].name, "show.dat");
    EXPECT_EQ(film->fliList()[1].events, transition_show_event);
    EXPECT_EQ(film->getNextMenuId(), 2);
    EXPECT_EQ(transition_leave_event[0].frame, 1);
    EXPECT_EQ(transition_leave_event[0].sound, 21u);
    // A click does not skip a transition.
    CX_Event press;
    press.type = EVENT_MOUSE_DOWN;
    // The click does not skip the films, and after them screen 2 is current.
    manager_->handleEvent(press);
    tickThroughFilms();
    EXPECT_EQ(current()->getId(), 2);
    EXPECT_TRUE(manager_->isCached(Menu::kMenuIdFliTransition));
    // The film screen stays cached, but its list is emptied once the films have played.
    EXPECT_TRUE(manager_->getFliTransitionMenu()->fliList().empty());
}

TEST_F(MenuManagerTest, MissingTransitionFilmSendsTheErrorBoxWithItsReason) {
    factory_->show[2] = "nofilm.dat";
    manager_->gotoMenu(2);
    tick();
    ASSERT_EQ(system_.errors().size(), 1u);
    EXPECT_NE(system_.errors()[0].find("nofilm.dat"), std::string::npos);
    // A film that cannot be read reports its name in the error box and sends the manager to
    // logout.
    EXPECT_EQ(manager_->nextMenuId(), Menu::kMenuIdLogout);
}

TEST_F(MenuManagerTest, RefusedOrFailingScreenLeadsToLogoutWhichQuits) {
    struct QuitCounter {
        int count = 0;
        void onQuit(QuitEvent *) { ++count; }
    } counter;
    // The listener points at a stack object, so it is removed at the end of the test.
    ListenerHandle handle = EventManager::listen<QuitEvent>(&counter, &QuitCounter::onQuit);

    struct Case {
        bool refuseShow;
        const char *error;
    };
    for (const Case &c : {Case{true, "screen refused"}, Case{false, "tick failed"}}) {
        SCOPED_TRACE(c.error);
        resetManager();
        counter.count = 0;
        if (c.refuseShow) {
            factory_->refused[4] = true;
        }
        manager_->gotoMenu(4);
        tick();
        if (!c.refuseShow) {
            current()->tickResult = false;
            cx_utl::Error::errorMsg_ = c.error;
            tick();
        }
        ASSERT_FALSE(system_.errors().empty());
        EXPECT_EQ(system_.errors().back(), c.error);
        // A screen that refused to show is not kept in the cache. A screen whose tick failed was
        // shown first and so stays cached.
        EXPECT_EQ(manager_->isCached(4), !c.refuseShow);
        if (c.refuseShow) {
            // The refusal is found during the switch itself, so one more tick is needed before
            // logout becomes current.
            tick();
        }
        ASSERT_NE(manager_->currentMenu(), nullptr);
        EXPECT_EQ(manager_->currentMenu()->getId(), Menu::kMenuIdLogout);
        EXPECT_FALSE(system_.cursorVisible());
        // With 30 ms ticks after logout is current, 66 ticks make 1980 ms, short of two seconds.
        // The next tick makes 2010 ms and sends QuitEvent exactly once.
        for (int i = 0; i < 66; ++i) {
            tick();
        }
        EXPECT_EQ(counter.count, 0);
        tick();
        EXPECT_EQ(counter.count, 1);
    }
    EventManager::remove_callback(handle);
}

TEST_F(MenuManagerTest, NothingReplacesARequestedLogout) {
    struct Case {
        const char *what;
        std::function<void()> interfere;
    };
    // Each case interferes after a quit request but before the tick that takes it up, so logout
    // must win over a new request, a repeated quit or a destroy followed by gotoMenu.
    const Case cases[] = {
        {"a screen asks for another", [this] { manager_->gotoMenu(2); }},
        {"a second quit", [this] { quit(); }},
        {"a reload asks for the first screen",
         [this] {
             manager_->destroy();
             manager_->gotoMenu(1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetManager();
        manager_->gotoMenu(1);
        tick();
        quit();
        c.interfere();
        tick();
        ASSERT_NE(manager_->currentMenu(), nullptr);
        Menu *logout = manager_->currentMenu();
        EXPECT_EQ(logout->getId(), Menu::kMenuIdLogout);
        // Once shown, it is not started over: its two seconds keep running.
        manager_->gotoMenu(2);
        quit();
        tick();
        EXPECT_EQ(manager_->currentMenu(), logout);
        EXPECT_FALSE(manager_->isSwitching());
    }
}

TEST_F(MenuManagerTest, QuitEventLeavesThroughTheLeaveFilm) {
    factory_->leave[1] = "leave.dat";
    manager_->gotoMenu(1);
    tick();
    CX_Event quit;
    quit.type = EVENT_QUIT;
    manager_->handleEvent(quit);
    tick();
    EXPECT_EQ(manager_->currentMenu()->getId(), Menu::kMenuIdFliTransition);
    // The quit still plays screen 1's leave film before logout appears.
    tickThroughFilms();
    EXPECT_EQ(manager_->currentMenu()->getId(), Menu::kMenuIdLogout);
}

TEST_F(MenuManagerTest, FactoryWithoutTheScreenRetriesEachTick) {
    manager_->gotoMenu(25);
    // With no screen built, the request stays pending and is tried again on each tick.
    tick();
    tick();
    EXPECT_EQ(manager_->currentMenu(), nullptr);
    EXPECT_EQ(manager_->nextMenuId(), 25);
    EXPECT_TRUE(manager_->isSwitching());
}

TEST_F(MenuManagerTest, AudioOverlayFadesDuringItsLastMoments) {
    struct Case {
        unsigned int left;
        int alpha;
    };
    // The overlay stays fully opaque from 700 ms upward and fades below that. The values fit left
    // × 255 / 700 with truncation: 699 gives 254, 350 gives 127 and 2 gives 0.
    for (Case c : {Case{2500, 255}, Case{700, 255}, Case{699, 254}, Case{350, 127}, Case{2, 0},
                   Case{0, 0}}) {
        EXPECT_EQ(MenuManager::computeAudioOverlayAlpha(c.left), c.alpha) << c.left;
    }
    CX_Event volume;
    volume.type = EVENT_VOLUME_CHANGED;
    volume.isMusic = true;
    manager_->handleEvent(volume);
    EXPECT_EQ(manager_->audioOverlayTimeLeft(), 2500u);
    EXPECT_TRUE(manager_->isAudioOverlayForMusic());
    // A 2600 ms tick goes past the 2500 ms left; the time must stop at 0 and not wrap around the
    // unsigned value.
    tick(2600);
    EXPECT_EQ(manager_->audioOverlayTimeLeft(), 0u);
}

TEST_F(MenuManagerTest, HandlersReceiveTheirEvents) {
    int command = 0;
    double zoom = 0;
    int reloads = 0;
    manager_->setCommandHandler([&](int c) { command = c; });
    manager_->setZoomHandler([&](double z) { zoom = z; });
    manager_->setReloadHandler([&] { ++reloads; });
    CX_Event event;
    event.type = EVENT_MENU_COMMAND;
    event.command = 3002;
    manager_->handleEvent(event);
    event.type = EVENT_ZOOM_CHANGED;
    event.zoom = 2.5;
    manager_->handleEvent(event);
    event.type = EVENT_RELOAD_DATA;
    manager_->handleEvent(event);
    EXPECT_EQ(command, 3002);
    EXPECT_EQ(zoom, 2.5);
    EXPECT_EQ(reloads, 1);
}

TEST_F(MenuManagerTest, MenuPaletteIsCheckedAndExpanded) {
    EXPECT_THROW(manager_->loadMenuPalette(), InitializationFailedException);
    // A palette of 767 bytes, one short of 256 × 3, is refused, and the message names the file.
    data_.write("mselect.pal", std::vector<uint8_t>(767, 1));
    try {
        manager_->loadMenuPalette();
        FAIL() << "a short palette must be refused";
    } catch (const InitializationFailedException &e) {
        EXPECT_NE(std::string(e.what()).find("mselect.pal"), std::string::npos);
    }
    std::vector<uint8_t> palette(768, 0);
    palette[252 * 3] = 63;
    palette[252 * 3 + 1] = 32;
    palette[16 * 3 + 2] = 1;
    data_.write("mselect.pal", palette);
    manager_->loadMenuPalette();
    // Six-bit components are widened to eight bits: 63 becomes 255, 32 becomes 130 and 1 becomes
    // 4. Menu colour 2 is read from palette entry 252 and menu colour 1 from entry 16.
    EXPECT_EQ(manager_->menuColour(2), (CXColor{255, 130, 0, 255}));
    EXPECT_EQ(manager_->menuColour(1), (CXColor{0, 0, 4, 255}));
    CXColor out{1, 2, 3, 4};
    // Index 256 is outside the palette, so out keeps its old value.
    manager_->getColorFromMenuPalette(256, out);
    EXPECT_EQ(out, (CXColor{1, 2, 3, 4}));
}

// Routing inside one screen.
class MenuRoutingTest : public MenuManagerTest {
  protected:
    // Every routing test starts with screen 1 already shown, so events reach it at once.
    MenuRoutingTest() {
        manager_->gotoMenu(1);
        tick();
        menu_ = current();
    }
    TestMenu *menu_;
};

TEST_F(MenuRoutingTest, HotKeysHiddenDisabledAndDuplicated) {
    // Both labels mark l as their hot key. The later option owns it, as getHotKey shows.
    int load = menu_->addOption(10, 10, 100, 20, "&Load", FontManager::SIZE_1, 5);
    int later = menu_->addOption(10, 40, 100, 20, "&List", FontManager::SIZE_1);
    EXPECT_EQ(menu_->getHotKey(KEY_l), later);
    (void)load;
    key(KEY_l);
    EXPECT_EQ(menu_->actions, (std::vector<int>{later}));
    menu_->getOption(later)->setWidgetEnabled(false);
    // A disabled option and, next, a hidden one do not take the key; it goes to handleUnMappedKey
    // instead, giving the two entries checked below.
    key(KEY_l);
    menu_->getOption(later)->setWidgetEnabled(true);
    menu_->getOption(later)->setVisible(false);
    key(KEY_l);
    EXPECT_EQ(menu_->actions.size(), 1u);
    EXPECT_EQ(menu_->unmapped, (std::vector<int>{KEY_l, KEY_l}));
    int hidden = menu_->addOption(10, 70, 100, 20, "&Esc", FontManager::SIZE_1, 9, false);
    menu_->registerHotKey(KEY_ESCAPE, hidden);
    // Escape registered on a hidden option still goes to the parent screen, id 0.
    key(KEY_ESCAPE);
    EXPECT_EQ(manager_->nextMenuId(), 0); // the parent, not the hidden option's 9
}

TEST_F(MenuRoutingTest, PausedScreenKeepsAudioKeysAndUnmappedKeys) {
    int option = menu_->addOption(10, 10, 100, 20, "&Quit", FontManager::SIZE_1);
    menu_->setPaused(true);
    // While paused, the hot key is not run and the key goes to the unmapped hook.
    key(KEY_q);
    EXPECT_TRUE(menu_->actions.empty());
    EXPECT_EQ(menu_->unmapped, (std::vector<int>{KEY_q}));
    // F9 opens the overlay for music even while paused.
    key(KEY_F9);
    EXPECT_EQ(manager_->audioOverlayTimeLeft(), 2500u);
    EXPECT_TRUE(manager_->isAudioOverlayForMusic());
    system_.setKeyModState(KMD_LSHIFT);
    // Shift with plus keeps the music overlay, while minus without shift switches the overlay away
    // from music. Neither key reaches the unmapped hook.
    key(KEY_PLUS);
    EXPECT_TRUE(manager_->isAudioOverlayForMusic());
    system_.setKeyModState(0);
    key(KEY_MINUS);
    EXPECT_FALSE(manager_->isAudioOverlayForMusic());
    EXPECT_EQ(menu_->unmapped.size(), 1u);
    menu_->setPaused(false);
    key(KEY_q);
    EXPECT_EQ(menu_->actions, (std::vector<int>{option}));
}

TEST_F(MenuRoutingTest, CapturingFieldSeesKeysFirst) {
    int option = menu_->addOption(10, 10, 100, 20, "&Back", FontManager::SIZE_1);
    TextField *field = menu_->addTextField(10, 100, 200, 20, FontManager::SIZE_1, 8);
    menu_->captureInputBy(field);
    // While the field captures input, F9 does not open the overlay and reaches the screen as an
    // unmapped key.
    key(KEY_F9);
    EXPECT_EQ(manager_->audioOverlayTimeLeft(), 0u);
    EXPECT_EQ(menu_->unmapped, (std::vector<int>{KEY_F9}));
    // The letter types into the field; it is no hot key while the field captures.
    key(KEY_b);
    EXPECT_TRUE(menu_->actions.empty());
    // The field consumes backspace, so the unmapped count stays at 1.
    key(KEY_BACKSPACE);
    EXPECT_EQ(menu_->unmapped.size(), 1u);
    menu_->registerHotKey(KEY_RETURN, option);
    // A key registered as a hot key still acts while the field captures input.
    key(KEY_RETURN);
    EXPECT_EQ(menu_->actions, (std::vector<int>{option}));
}

TEST_F(MenuRoutingTest, MouseGoesToTheFirstWidgetUnderThePointer) {
    int first = menu_->addOption(10, 10, 100, 40, "A", FontManager::SIZE_1);
    int second = menu_->addOption(20, 20, 100, 40, "B", FontManager::SIZE_1);
    auto *box = menu_->addListBox(300, 10, 100, 50);
    EXPECT_EQ(menu_->getOption(box->getId()), nullptr);
    CX_Event motion;
    motion.type = EVENT_MOUSE_MOTION;
    // At (30, 30) both option rectangles overlap. The first one added gets the focus.
    motion.x = 30;
    motion.y = 30;
    manager_->handleEvent(motion);
    EXPECT_EQ(menu_->getFocusedWidgetId(), first);
    EXPECT_TRUE(menu_->getOption(first)->getLabel().isHighlighted());
    // At x 115 the point is past the first option's right edge (10 + 100) but inside the second's
    // (20 + 100).
    motion.x = 115;
    manager_->handleEvent(motion);
    EXPECT_EQ(menu_->getFocusedWidgetId(), second);
    EXPECT_FALSE(menu_->getOption(first)->getLabel().isHighlighted());
    CX_Event press;
    press.type = EVENT_MOUSE_DOWN;
    press.x = 30;
    press.y = 30;
    // Pressing over the overlap runs the first option's action once.
    manager_->handleEvent(press);
    EXPECT_EQ(menu_->actions, (std::vector<int>{first}));
    CX_Event release = press;
    release.type = EVENT_MOUSE_UP;
    // The release reaches the screen's hook but runs no second action.
    manager_->handleEvent(release);
    EXPECT_EQ(menu_->actions.size(), 1u);
    EXPECT_EQ(menu_->releases, 1);
}

} // namespace
