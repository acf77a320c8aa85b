#pragma once

#include <cstddef>
#include <optional>

namespace cx_knl {
class Mission;
class PedInstance;
} // namespace cx_knl

namespace cx_test {

// The mission's last enemy agent (an agent not of ours); null when it has none.
cx_knl::PedInstance *enemyAgent(cx_knl::Mission &mission);
// The inventory slot of the ped's first shooting weapon; nullopt when it
// carries none.
std::optional<size_t> firstShootingWeapon(const cx_knl::PedInstance &ped);

} // namespace cx_test
