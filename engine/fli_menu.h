#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fli_player.h"
#include "engine/menu.h"

namespace cx_eng {

// Which sample bank a film's sounds come from: 1 the game's bank, any other
// value the intro bank.
using SampleType = int;
inline constexpr SampleType kSampleTypeIntro = 0;
inline constexpr SampleType kSampleTypeGame = 1;

// One entry of a film's frame-event table; tables end with frame -1.
struct FrameEvent {
    static constexpr uint64_t kNoSound = 9999;

    int frame;
    uint64_t sound;
    uint8_t channel;
    // A language key: empty clears the subtitle, null leaves it alone.
    const char *message;
};

// One film of a film screen's queue.
struct FliDesc {
    SampleType sampleType = kSampleTypeGame;
    std::string name;
    unsigned int frameDelay = 0;
    bool waitAtEnd = false;
    bool skippable = false;
    bool copyPalette = false;
    const FrameEvent *events = nullptr;
    // A MusicManager::MusicSong started at the second frame, -1 for none.
    int song = -1;
};

// A screen playing a queue of films, then going to its next menu.
class FliMenu : public Menu {
  public:
    static constexpr int kSubtitleX = 10;
    static constexpr int kSubtitleY = 360;

    FliMenu(MenuManager *manager, int id, int parentId);
    ~FliMenu() override = default;

    void addFliDesc(const char *name, unsigned int frameDelay, bool waitAtEnd, bool skippable,
                    bool copyPalette, const FrameEvent *events, SampleType sampleType, int song);
    void clearFliDescList() { fliList_.clear(); }
    bool loadNextFli();

    bool handleBeforeShow() override;
    bool handleTick(unsigned int elapsedMs) override;
    void handleRender() override;
    bool handleMouseDown(Point2D p, int button) override;
    bool handleUnMappedKey(CX_Key key) override;
    void handleLeave() override;

    void setNextMenuId(int id) { nextMenuId_ = id; }
    int getNextMenuId() const { return nextMenuId_; }
    const std::vector<FliDesc> &fliList() const { return fliList_; }
    size_t nextFli() const { return nextFli_; }
    bool isPlaying() const { return playing_; }
    bool isFrameShown() const { return frameShown_; }
    uint32_t frameDelay() const { return frameDelay_; }
    const std::string &subtitle() const { return subtitle_; }
    FliPlayer &player() { return player_; }

  private:
    const FliDesc &currentFli() const { return fliList_[nextFli_ - 1]; }
    void runFrameEvents(const FliDesc &desc, int frame);
    // Starts the next film, or goes to the next menu when there is none.
    void nextFliOrLeave();

    FliPlayer player_;
    std::vector<FliDesc> fliList_;
    size_t nextFli_ = 0;
    uint32_t elapsed_ = 0;
    uint32_t frameDelay_ = 0;
    bool playing_ = false;
    int nextMenuId_ = kMenuIdNoMenu;
    std::string subtitle_;
    bool frameShown_ = false;
};

} // namespace cx_eng
