// Sprite banks in the planar encoding of the game bank ("hspr-0").

#include "fuzz/sprite_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_fuzz::decodeSpriteBank(false, data, size);
    return 0;
}
