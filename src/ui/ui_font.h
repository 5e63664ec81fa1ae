#pragma once
// The interface font. The GUI layer loads it into its atlas (with the symbol fonts merged in);
// this records whether the real font was found and makes it the default of every style.
struct UiFont {
    static constexpr const char* Path = "Fonts/NotoSans-Regular";
    static inline bool tried = false;
    static inline bool font = false;  // the interface font was found

    static bool Get();
    static void ApplyToGui();
};
