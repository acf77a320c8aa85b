#pragma once

#include <cstdint>
#include <span>

namespace cx_eng {

class AnimationManager;

// Fills the animation manager's three tables.
class AnimationLoader {
  public:
    virtual ~AnimationLoader() = default;
    // Throws InitializationFailedException when a table cannot be read.
    virtual void loadAnimations(AnimationManager &manager) = 0;
};

// Reads "HELE-0.ANI", "HFRA-0.ANI" and "HSTA-0.ANI" of the data set.
class OriginalFilesAnimationLoader : public AnimationLoader {
  public:
    static constexpr size_t kElementSize = 10;
    static constexpr size_t kFrameSize = 8;
    static constexpr size_t kAnimationSize = 2;

    void loadAnimations(AnimationManager &manager) override;

    // The decoders: false when the length is not a whole number of records.
    static bool readElements(std::span<const uint8_t> file, AnimationManager &manager);
    static bool readFrames(std::span<const uint8_t> file, AnimationManager &manager);
    static bool readAnimations(std::span<const uint8_t> file, AnimationManager &manager);
};

// Reads the same tables from the text files "HELE-0.TXT", "HFRA-0.TXT" and "HSTA-0.TXT".
class CustomFilesAnimationLoader : public AnimationLoader {
  public:
    void loadAnimations(AnimationManager &manager) override;
};

} // namespace cx_eng
