// Audio: clip checks, the mixer, the SDL device and the sources' hand-over to the mixer.
//
// Who touches what. The mixer's voices are read and advanced by whoever mixes: the SDL audio thread
// while a device is open, otherwise the main thread through MixForTest. The main thread changes the
// voice lists only inside a Section, which holds SDL's device lock (the lock SDL holds around every
// callback), so it waits at most for the mix in progress. The audio thread never allocates, frees,
// logs or takes another lock: a finished voice is only marked done, and the main thread takes it out
// at its next hand-over and frees it after the section, so clip memory and a reader's captured state
// are released on the main thread without holding up the mix. A reader's fault is kept in the voice
// and logged the same way.
#include "platform/audio.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "platform/log.h"

namespace plat {

struct AudioSource::Shared {
    std::atomic<float> volume{1.0f};
    std::atomic<bool> playing{false};  // the main clip plays; the audio thread clears it on a reader fault
};

namespace {

constexpr int kStreamChunk = 512;  // frames asked of a reader at a time (plus the carried frame)
constexpr int kMinRate = 1000, kMaxRate = 384000;
constexpr float kKnee = 0.8f;

struct Voice {
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<AudioSource::Shared> source;
    float scale = 1.0f;  // a one-shot's volumeScale
    bool loop = false;
    bool done = false;
    // Read position: whole source frames plus a fraction counted in 1/outRate steps, so the
    // resampling is exact integer stepping and a clip lasts exactly ceil(frames × out / in) frames.
    int64_t index = 0;
    int64_t frac = 0;
    int outRate = 0;
    float lastGain = -1.0f;  // the gain at the end of the last block; < 0 before the first
    // A reader's exception text, copied by the audio thread; the main thread logs it once.
    bool faulted = false;
    bool faultLogged = false;
    char fault[200] = {};
    // Streamed clips: the frames read so far that are still needed; index counts from buf's start.
    std::vector<float> buf;
    int64_t valid = 0;
};

struct Mixer {
    // Main thread only.
    bool headless = false;
    bool failed = false;  // no device could be opened: silent until Shutdown
    bool sdlAudio = false;
    SDL_AudioDeviceID device = 0;
    // Written by the main thread only while nothing mixes; read by the mixing thread.
    int rate = Audio::kDefaultRate;
    std::vector<Voice> mains;     // each source's looping main clip
    std::vector<Voice> oneShots;  // in start order, oldest first
    // Opening a device can take a tenth of a second (an ALSA without a card does), so it runs on a
    // thread of its own, started by the first source and taken over by the main thread once done
    // (Adopt). The device stays paused until then: nothing mixes meanwhile.
    std::thread opener;
    std::atomic<bool> openDone{false};
    SDL_AudioDeviceID openedId = 0;  // written by the opener before openDone
    SDL_AudioSpec opened{};
    std::string openError;
    // Main thread only: the finished voices of a one-shot's hand-over, freed after it. Kept with its
    // storage, like oneShots, so steady play allocates nothing.
    std::vector<Voice> reaped;

    Mixer() {
        oneShots.reserve(Audio::kMaxOneShots + 1);
        reaped.reserve(Audio::kMaxOneShots + 16);
    }

