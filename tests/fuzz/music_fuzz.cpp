// The music player: an XMI file opened from memory, each song selected and a
// short stretch of it rendered.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sdl/adl_midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ADL_MIDIPlayer *player = adl_init(22050);
    if (player == nullptr) {
        return 0;
    }
    if (adl_openData(player, data, size) != 0) {
        return 0;
    }
    const ADLMIDI_AudioFormat format{ADLMIDI_SampleType_S16, 2, 4};
    std::vector<uint8_t> buffer(2048 * 2);
    const int songs = adl_getSongsCount(player);
    for (int song = -1; song <= songs && song < 8; ++song) {
        adl_selectSongNum(player, song);
        adl_setLoopEnabled(player, song % 2);
        for (int block = 0; block < 4; ++block) {
            if (adl_playFormat(player, 1024, buffer.data(), buffer.data() + 2, &format) <= 0) {
                break;
            }
        }
        adl_reset(player);
    }
    return 0;
}
