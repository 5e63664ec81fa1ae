#pragma once
// The settings window's write to the preference file. Lives for the session (the file is read
// back at the next start).
struct SettingsState {
    bool unsaved = false;  // a choice made that the file does not hold yet
    float savedAt = -99;   // unscaled time of the last write
};
