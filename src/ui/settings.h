#pragma once
// The settings window (F1 and the top bar's "Настр"): camera view, volume, minimap, the frame meter,
// signing out and the tutorial again. A screen of the deck: the choices are the client's and go
// through the host; the window writes them to the preference store at once and owns the held-back
// write of the preference file.
#include "ui/screen.h"

class SettingsScreen : public Screen {
  public:
    // Tall enough for every row with the meter's second switch shown (the window is clamped to the screen).
    static constexpr float W = 380, H = 344;
    static constexpr float BellStep = 0.02f;  // a volume change beyond this in one pass rings the bell
    static constexpr float SaveEvery = 0.3f;  // seconds between writes of the preference file
    // Preference keys of the choices (the start of the client reads them back).
    static constexpr const char* PrefVolume = "sea.volume";
    static constexpr const char* PrefView = "sea.view";
    static constexpr const char* PrefMinimap = "sea.minimap";

    void Draw(ScreenContext& c) override;
    void OnClose(ScreenContext& c) override;  // a write still held back is made now
    void OnReset() override { save_ = {}; }

  private:
    // Writes the preference file when a choice is not in it yet: at once, or held back while the
    // last write is under SaveEvery old.
    void Save(bool now);
    // The write of the preference file. Lives with the screen, for the session (the file is read
    // back at the next start).
    struct SaveState {
        bool unsaved = false;  // a choice made that the file does not hold yet
        float savedAt = -99;   // unscaled time of the last write
    } save_;
};
