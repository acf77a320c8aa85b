#pragma once

// Shootable test doubles that keep every hit they take instead of reacting
// to it, so a test sees exactly which records reached which object.

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/static.h"
#include "support/scene.h"

namespace cx_test {

// Mixes recording into any shootable object: handleHit keeps a copy of the
// record and changes nothing else; nothing is drawn.
template <typename Base> class Recording : public Base {
  public:
    using Base::Base;

    void handleHit(cx_knl::DamageToInflict &damage) override { hits_.push_back(damage); }
    void draw(const cx_eng::Point2D &) override {}

    const std::vector<cx_knl::DamageToInflict> &hits() const { return hits_; }
    int hitCount() const { return static_cast<int>(hits_.size()); }
    int totalDamage() const {
        return std::accumulate(hits_.begin(), hits_.end(), 0,
                               [](int sum, const auto &d) { return sum + d.dvalue; });
    }
    void clearHits() { hits_.clear(); }

  private:
    std::vector<cx_knl::DamageToInflict> hits_;
};

using RecordingPed = Recording<cx_knl::PedInstance>;
using RecordingStatic = Recording<cx_knl::Static>;

// A living civilian of a group of its own (so no other ped protects it),
// 32 x 32 x 96, at `at`, in the scene's mission.
RecordingPed *
addRecordingPed(Scene &scene, const cx_knl::WorldPoint &at,
                cx_knl::PedInstance::PedType type = cx_knl::PedInstance::kPedTypeCivilian,
                bool ourAgent = false);

// A blocking static with health 1, 32 x 32 x 96, appended to the mission's
// statics and filed in the static grid.
RecordingStatic *addRecordingStatic(Scene &scene, const cx_knl::WorldPoint &at);

} // namespace cx_test
