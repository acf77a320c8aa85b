#pragma once

namespace cx_eng {

// One sample of the audio device, ready to be played on a channel.
class Sound {
  public:
    virtual ~Sound() = default;

    // A channel outside 0..31 means any free channel; the sample is played
    // max(loops, 0) + 1 times in a row.
    virtual void play(int channel, int loops) const = 0;
    // Stops whatever plays on the channel, not only this sample.
    virtual void stop(int channel) const = 0;
    virtual bool setVolume(int volume) = 0;
    // Creative Voice or WAV data; converted once to the device's format.
    virtual bool loadSound(unsigned char *data, unsigned int length) = 0;
};

} // namespace cx_eng
