#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "engine/sprite_manager.h"
#include "utils/singleton.h"

namespace cx_eng {

// One sprite of a frame, at an offset from the frame's origin.
struct GameSpriteFrameElement {
    int sprite = 0;
    int xOffset = 0;
    int yOffset = 0;
    bool flipped = false;
    // Next element of the same frame; 0 ends the chain.
    unsigned short nextElement = 0;
};

// One frame: a chain of elements, and the next frame of its animation's cycle.
struct GameSpriteFrame {
    unsigned short firstElement = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    unsigned short nextFrame = 0;
};

// The data set's animation tables (elements, frames, animations) and the game
// sprite bank, with the agents' heads recoloured per faction.
class AnimationManager : public Singleton<AnimationManager> {
  public:
    static constexpr unsigned long kAnimSpritesTextureWidth = 1024;
    static constexpr int kFirstHeadSprite = 41;
    static constexpr int kNumHeadSprites = 6;
    static constexpr int kNumFactionRows = 8;
    static constexpr int kHeadCellSize = 16;
    static constexpr int kHeadTextureSize = 128;
    // Pixels of this index in a head take the faction's colour.
    static constexpr uint8_t kFactionColourIndex = 6;
    // Flags of the frame that starts an animation's cycle.
    static constexpr int kFirstFrameFlag = 256;

    AnimationManager();
    ~AnimationManager() override;

    // Whether the process-wide instance exists (without the missing-singleton report).
    static bool exists() { return singleton_ != nullptr; }

    void addFrameElement(const GameSpriteFrameElement &element) { elements_.push_back(element); }
    void addFrame(const GameSpriteFrame &frame) { frames_.push_back(frame); }
    void addFramesAnimation(unsigned short firstFrame) { animations_.push_back(firstFrame); }

    // Loads the game bank when empty and checks every index of the tables;
    // throws InitializationFailedException.
    void checkLoadIsOk();
    void reset();

    bool setPalette(const CXPalette &palette);
    void setPlayerFactionColor(unsigned char colour);
    unsigned char playerFactionColor() const { return playerColour_; }

    // Decodes the head sprites from "hspr-0", once until reset.
    void loadHeadSprites();
    // The decoding half: heads 41..46 of a bank's table and data. False, with
    // the heads not loaded, when an entry or its data lies outside the files.
    bool loadHeadSprites(std::span<const uint8_t> tab, std::span<const uint8_t> dat);
    bool headSpritesLoaded() const { return headsLoaded_; }
    // The 128 x 128 picture of the faction head texture: 6 heads per row, one
    // row per faction colour.
    std::vector<uint8_t> buildFactionHeadPixels() const;

    bool drawFrame(unsigned short animation, int frame, const Point2D &position, int colour);
    void drawSprite(int sprite, const Point2D &position);
    void drawFactionHeadSprite(int sprite, int x, int y, bool flipped, int colour);

    unsigned char lastFrame(unsigned short animation) const;
    bool lastFrame(unsigned short animation, int frame) const;
    int getFrameFromFrameIndx(unsigned short frameIndex) const;

    SpriteManager &sprites() { return sprites_; }
    CXTexture *factionHeadTexture() const { return headTexture_.get(); }
    const CXPalette &palette() const { return palette_; }
    const std::vector<GameSpriteFrameElement> &elements() const { return elements_; }
    const std::vector<GameSpriteFrame> &frames() const { return frames_; }
    const std::vector<unsigned short> &animations() const { return animations_; }

  private:
    struct HeadSprite {
        int width = 0;
        int height = 0;
        int stride = 0;
        std::vector<uint8_t> pixels;
    };

    bool headTextureUsable() const { return headTexture_ && headsLoaded_; }
    // Draws head `sprite` from the faction texture's row; false when it cannot.
    bool drawHead(int sprite, int x, int y, bool flipped, int colour);

    SpriteManager sprites_;
    std::vector<unsigned short> animations_;
    std::vector<GameSpriteFrame> frames_;
    std::vector<GameSpriteFrameElement> elements_;
    std::array<HeadSprite, kNumHeadSprites> heads_;
    bool headsLoaded_ = false;
    std::unique_ptr<CXTexture> headTexture_;
    unsigned char playerColour_ = 6;
    CXPalette palette_;
};

} // namespace cx_eng
