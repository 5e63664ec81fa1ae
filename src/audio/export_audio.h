#pragma once
// --export-audio DIR [--seconds N]: the four effects and the first seconds of the music as WAV files,
// exactly the samples the client plays. No window, scene or sound device is needed.
#include <string>

// The music's length in frames for a time in seconds (to the nearest frame, halves to even).
long long MusicFrames(double seconds);
// Writes cannon.wav, hit.wav, splash.wav, bell.wav and music.wav into dir, creating it if needed.
// Returns the process exit code: 0, or 1 after a Russian error line on stderr.
int ExportAudio(const std::string& dir, double seconds);
