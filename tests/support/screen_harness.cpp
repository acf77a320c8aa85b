/*
 * Runs the game's menu screens without a window for tests. The harness constructor records the
 * file-folder settings, points the settings at a temporary user folder, loads language 4, starts
 * sound and music, and initialises the menu manager. Its destructor restores those folders. Input
 * helpers queue events on the fake system and pump them straight into the menu manager, and each
 * tick hands virtual time to the menus and then renders. show and settle loop over frames up to
 * kMaxSettleFrames, and label lookups compare upper-cased text with '&' marks dropped, scanning
 * widget ids from 1 to widgetCnt.
 */
#include "support/screen_harness.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <utf8.h>

#include "engine/fli_menu.h"
#include "engine/font.h"
#include "engine/font_manager.h"
#include "engine/sprite_manager.h"
#include "game/game_menu_factory.h"
#include "utils/error.h"
#include "utils/file.h"

namespace cx_test {

namespace {

// A label as the player reads it: hot-key marks gone, case ignored.
std::string comparable(std::string_view text) {
    // For example "&Begin" and "BEGIN" both give "BEGIN". Each char goes through unsigned char
    // before toupper so that bytes above 127 are not passed as negative values.
    std::string out;
    for (char c : text) {
        if (c != '&') {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

} // namespace

InkBox InkBox::united(const InkBox &o) const {
    // An empty side adds nothing, so the other box is returned unchanged. Otherwise the edges only
    // widen and this box's origin is kept.
    if (empty()) {
        return o;
    }
    if (o.empty()) {
        return *this;
    }
    InkBox u = *this;
    u.left = std::min(left, o.left);
    u.top = std::min(top, o.top);
    u.right = std::max(right, o.right);
    u.bottom = std::max(bottom, o.bottom);
    return u;
}

std::vector<InkBox> ScreenHarness::menuInkOf(const std::function<void()> &draw) {
    // Only draws from the size-1 menu font's sprite texture are measured. If that texture is not a
    // FakeTexture, draw still runs but no boxes come back.
    const cx_eng::MenuFont *font = menus_.fonts().getMenuFont(cx_eng::FontManager::SIZE_1);
    const auto *atlas = font != nullptr && font->sprites() != nullptr
                            ? dynamic_cast<const FakeTexture *>(font->sprites()->texture())
                            : nullptr;
    // Clearing first leaves only draw's own calls to examine. Clearing again afterwards keeps them
    // out of later checks.
    system().clearDrawCalls();
    draw();
    std::vector<InkBox> boxes;
    if (atlas == nullptr) {
        return boxes;
    }
    for (const DrawCall &call : system().drawCalls()) {
        if (call.texture != atlas || call.op != DrawOp::TextureExtended) {
            continue;
        }
        // The box starts with all edges zero, which counts as empty, so the first opaque pixel
        // sets its edges through united.
        InkBox box{call.p2, 0, 0, 0, 0};
        for (int r = 0; r < call.height; ++r) {
            for (int c = 0; c < call.width; ++c) {
                const uint8_t pixel = atlas->pixelAt(call.p.x + c, call.p.y + r);
                // Pixels equal to the colour key are transparent and add no ink.
                if (atlas->colourKeySet() && pixel == atlas->colourKey()) {
                    continue;
                }
                // Each atlas pixel covers a scale-by-scale square, and a flip mirrors the column.
                // For example, with width 8, c 0, flip set, p2.x 100 and scale 2, the column is 7,
                // x is 114 and the square spans 114 to 116.
                const int x = call.p2.x + (call.flip ? call.width - 1 - c : c) * call.scale;
                const int y = call.p2.y + r * call.scale;
                box = box.united({call.p2, x, y, x + call.scale, y + call.scale});
            }
        }
        if (!box.empty()) {
            box.origin = call.p2;
            boxes.push_back(box);
        }
    }
    system().clearDrawCalls();
    return boxes;
}

ScreenHarness::ScreenHarness()
    : savedFolders_(cx_utl::File::folders()), menus_(new GameMenuFactory()) {
    useTestSettings(user_, campaign_.dataSet(), campaign_.saveFolder());
    context_.readOrCreateCorvexConf(user_.path().string());
    // Language 4 matches the language=4 written into the test settings file.
    context_.readLanguage(4);
    sound_.initialize(nullptr, true, false);
    music_.initialize(true, nullptr);
    menus_.initialize(false);
}

ScreenHarness::~ScreenHarness() {
    menus_.destroy();
    cx_utl::File::setFolders(savedFolders_);
}

void ScreenHarness::pump() {
    cx_eng::CX_Event event;
    // Drains every queued event before returning, so input reaches the current screen at once.
    while (system().pumpEvents(event)) {
        menus_.handleEvent(event);
    }
}

void ScreenHarness::tick(unsigned int ms) {
    pump();
    // The steps run in the main loop's order: events first, then the clock, the press timer and
    // the screen's tick, then a drawn frame.
    system().advanceTicks(ms);
    menus_.addPressTime(ms);
    menus_.handleTick(ms);
    menus_.renderMenu();
}

void ScreenHarness::run(unsigned int ms) {
    while (ms > 0) {
        // The last step takes whatever is left, so 70 ms runs as 30, 30 and 10.
        unsigned int step = ms < kFrameMs ? ms : kFrameMs;
        tick(step);
        ms -= step;
    }
}

bool ScreenHarness::isFilm(const cx_eng::Menu *menu) const {
    return dynamic_cast<const cx_eng::FliMenu *>(menu) != nullptr;
}

bool ScreenHarness::settle() {
    for (int frame = 0; frame < kMaxSettleFrames; ++frame) {
        // A change is pending while a next menu id is queued or a switch is under way. Success
        // needs no pending change and a current screen that is not a film.
        bool pending = menus_.nextMenuId() != cx_eng::Menu::kMenuIdNoMenu || menus_.isSwitching();
        if (!pending && current() != nullptr && !isFilm(current())) {
            return true;
        }
        // With no screen and nothing queued, no frame can bring one, so it stops early.
        if (current() == nullptr && !pending) {
            return false;
        }
        // Films that wait on their last frame go on at a click.
        if (current() != nullptr && isFilm(current()) &&
            current()->getId() != cx_eng::Menu::kMenuIdFliTransition) {
            system().pushKey(cx_eng::KEY_ESCAPE);
        }
        tick();
    }
    return false;
}

bool ScreenHarness::show(int id) {
    menus_.gotoMenu(id);
    for (int frame = 0; frame < kMaxSettleFrames; ++frame) {
        tick();
        // Reaching the id is not enough while a switch is still in progress.
        if (currentId() == id && !menus_.isSwitching()) {
            return true;
        }
        if (current() == nullptr && menus_.nextMenuId() == cx_eng::Menu::kMenuIdNoMenu) {
            return false;
        }
        // A logout request ends the wait as a failure.
        if (menus_.isLogoutRequested()) {
            return false;
        }
    }
    return false;
}

void ScreenHarness::click(int x, int y, int button) {
    // The position is set before the events so that position queries made while handling them
    // agree with the click point.
    system().setMousePos({x, y});
    system().pushMouseMotion(x, y);
    system().pushMouseDown(x, y, static_cast<uint8_t>(button));
    system().pushMouseUp(x, y, static_cast<uint8_t>(button));
    pump();
}

void ScreenHarness::press(cx_eng::CX_KeyCode key, int keyMods) {
    system().pushKey(key, keyMods);
    pump();
}

void ScreenHarness::type(std::string_view text) {
    auto it = text.begin();
    while (it != text.end()) {
        // utf8::next advances `it` past one code point, and each code point is pushed as one
        // character.
        system().pushChar(utf8::next(it, text.end()));
    }
    pump();
}

void ScreenHarness::command(int command) {
    system().pushMenuCommand(command);
    pump();
}

void useTestSettings(const TempDir &user, const std::filesystem::path &dataFolder,
                     const std::filesystem::path &saveFolder) {
    cx_utl::File::getOrCreateUserConfFolder(user.path().string());
    user.write("corvex.conf",
               fmt::format("[Paths]\ndata_dir={}\n[Game]\nsave_data_dir={}\nplay_intro=false\n"
                           "test_data=false\nlanguage=4\ntime_for_click=80\n",
                           dataFolder.string(), saveFolder.string()));
}

std::string languageText(const cx_eng::AppContext &context, std::string_view key) {
    // A leading '#' is dropped, so "#KEY" and "KEY" look up the same message.
    if (!key.empty() && key[0] == '#') {
        key.remove_prefix(1);
    }
    return context.getMessage(std::string(key));
}

std::string ScreenHarness::text(std::string_view key) const {
    return languageText(context_, key);
}

cx_eng::Option *findOptionLabelled(cx_eng::Menu *menu, std::string_view label) {
    if (menu == nullptr) {
        return nullptr;
    }
    const std::string wanted = comparable(label);
    // Widget ids come from one counter; the screen's are among them.
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        cx_eng::Option *option = menu->getOption(id);
        if (option != nullptr && option->isVisible() &&
            comparable(option->getLabel().getText()) == wanted) {
            return option;
        }
    }
    return nullptr;
}

cx_eng::Option *findOptionLabelled(cx_eng::Menu *menu, const cx_eng::AppContext &context,
                                   std::string_view labelKey) {
    // Only text starting with '#' is treated as a key; anything else is matched literally.
    if (!labelKey.empty() && labelKey[0] == '#') {
        return findOptionLabelled(menu, languageText(context, labelKey));
    }
    return findOptionLabelled(menu, labelKey);
}

cx_eng::Option *ScreenHarness::findOption(std::string_view labelKey) {
    return findOptionLabelled(current(), context_, labelKey);
}

cx_eng::MenuText *ScreenHarness::findStatic(std::string_view labelKey) {
    cx_eng::Menu *menu = current();
    if (menu == nullptr) {
        return nullptr;
    }
    std::string wanted =
        comparable(!labelKey.empty() && labelKey[0] == '#' ? text(labelKey) : labelKey);
    // Unlike findOptionLabelled, this scan does not check whether the label is visible.
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        cx_eng::MenuText *label = menu->getStatic(id);
        if (label != nullptr && comparable(label->getText()) == wanted) {
            return label;
        }
    }
    return nullptr;
}

bool ScreenHarness::clickLabel(std::string_view labelKey) {
    cx_eng::Option *option = findOption(labelKey);
    if (option == nullptr) {
        return false;
    }
    // The click lands at the option's centre: an option at x 100 with width 50 is clicked at x
    // 125.
    click(option->getX() + option->getWidth() / 2, option->getY() + option->getHeight() / 2);
    return true;
}

std::string ScreenHarness::lastError() {
    return cx_utl::Error::errorMsg_;
}

int ScreenHarness::currentId() const {
    return current() != nullptr ? current()->getId() : -1;
}

} // namespace cx_test
