#pragma once
// Audio output: clips made from float samples or filled by a reader, non-spatial sources that play
// one-shots over each other and one looping main clip, and the device with our own mixer.
//
// Threads. Everything here is called from the main thread, except a streamed clip's reader, which the
// audio device's thread calls while it mixes. Voices are handed over to the mixer in a short section
// that waits for the mix in progress, so the reader must never take a lock that the main thread may
// hold for long (or while it calls into this API): that would stall the sound or deadlock. Keep the
// reader to arithmetic on state that only it writes, as the music generator does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace plat {

// Immutable once made, so the mixer may read it from the audio thread while the game holds it.
class AudioClip {
  public:
    // Fills out with frames × channels interleaved floats in [-1, 1]; out is zeroed before the call.
    using Reader = std::function<void(float* out, int frames)>;

    // A clip of interleaved samples, 1 (mono) or 2 (stereo) channels, any rate. Nothing (with a
    // warning in the log) when the channels, rate or sample count do not fit together.
    static std::shared_ptr<const AudioClip> Create(std::string name, std::vector<float> samples, int channels,
                                                   int frequency);
    // A streamed clip: its frames come from reader as the mixer needs them. Played, it loops for as
    // long as it plays, asking the reader for the next frames; lengthFrames only sets its length.
    static std::shared_ptr<const AudioClip> CreateStream(std::string name, int64_t lengthFrames, int channels,
                                                         int frequency, Reader reader);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int64_t frames() const { return frames_; }  // samples per channel
    float length() const { return frequency_ > 0 ? static_cast<float>(double(frames_) / frequency_) : 0.0f; }
    bool streamed() const { return static_cast<bool>(reader_); }
    const std::vector<float>& samples() const { return samples_; }  // empty for a streamed clip
    const Reader& reader() const { return reader_; }

  private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1;
    int frequency_ = 0;
    int64_t frames_ = 0;
    std::vector<float> samples_;
    Reader reader_;
};

// A non-spatial source. Its one-shots overlap freely; its main clip (Play) loops until Stop. The
// volume scales both, and a change glides over one mixing block so it does not click.
class AudioSource : public Component {
  public:
    AudioSource();
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Mixes the clip once over whatever plays, at volume × volumeScale. A missing clip plays nothing.
    void PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volumeScale = 1.0f);
    // Replaces the main clip and plays it looping (a streamed clip's reader starts being called).
    void Play(const std::shared_ptr<const AudioClip>& clip);
    // Stops the main clip; when it returns, the clip's reader is not called any more.
    void Stop();
    // The main clip is playing (a streamed clip whose reader threw has stopped).
    bool isPlaying() const;
    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

    float volume() const;
    void SetVolume(float v);  // clamped to [0, 1]

    struct Shared;  // what the mixer's voices read of the source

  private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<const AudioClip> clip_;
};

// The output device and the mixer behind every source.
class Audio {
  public:
    static constexpr int kDefaultRate = 48000;  // asked of the device, and the rate while headless
    static constexpr int kMaxOneShots = 32;     // beyond this the oldest one-shot gives way

    // Headless: no device is ever opened; the mixer still runs when a test pulls it. Switching closes
    // an open device and keeps what plays.
    static void SetHeadless(bool headless);
    static bool Headless();
    // Closes the device and drops every voice; sources stay usable and the next use opens again. SDL's
    // audio driver stays up for that (letting go of it takes ALSA a tenth of a second).
    static void Shutdown();

    // Starts opening the device if it is not open yet (the sources do this on first use); the open
    // runs on a thread of its own and the device starts at the next call here or Poll after it is
    // done. Without a device (no sound card) the game runs silent after one warning in the log.
    static void EnsureDevice();
    static void Poll();        // every frame: starts a device whose open has finished
    static bool DeviceOpen();  // waits for an open in progress
    static int SampleRate();   // the mixer's output rate (waits likewise)

    // Mixes the next frames as stereo interleaved floats into out (frames × 2), as the device would.
    // Silence while a device is open: its own thread pulls the mixer then.
    static void MixForTest(float* out, int frames);

    // The output limiter: identity up to 0.8, then bending smoothly towards ±1.
    static float SoftClip(float x);
};

}  // namespace plat
