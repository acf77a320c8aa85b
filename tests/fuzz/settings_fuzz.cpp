// The sectioned settings file "corvex.conf": read, queried, written and read back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_input.h"
#include "support/temp_dir.h"
#include "utils/corvex_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static cx_test::TempDir dir("fuzzconf");
    const auto path = dir.path() / "corvex.conf";
    cx_fuzz::writeFile(path, std::span<const uint8_t>(data, size));
    cx_utl::CorvexConfig config;
    // Only a file that loads gets the rest of the checks; a rejected one ends the run with nothing
    // asserted.
    if (!config.load(path)) {
        return 0;
    }
    // Every key of every section is read as int, unsigned, double and bool, each with a default.
    // The results are dropped, so these reads only have to survive whatever text the input put
    // there.
    for (const auto &section : config.sections()) {
        for (const auto &[key, value] : config.getSectionEntries(section.name)) {
            config.getInt(section.name, key, 0);
            config.getUInt(section.name, key, 0);
            config.getDouble(section.name, key, 0.0);
            config.getBool(section.name, key, false);
        }
    }
    // One key is set and one removed, whether or not the input had them, so the round trip also
    // covers settings that were edited after loading.
    config.setString("Game", "DataFolder", "/tmp/data");
    config.removeKey("Game", "Language");
    config.save(path);
    // What was saved must read back as the same settings.
    cx_utl::CorvexConfig again;
    // The re-read copy is compared with the edited object, not with the input bytes.
    if (!again.load(path) || again.toText() != config.toText()) {
        __builtin_trap();
    }
    return 0;
}
