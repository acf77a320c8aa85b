// Sprite banks in the run-length encoding of the menu bank ("mspr-0") and fonts.

#include "fuzz/sprite_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_fuzz::decodeSpriteBank(true, data, size);
    return 0;
}