    void Mix(float* out, int frames);
    bool Refill(Voice& v);
    void MixVoice(Voice& v, float* out, int frames);
    void Reap(std::vector<Voice>& gone);
};

// Never destroyed: a source that outlives static destruction still finds its mixer.
Mixer& M() {
    static Mixer* mixer = new Mixer;
    return *mixer;
}

// While alive, the audio thread is not inside the mixer.
class Section {
  public:
    Section() : device_(M().device) {
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~Section() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

void SDLCALL DeviceCallback(void* user, Uint8* stream, int len) {
    static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream),
                                   len / static_cast<int>(2 * sizeof(float)));
}

// Moves finished voices into gone, to be freed once the hand-over section is over.
void Mixer::Reap(std::vector<Voice>& gone) {
    for (auto* list : {&mains, &oneShots}) {
        auto keep = list->begin();
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (it->done) {
                gone.push_back(std::move(*it));
            } else {
                if (keep != it) *keep = std::move(*it);
                ++keep;
            }
        }
        list->erase(keep, list->end());
    }
}

// On the audio thread: the text into the voice's own buffer, cut at a character boundary.
void KeepFault(Voice& v, const char* what) {
    size_t n = 0;
    while (what[n] && n + 1 < sizeof v.fault) ++n;
    if (what[n])
        while (n > 0 && (static_cast<unsigned char>(what[n]) & 0xC0) == 0x80) --n;
    std::copy(what, what + n, v.fault);
    v.fault[n] = '\0';
    v.faulted = true;
}

// On the main thread, outside any section.
void LogFaults(std::vector<Voice>& voices) {
    for (Voice& v : voices) {
        if (!v.faulted || v.faultLogged) continue;
        v.faultLogged = true;
        log::Error(fmt::format("Поток звука «{}» остановлен: {}", v.clip->name(), v.fault));
    }
}

// Makes frames index and index + 1 available in the stream buffer. false when the reader threw.
bool Mixer::Refill(Voice& v) {
    const AudioClip& c = *v.clip;
    const int ch = c.channels();
    const int64_t cap = static_cast<int64_t>(v.buf.size()) / ch;
    for (;;) {
        const int64_t drop = std::min(v.index, v.valid);
        if (drop > 0) {
            std::copy(v.buf.begin() + drop * ch, v.buf.begin() + v.valid * ch, v.buf.begin());
            v.valid -= drop;
            v.index -= drop;
        }
        if (v.index + 1 < v.valid) return true;
        const int64_t space = cap - v.valid;
        float* dst = v.buf.data() + v.valid * ch;
        std::fill(dst, dst + space * ch, 0.0f);
        try {
            c.reader()(dst, static_cast<int>(space));
        } catch (const std::exception& e) {
            KeepFault(v, e.what());
            return false;
        } catch (...) {
            KeepFault(v, "неизвестная ошибка");
            return false;
        }
        v.valid += space;
        if (v.index + 1 < v.valid) return true;
    }
}

void Mixer::MixVoice(Voice& v, float* out, int frames) {
    const AudioClip& c = *v.clip;
    const int ch = c.channels();
    const int64_t inRate = c.frequency();
    const bool stream = c.streamed();
    const int64_t n = c.frames();
    if (v.outRate != rate) {
        if (v.outRate > 0) v.frac = v.frac * rate / v.outRate;
        v.outRate = rate;
    }
    const float target = v.source->volume.load(std::memory_order_relaxed) * v.scale;
    const float start = v.lastGain < 0 ? target : v.lastGain;
    v.lastGain = target;
    const float invRate = 1.0f / static_cast<float>(rate);

    for (int i = 0; i < frames; ++i) {
        const float* data;
        int64_t i0, i1;
        if (stream) {
            if (v.index + 1 >= v.valid && !Refill(v)) {
                v.done = true;
                v.source->playing.store(false, std::memory_order_release);
                return;
            }
            data = v.buf.data();
            i0 = v.index;
            i1 = i0 + 1;
        } else {
            if (v.index >= n) {
                if (!v.loop) break;
                v.index %= n;
            }
            data = c.samples().data();
            i0 = v.index;
            i1 = i0 + 1;
            if (i1 >= n) i1 = v.loop ? 0 : n - 1;  // a one-shot holds its last frame for the last step
        }
        const float f = static_cast<float>(v.frac) * invRate;
        const float* a = data + i0 * ch;
        const float* b = data + i1 * ch;
        const float l = a[0] + (b[0] - a[0]) * f;
        const float r = ch == 2 ? a[1] + (b[1] - a[1]) * f : l;
        const float g =
            start == target ? target : start + (target - start) * static_cast<float>(i + 1) / frames;
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;
        v.frac += inRate;
        if (v.frac >= rate) {
            v.index += v.frac / rate;
            v.frac %= rate;
        }
    }
    if (!stream && !v.loop && v.index >= n) v.done = true;
}

void Mixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * frames, 0.0f);
    for (auto& v : mains)
        if (!v.done) MixVoice(v, out, frames);
    for (auto& v : oneShots)
        if (!v.done) MixVoice(v, out, frames);
    for (int i = 0; i < 2 * frames; ++i) out[i] = Audio::SoftClip(out[i]);
}

void Adopt(Mixer& m);

// Waits for an open in progress and takes its result.
void Settle(Mixer& m) {
    if (m.opener.joinable()) {
        m.opener.join();
        Adopt(m);
    }
}

