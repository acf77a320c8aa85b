// Runs a fuzz target's entry point on every file of a folder, so inputs that
// once broke a decoder stay fixed in the normal (sanitizer) test build:
//   fuzz_replay <target> <folder of inputs>
// A missing or empty folder passes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzz/replay_main.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <folder of inputs>\n", argv[0]);
        return 2;
    }
    const cx_fuzz::EntryPoint *entry = cx_fuzz::kEntryPoints;
    while (entry->name != nullptr && std::string_view(entry->name) != argv[1]) {
        ++entry;
    }
    if (entry->run == nullptr) {
        std::fprintf(stderr, "%s: no fuzz target named %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto &input : inputs) {
        // Named first, so a crash shows which input it was.
        std::printf("replaying %s\n", input.filename().c_str());
        std::fflush(stdout);
        std::ifstream in(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        entry->run(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu input(s) from %s\n", inputs.size(), folder.c_str());
    return 0;
}
