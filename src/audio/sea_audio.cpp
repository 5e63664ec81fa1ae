// The client's sound: the effect source, effects heard from a point of the sea, and the music stream
// with its loudness.
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/time.h"

// Called from Start. PlayAt and UpdateMusic both test their source pointer, so returning early
// here turns them into no-ops.
void SeaClient::StartSound() {
    plat::GameObject* self = gameObject();
    if (!self) return;  // a client outside a scene stays silent
    sound.sfx = self->AddComponent<plat::AudioSource>();
    StartMusic();
}

void SeaClient::StartMusic() {
    plat::GameObject* self = gameObject();
    if (!self) return;
    sound.musicGen = std::make_shared<MusicGen>();
    auto clip = plat::AudioClip::CreateStream("sea-music", 10 * MusicGen::Rate, 1, MusicGen::Rate,
                                              [gen = sound.musicGen](float* out, int frames) {
                                                  OnMusicRead(gen.get(), {out, size_t(frames)});
                                              });
    sound.music = self->AddComponent<plat::AudioSource>();
    // The source's volume and musicGain start together at zero, because UpdateMusic steps from
    // musicGain and would jump if the two differed. Start reads the stored volume after this, so
    // the glide already heads for the right loudness.
    sound.music->SetVolume(0);
    sound.musicGain = 0;
    sound.music->Play(clip);  // loops for as long as it plays
}

void SeaClient::OnMusicRead(MusicGen* gen, std::span<float> buffer) {
    if (gen) {
        gen->Fill(buffer, 1);
    } else {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
}

void SeaClient::UpdateMusic() {
    if (!sound.music) return;
    float target = sound.volume * MusicVolume;
    if (own.inCombat) target *= MusicInFight;
    const float step = MusicGlide * plat::Time::unscaledDeltaTime();
    const float gap = target - sound.musicGain;
    // Within one step of the target the gain lands exactly on it; otherwise it would overshoot and
    // swing around it.
    sound.musicGain = std::abs(gap) <= step ? target : sound.musicGain + std::copysign(step, gap);
    sound.music->SetVolume(sound.musicGain);
}

void SeaClient::PlayAt(const AudioClipPtr& clip, float gx, float gy, float gain) {
    if (!sound.sfx || !clip || sound.volume <= 0.001f) return;
    // Linear falloff from the own ship, squared when played: at half of SoundRange a is 0.5 and
    // the effect plays at a quarter of its loudness.
    const float a = 1 - std::hypot(gx - own.myX, gy - own.myY) / SoundRange;
    if (a <= 0.02f) return;
    sound.sfx->PlayOneShot(clip, sound.volume * a * a * gain);
}
