#include "engine/sdl/dialogs_sdl.h"

#include <gtest/gtest.h>

namespace {

// What SDL's choosers hand their callback: zenity's Cancel is a list of one
// empty name, a portal's an empty list.
TEST(ChooserAnswer, OnlyANonEmptyNameIsAChoice) {
    const char *const chosen[] = {"/games/data", nullptr};
    const char *const zenityCancel[] = {"", nullptr};
    const char *const portalCancel[] = {nullptr};
    std::string path = "kept";
    EXPECT_FALSE(cx_eng::chooserAnswerPath(zenityCancel, path));
    EXPECT_FALSE(cx_eng::chooserAnswerPath(portalCancel, path));
    EXPECT_FALSE(cx_eng::chooserAnswerPath(nullptr, path));
    EXPECT_EQ(path, "kept");
    EXPECT_TRUE(cx_eng::chooserAnswerPath(chosen, path));
    EXPECT_EQ(path, "/games/data");
}

} // namespace
