// The settings window (F1 and the top bar's "Настр"): camera view, volume, minimap, the frame meter,
// signing out and the tutorial again. Every choice goes to the preference store at once, so closing
// the client at any moment keeps it; the start of the client reads it back.
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sea_sound.h"
#include "client/sea_client.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "ui/perf.h"

namespace gui = plat::gui;

namespace {

// The toolbar's captions, made once.
const std::vector<std::string>& ViewCaptions() {
    static const std::vector<std::string> names(SeaClient::ViewNames.begin(), SeaClient::ViewNames.end());
    return names;
}

}  // namespace

void SeaClient::DrawSettings() {
    if (!win.settingsOpen) {
        SaveSettings(true);  // closed by F1 or the top bar while a write was still held back
        return;
    }
    float w = SettingsW, h = SettingsH;
    const gui::Rect r = Window(w, h);
    Panel(r);
    gui::BeginArea({r.x + 16, r.y + 12, r.w - 32, r.h - 24});
    const float volumeWas = sound.volume;
    const int viewWas = win.view;
    const bool minimapWas = win.showMinimap;

    gui::BeginHorizontal();
    gui::Label("Настройки", {.size = 16, .color = Gold});
    gui::FlexibleSpace();
    if (gui::Button("Закрыть (F1)", {.width = 110})) win.settingsOpen = false;
    gui::EndHorizontal();
    gui::Space(8);

    gui::Label("Вид камеры");
    const int view = gui::Toolbar(win.view, ViewCaptions());
    if (view != win.view) {
        win.view = view;
        win.zoom = 1;
        win.pitchFromView = true;
        ApplyView();
    }
    gui::Label("Колесо — приближение. Правая кнопка — поворот камеры,", {.size = 11, .color = Dim});
    gui::Label("двойное нажатие правой возвращает вид за корму.", {.size = 11, .color = Dim});
    gui::Space(8);

    // Formatted into a fixed buffer: the open window allocates nothing per pass.
    char volumeText[48];
    const auto end = fmt::format_to_n(volumeText, sizeof volumeText - 1, "Громкость: {}%",
                                      static_cast<int>(std::nearbyint(sound.volume * 100)));
    gui::Label(std::string_view(volumeText, end.out - volumeText));
    const float before = sound.volume;
    sound.volume = gui::HorizontalSlider(sound.volume, 0, 1);
    if (std::abs(sound.volume - before) > BellStep) PlayAt(SeaSound::Bell(), own.myX, own.myY, 0.6f);
    gui::Space(8);

    win.showMinimap = gui::Toggle(win.showMinimap, "Показывать миникарту");
    Perf::Shown = gui::Toggle(Perf::Shown, "Замер кадра (F3)");
    if (Perf::Shown && gui::Toggle(Perf::Uncapped, "  без ограничения кадров (F4)") != Perf::Uncapped)
        ToggleUncapped();

    gui::FlexibleSpace();
    if (gui::Button("Выйти из учётки", {.height = 26})) {
        win.settingsOpen = false;
        LogOut();
    }
    if (gui::Button("Пройти обучение заново", {.height = 26})) {
        win.settingsOpen = false;
        tutorial.Restart();
    }
    gui::Label("Сохраняется на этом устройстве", {.height = 18, .size = 11, .color = Dim});
    gui::EndArea();

    plat::Prefs::SetFloat(PrefVolume, sound.volume);
    plat::Prefs::SetInt(PrefView, win.view);
    plat::Prefs::SetInt(PrefMinimap, win.showMinimap ? 1 : 0);
    if (sound.volume != volumeWas || win.view != viewWas || win.showMinimap != minimapWas)
        settings.unsaved = true;
    SaveSettings(!win.settingsOpen);
}

void SeaClient::SaveSettings(bool now) {
    if (!settings.unsaved) return;
    // A slider drag changes the volume in every pass: the file is written a few times a second at most.
    const float t = plat::Time::unscaledTime();
    if (!now && t - settings.savedAt < SaveEvery) return;
    plat::Prefs::Save();  // a failure is logged by the store; the choices stay in force
    settings.unsaved = false;
    settings.savedAt = t;
}
