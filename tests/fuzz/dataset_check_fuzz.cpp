// The data-set check: one file of a complete synthetic data set replaced by
// the input (its first byte picks which), then the folder checked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/data_validation.h"
#include "fuzz/fuzz_input.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

struct DataSet {
    cx_test::TempDir data{"fuzzset"};
    cx_test::TempDir own{"fuzzown"};
    std::vector<std::filesystem::path> files;

    DataSet() {
        cx_test::writeSyntheticDataSet(data.path());
        cx_test::writeOwnDataStubs(own.path());
        cx_utl::File::setCorvexDataFolder(own.path().string());
        files = cx_utl::File::listRegularFiles(data.path());
        std::sort(files.begin(), files.end());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DataSet set;
    if (size == 0 || set.files.empty()) {
        return 0;
    }
    const std::filesystem::path &victim = set.files[data[0] % set.files.size()];
    const cx_fuzz::Bytes original = cx_test::readFile(victim);
    cx_fuzz::writeFile(victim, std::span<const uint8_t>(data + 1, size - 1));
    std::string error;
    cx_utl::File::verifyOriginalData(set.data.path(), &error);
    const cx_eng::DataValidationResult result = cx_eng::verifyDataDirectories(set.data.path());
    for (const auto &item : result.items) {
        if (!item.ok && item.message.empty()) {
            __builtin_trap(); // a failed item must say why
        }
    }
    cx_test::writeBytes(victim, original);
    return 0;
}
