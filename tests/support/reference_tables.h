#pragma once

// Engine data folders holding some of the reference tables, whole, partial
// or missing, for the catalogues that read them.

#include <filesystem>
#include <string>
#include <vector>

#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace cx_test {

// A fresh engine data folder, in use for its lifetime; it holds no table
// until one is written.
class ReferenceFolder {
  public:
    ReferenceFolder();

    // "key = value" lines, written as given; the table holds what the test
    // states, any key left out keeps its default.
    ReferenceFolder &characters(const std::string &text);
    ReferenceFolder &vehicles(const std::string &text);
    // The weapon table of these types.
    ReferenceFolder &weapons(const std::vector<int> &types);

    const std::filesystem::path &path() const { return dir_.path(); }

  private:
    TempDir dir_{"engine-data"};
    ScopedEngineDataFolder folder_{dir_.path()};
};

} // namespace cx_test
