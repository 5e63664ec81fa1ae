#pragma once
// Sound: the effect volume, the effect and music sources, the music generator and its loudness.
// Lives for the session; the volume is read from the preferences at start.
#include <memory>

#include "audio/music_gen.h"
#include "platform/audio.h"

struct SoundState {
    float volume = 0.7f;
    plat::AudioSource* sfx = nullptr;    // effects: one-shots, non-spatial (on the client's object)
    plat::AudioSource* music = nullptr;  // the streamed music (on the client's object)
    // Shared with the music clip's reader, which the audio thread may still call while the client
    // is being destroyed.
    std::shared_ptr<MusicGen> musicGen;
    float musicGain = 0;  // the music source's loudness, gliding towards its target
};
