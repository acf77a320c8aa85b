/*
 * Writes reference tables under ref/ in a temporary folder that serves as the engine data folder
 * for the object's lifetime; each setter returns the folder so calls chain.
 */
#include "support/reference_tables.h"

#include "support/weapon_table.h"

namespace cx_test {

ReferenceFolder::ReferenceFolder() = default;

ReferenceFolder &ReferenceFolder::characters(const std::string &text) {
    dir_.write("ref/characters.dat", text);
    return *this;
}

ReferenceFolder &ReferenceFolder::vehicles(const std::string &text) {
    dir_.write("ref/vehicles.dat", text);
    return *this;
}

ReferenceFolder &ReferenceFolder::weapons(const std::vector<int> &types) {
    dir_.write("ref/weapons.dat", weaponTableText(types));
    return *this;
}

} // namespace cx_test
