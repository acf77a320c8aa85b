#pragma once

// A sound manager over a bank of made-up samples, played on a fake device
// that keeps every play, a second apart so that no repeat is swallowed. Test
// fixtures derive from it to see which sounds the objects play.

#include <chrono>

#include "engine/app_context.h"
#include "engine/sound_manager.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace cx_test {

class RecordedSounds {
  protected:
    explicit RecordedSounds(int samples);
    ~RecordedSounds();

    cx_utl::File::Folders saved_;
    TempDir data_{"data"};
    TempDir conf_{"conf"};
    cx_eng::AppContext context_;
    FakeSystem system_;
    FakeAudio audio_;
    cx_eng::SoundManager sounds_;
    std::chrono::steady_clock::time_point now_{std::chrono::seconds(100)};
};

} // namespace cx_test
