// Saved-game slot titles: the version bytes and the title at the start of "NN.cxg".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/temp_dir.h"
#include "utils/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static cx_test::TempDir dir("fuzzsave");
    const auto path = dir.path() / "03.cxg";
    cx_fuzz::writeFile(path, std::span<const uint8_t>(data, size));
    std::vector<std::string> titles(10);
    cx_utl::File::addSaveFilenameAtIndex(path, titles);
    if (titles[3].size() > 31) {
        __builtin_trap(); // a title is at most 31 bytes, whatever the file says
    }
    return 0;
}