// keepDriver leaves SDL's audio driver up: letting go of it is slow (ALSA's device watcher sleeps in
// steps of a tenth of a second before it stops), which the end of the run need not wait for.
void CloseDevice(Mixer& m, bool keepDriver = false) {
    Settle(m);
    if (m.device) {
        SDL_CloseAudioDevice(m.device);  // waits for the callback to return
        m.device = 0;
    }
    if (m.sdlAudio && !keepDriver) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m.sdlAudio = false;
    }
    m.rate = Audio::kDefaultRate;
}

bool ClipShapeOk(const std::string& name, int channels, int frequency) {
    if (channels != 1 && channels != 2) {
        log::Warn(fmt::format("Звуковой клип «{}» отклонён: каналов {}, а нужно 1 или 2", name, channels));
        return false;
    }
    if (frequency < kMinRate || frequency > kMaxRate) {
        log::Warn(fmt::format("Звуковой клип «{}» отклонён: частота {} Гц", name, frequency));
        return false;
    }
    return true;
}

// Takes every voice of a source out of the list, to be freed outside the hand-over section.
void TakeVoices(std::vector<Voice>& from, const AudioSource::Shared* source, std::vector<Voice>& into) {
    for (auto it = from.begin(); it != from.end();) {
        if (it->source.get() == source) {
            into.push_back(std::move(*it));
            it = from.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// ---- AudioClip ----

std::shared_ptr<const AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int channels,
                                                   int frequency) {
    if (!ClipShapeOk(name, channels, frequency)) return nullptr;
    if (samples.size() % channels != 0) {
        log::Warn(fmt::format("Звуковой клип «{}» отклонён: {} отсчётов не делятся на {} канала", name,
                              samples.size(), channels));
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip);
    clip->name_ = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->frames_ = static_cast<int64_t>(samples.size() / channels);
    clip->samples_ = std::move(samples);
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::CreateStream(std::string name, int64_t lengthFrames, int channels,
                                                         int frequency, Reader reader) {
    if (!ClipShapeOk(name, channels, frequency)) return nullptr;
    if (!reader || lengthFrames < 0) {
        log::Warn(
            fmt::format("Потоковый клип «{}» отклонён: нет функции чтения или длина меньше нуля", name));
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip);
    clip->name_ = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->frames_ = lengthFrames;
    clip->reader_ = std::move(reader);
    return clip;
}

// ---- AudioSource ----

AudioSource::AudioSource() : shared_(std::make_shared<Shared>()) {
    Audio::EnsureDevice();
}

AudioSource::~AudioSource() {
    std::vector<Voice> gone;
    {
        Section s;
        Mixer& m = M();
        m.Reap(gone);
        TakeVoices(m.mains, shared_.get(), gone);
        TakeVoices(m.oneShots, shared_.get(), gone);
    }
    LogFaults(gone);
}

void AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volumeScale) {
    // A streamed clip never ends, so it plays only as the main clip.
    if (!clip || clip->streamed() || clip->frames() <= 0) return;
    if (!(volumeScale > 0.0f)) return;  // silent, or not a number
    Audio::EnsureDevice();
    Voice v;
    v.clip = clip;
    v.source = shared_;
    v.scale = volumeScale;
    Mixer& m = M();
    std::vector<Voice>& gone = m.reaped;
    gone.clear();
    {
        Section s;
        m.Reap(gone);
        while (static_cast<int>(m.oneShots.size()) >= Audio::kMaxOneShots) {
            gone.push_back(std::move(m.oneShots.front()));
            m.oneShots.erase(m.oneShots.begin());
        }
        v.outRate = m.rate;
        m.oneShots.push_back(std::move(v));
    }
    LogFaults(gone);
    gone.clear();  // the clips and sources they held are let go outside the section
}

void AudioSource::Play(const std::shared_ptr<const AudioClip>& clip) {
    clip_ = clip;
    if (!clip || (!clip->streamed() && clip->frames() <= 0)) {
        Stop();
        return;
    }
    Audio::EnsureDevice();
    Voice v;
    v.clip = clip;
    v.source = shared_;
    v.loop = true;
    if (clip->streamed()) v.buf.assign(static_cast<size_t>(kStreamChunk + 2) * clip->channels(), 0.0f);
    std::vector<Voice> gone;
    {
        Section s;
        Mixer& m = M();
        m.Reap(gone);
        TakeVoices(m.mains, shared_.get(), gone);
        v.outRate = m.rate;
        m.mains.push_back(std::move(v));
        shared_->playing.store(true, std::memory_order_release);
    }
    LogFaults(gone);
}

void AudioSource::Stop() {
    std::vector<Voice> gone;
    {
        Section s;
        Mixer& m = M();
        m.Reap(gone);
        TakeVoices(m.mains, shared_.get(), gone);
        shared_->playing.store(false, std::memory_order_release);
    }
    LogFaults(gone);
}

bool AudioSource::isPlaying() const {
    return shared_->playing.load(std::memory_order_acquire);
}

float AudioSource::volume() const {
    return shared_->volume.load(std::memory_order_relaxed);
}

void AudioSource::SetVolume(float v) {
    shared_->volume.store(v > 0.0f ? std::min(v, 1.0f) : 0.0f, std::memory_order_relaxed);
}

// ---- Audio ----

void Audio::SetHeadless(bool headless) {
    Mixer& m = M();
    if (headless) Settle(m);
    if (headless && m.device) CloseDevice(m);
    m.headless = headless;
}

bool Audio::Headless() {
    return M().headless;
}

void Audio::Shutdown() {
    Mixer& m = M();
    CloseDevice(m, true);
    for (auto& v : m.mains) v.source->playing.store(false, std::memory_order_release);
    m.mains.clear();
    m.oneShots.clear();
    m.failed = false;
}

namespace {

// On the opener thread: SDL's audio and the device, left paused; only the result fields are written.
void OpenDevice(Mixer* m) {
    SDL_AudioDeviceID id = 0;
    if (m->sdlAudio || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m->sdlAudio = true;
        SDL_AudioSpec want{};
        want.freq = Audio::kDefaultRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = DeviceCallback;
        want.userdata = m;
        // SDL converts format and channels for us; a different rate or buffer size we take as offered.
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &m->opened,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (id != 0 && (m->opened.freq < kMinRate || m->opened.freq > kMaxRate)) {
            SDL_CloseAudioDevice(id);
            id = 0;
            SDL_SetError("частота устройства %d Гц", m->opened.freq);
        }
    }
    // A driver that found no device stays up (letting go of it is slow): the failure is silent until
    // Shutdown, and the next try reuses it.
    if (id == 0) m->openError = SDL_GetError();
    m->openedId = id;
    m->openDone.store(true, std::memory_order_release);
}

void Adopt(Mixer& m) {
    m.openDone.store(false, std::memory_order_relaxed);
    if (m.openedId == 0) {
        log::Warn("Звук недоступен: " + m.openError);
        m.failed = true;
        return;
    }
    const SDL_AudioDeviceID id = std::exchange(m.openedId, 0);
    if (m.headless) {  // gone headless meanwhile
        SDL_CloseAudioDevice(id);
        CloseDevice(m);
        return;
    }
    // Voices handed over while the device opened have not been mixed yet: they take its rate.
    m.rate = m.opened.freq;
    for (auto* list : {&m.mains, &m.oneShots})
        for (Voice& v : *list) {
            v.outRate = m.rate;
            v.frac = 0;
        }
    m.device = id;
    const char* driver = SDL_GetCurrentAudioDriver();
    log::Info(fmt::format("Звук: {}, {} Гц, буфер {} кадров", driver ? driver : "?", m.opened.freq,
                          m.opened.samples));
    SDL_PauseAudioDevice(id, 0);
}

}  // namespace

void Audio::EnsureDevice() {
    Mixer& m = M();
    if (m.opener.joinable()) {
        if (m.openDone.load(std::memory_order_acquire)) Settle(m);
        return;
    }
    if (m.headless || m.device || m.failed) return;
    m.openError.clear();
    m.opener = std::thread(OpenDevice, &m);
}

void Audio::Poll() {
    Mixer& m = M();
    if (m.opener.joinable() && m.openDone.load(std::memory_order_acquire)) Settle(m);
}

bool Audio::DeviceOpen() {
    Settle(M());
    return M().device != 0;
}

int Audio::SampleRate() {
    Settle(M());
    return M().rate;
}

void Audio::MixForTest(float* out, int frames) {
    if (frames <= 0) return;
    Mixer& m = M();
    if (m.device) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    m.Mix(out, frames);
    LogFaults(m.mains);  // mixed on this thread: a fault is logged at once
}

float Audio::SoftClip(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    if (std::isnan(a)) return 0.0f;
    const float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return std::copysign(y, x);
}

}  // namespace plat
