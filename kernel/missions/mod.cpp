/*
 * Stores a mod's catalogue values; a second sprite of 0 is replaced by the first, so sprite2 is 0
 * only when sprite1 is.
 */
#include "kernel/missions/mod.h"

namespace cx_knl {

Mod::Mod(const std::string &name, EModType type, EModVersion version, int cost,
         const std::string &description, int sprite1, int sprite2)
    : name_(name), description_(description), type_(type), version_(version), cost_(cost),
      sprite1_(sprite1), sprite2_(sprite2 == 0 ? sprite1 : sprite2) {}

} // namespace cx_knl
