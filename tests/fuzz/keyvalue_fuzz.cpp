// Key = value files (language texts, "ref/*.dat"): read and every key queried.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "utils/config_file.h"

// Reads the input as a key = value file, queries every key it kept as int, double, bool and
// string, then writes the file back out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    ConfigFile file;
    in >> file;
    for (const auto &[key, value] : file.contents()) {
        file.valueAs<int>(key, 0);
        file.valueAs<double>(key, 0.0);
        file.valueAs<bool>(key, false);
        file.valueAs<std::string>(key);
    }
    // Writing the file back out runs the writer over whatever the reader accepted.
    std::ostringstream out;
    out << file;
    return 0;
}
