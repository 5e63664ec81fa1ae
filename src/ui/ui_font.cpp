#include "ui/ui_font.h"

#include <filesystem>

#include "platform/app.h"

bool UiFont::Get() {
    if (!tried) {
        tried = true;
        // The GUI layer logs the missing-font warning once, when it builds its atlas.
        font = std::filesystem::exists(plat::App::ResourceDir() + "/" + Path + ".ttf");
    }
    return font;
}

// The GUI layer draws every text with the interface font already; nothing to switch per style.
void UiFont::ApplyToGui() {
    Get();
}
