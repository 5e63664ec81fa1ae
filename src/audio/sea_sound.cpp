/*
 * Builds each effect clip when it is first asked for. An accessor passes its slot and recipe to
 * Cached, which synthesises and wraps the samples only while the slot is empty.
 */
#include "audio/sea_sound.h"

#include "audio/sound_gen.h"

AudioClipPtr SeaSound::cannon, SeaSound::hit, SeaSound::splash, SeaSound::bell;

namespace {

// The slot is filled without a lock, so first calls must not overlap.
const AudioClipPtr& Cached(AudioClipPtr& slot, const char* name, std::vector<float> (*recipe)()) {
    if (!slot) slot = SeaSound::Wrap(name, recipe());
    return slot;
}

}  // namespace

const AudioClipPtr& SeaSound::Cannon() {
    return Cached(cannon, "Выстрел", SoundGen::Cannon);
}

const AudioClipPtr& SeaSound::Hit() {
    return Cached(hit, "Попадание", SoundGen::Hit);
}

const AudioClipPtr& SeaSound::Splash() {
    return Cached(splash, "Всплеск", SoundGen::Splash);
}

const AudioClipPtr& SeaSound::Bell() {
    return Cached(bell, "Склянки", SoundGen::Bell);
}

AudioClipPtr SeaSound::Wrap(std::string name, std::vector<float> buffer) {
    return plat::AudioClip::Create(std::move(name), std::move(buffer), 1, SoundGen::Rate);
}
