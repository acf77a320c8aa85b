#pragma once

#include <SDL3/SDL.h>

#include "engine/desktop/cx_game_menu_controller.h"

namespace cx_eng {

// Draws the in-window menu bar, its open menus and the value prompt in window
// pixels with SDL's debug font. The caller has turned the logical
// presentation off, so the 640 x 400 picture beneath is left as it is.
void drawGameMenuBar(SDL_Renderer *renderer, const CXGameMenuController &menus);

} // namespace cx_eng
