#pragma once
// The four effect clips, synthesised on first use and kept for the whole run.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

using AudioClipPtr = std::shared_ptr<const plat::AudioClip>;

class SeaSound {
  public:
    static const AudioClipPtr& Cannon();  // "Выстрел"
    static const AudioClipPtr& Hit();     // "Попадание"
    static const AudioClipPtr& Splash();  // "Всплеск"
    static const AudioClipPtr& Bell();    // "Склянки"

    // A mono 44100 Hz clip holding the buffer.
    static AudioClipPtr Wrap(std::string name, std::vector<float> buffer);

  private:
    static AudioClipPtr cannon, hit, splash, bell;
};
