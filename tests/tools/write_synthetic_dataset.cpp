// Writes the synthetic Kallorine data set the tests use into a folder, so the
// engine can be started without the original data:
//   write_synthetic_dataset <folder>
//   corvexa -d <folder>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/synthetic_dataset.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    try {
        std::filesystem::path folder(argv[1]);
        cx_test::writeSyntheticDataSet(folder);
        std::printf("synthetic data set written to %s\n", folder.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot write the data set: %s\n", e.what());
        return 1;
    }
    return 0;
}
