// A civilian of the data set's town, animated through the data set's tables
// and drawn on the test System the way the map view draws it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/palette.h"
#include "engine/sprite.h"
#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/synthetic_town.h"
#include "support/temp_dir.h"

namespace town_civilian_drawing_test {

namespace {

using cx_knl::PedInstance;

constexpr uint16_t kCivilianBase = 1537;

class TownCivilianTest : public testing::Test {
  protected:
    void SetUp() override {
        cx_eng::OriginalFilesAnimationLoader().loadAnimations(animations_);
        animations_.checkLoadIsOk();
        animations_.setPalette(
            cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(6))));

        std::string failure;
        ASSERT_TRUE(cx_test::loadSyntheticTown(tiles_, map_, manager_, &failure)) << failure;

        // On the pavement by the crossing, as the character catalogue makes him.
        civilian_ = std::make_unique<PedInstance>(100, map_.get(), PedInstance::kPedTypeCivilian,
                                                  false, 256);
        cx_knl::TilePoint at;
        at.tx = 4;
        at.ty = 4;
        civilian_->setPosition(at);
        civilian_->setHealth(10);
        civilian_->setSize(32, 32, 256);
        civilian_->setAnimations(kCivilianBase);
        civilian_->goToState(cx_knl::kPedActionStateStand, true);
        map_->tileToScreenPoint(civilian_->position(), &screen_);
    }
    void TearDown() override {
        civilian_.reset();
        manager_.reset();
    }

    // Whether the civilian, drawn now, shows that frame of that animation
    // where the map view puts him.
    bool drawnAs(uint16_t animation, int frame) {
        system_.clearDrawCalls();
        civilian_->draw(screen_);
        const cx_eng::Sprite *body =
            animations_.sprites().sprite(cx_test::syntheticBodySprite(animation, frame));
        for (const cx_test::DrawCall &c : system_.drawCalls()) {
            if (c.op == cx_test::DrawOp::TextureExtended) {
                // The first sprite is the body: 4 pixels left of the anchor,
                // a pixel further right each frame.
                return body != nullptr && c.p == cx_eng::Point2D{body->x(), body->y()} &&
                       c.p2 == cx_eng::Point2D{screen_.x + frame - 4, screen_.y - 6};
            }
        }
        return false;
    }

    cx_test::ScopedDataSetFolder folder_{cx_test::sharedSyntheticDataSet()};
    cx_test::FakeSystem system_;
    cx_eng::AnimationManager animations_;
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    std::unique_ptr<PedInstance> civilian_;
    cx_eng::Point2D screen_;
};

TEST_F(TownCivilianTest, StandsAndWalksInEachOfEightDirections) {
    constexpr unsigned kFrameTime = 1000 / 8;
    const int walkFrames = cx_test::syntheticAnimationLength(kCivilianBase + 8);
    for (int sector = 0; sector < 8; ++sector) {
        SCOPED_TRACE(testing::Message() << "sector " << sector);
        civilian_->setDirection(sector * 32);
        civilian_->setSpeed(0);
        civilian_->playStandOrWalkAnimation();
        EXPECT_TRUE(drawnAs(static_cast<uint16_t>(kCivilianBase + sector), 0));
        EXPECT_EQ(civilian_->getDrawAnimation(), kCivilianBase + sector);

        // Walking: one frame each eighth of a second, round the cycle.
        civilian_->setSpeed(256);
        civilian_->playStandOrWalkAnimation();
        const auto walk = static_cast<uint16_t>(kCivilianBase + 8 + sector);
        for (int step = 0; step <= walkFrames + 1; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            EXPECT_TRUE(drawnAs(walk, step % walkFrames));
            EXPECT_EQ(civilian_->getDrawFrame(), step % walkFrames);
            civilian_->animate(kFrameTime);
        }
    }
}

TEST_F(TownCivilianTest, DirectionsBetweenSectorsDrawTheNearestOne) {
    struct Case {
        int direction;
        int sector;
    };
    // Sector 0 is centred on direction 0: it starts 16 before it.
    const Case cases[] = {{0, 0}, {15, 0}, {16, 1}, {47, 1}, {48, 2}, {240, 0}, {239, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        civilian_->setDirection(c.direction);
        EXPECT_TRUE(drawnAs(static_cast<uint16_t>(kCivilianBase + c.sector), 0));
    }
}

} // namespace

} // namespace town_civilian_drawing_test
