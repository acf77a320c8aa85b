#pragma once

// Fired on the event bus when the program is to end (by the logout screen).
struct QuitEvent {};
