/*
 * Console attach and detach do nothing here, and destruction needs no cleanup.
 */
#include "utils/win_parent_console.h"

namespace cx_utl {

WinParentConsole::~WinParentConsole() = default;

void WinParentConsole::attach() {}

void WinParentConsole::detach() {}

} // namespace cx_utl
