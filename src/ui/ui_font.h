#pragma once
// The interface font, as the screens and the 3D labels ask for it. The GUI layer owns it: it builds
// its atlas with the font (symbol fonts merged in) and knows whether the font was found.
#include "platform/gui.h"

struct UiFont {
    static constexpr const char* Path = plat::gui::kInterfaceFontPath;
    static inline bool tried = false;
    static inline bool font = false;  // the interface font is in the GUI's atlas

    static bool Get();
    static void ApplyToGui();
};
