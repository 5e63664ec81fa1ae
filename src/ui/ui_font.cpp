#include "ui/ui_font.h"

bool UiFont::Get() {
    if (!tried) {
        tried = true;
        // The GUI layer logs the missing-font warning once, when it builds its atlas.
        font = plat::gui::InterfaceFontFound();
    }
    return font;
}

// The GUI layer draws every text with the interface font already; nothing to switch per style.
void UiFont::ApplyToGui() {
    Get();
}
