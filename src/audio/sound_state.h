#pragma once
// Sound: the effect volume (the sources and the music generator join with the audio code).
// Reset: at a scene restart; the volume is read from the preferences at start.
struct SoundState {
    float volume = 0.7f;
};
