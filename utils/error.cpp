#include "utils/error.h"

// The last-error text is a header-only static; this unit keeps the class's
// source beside its header.
