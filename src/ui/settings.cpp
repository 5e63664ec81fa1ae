// The settings window. Every choice goes to the preference store at once, so closing the client at
// any moment keeps it; the file itself is written at most every SaveEvery seconds while a slider is
// dragged, and at once when the window closes.
#include "ui/settings.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/prefs.h"
#include "platform/time.h"
#include "ships/camera_views.h"
#include "ui/perf.h"

namespace gui = plat::gui;

namespace {

// The toolbar's captions, made once.
const std::vector<std::string>& ViewCaptions() {
    static const std::vector<std::string> names(CameraViewNames.begin(), CameraViewNames.end());
    return names;
}

}  // namespace

void SettingsScreen::OnClose(ScreenContext&) {
    Save(true);  // closed by F1 or the top bar while a write was still held back
}

void SettingsScreen::Draw(ScreenContext& c) {
    ScreenHost& host = c.host;
    float w = W, h = H;
    const gui::Rect r = c.ui.Window(w, h);
    c.ui.Panel(r);
    gui::BeginArea({r.x + 16, r.y + 12, r.w - 32, r.h - 24});
    const Choices was = host.Chosen();

    gui::BeginHorizontal();
    gui::Label("Настройки", {.size = 16, .color = ScreenUi::Gold});
    gui::FlexibleSpace();
    if (gui::Button(ScreenUi::Keyless("Закрыть (F1)"), {.width = 110})) open = false;
    gui::EndHorizontal();
    gui::Space(8);

    gui::Label("Вид камеры");
    const int view = gui::Toolbar(was.view, ViewCaptions());
    if (view != was.view) host.ChooseView(view);
    if (ScreenUi::Touch()) {
        gui::Label("Борт для залпа — «Л» и «П» внизу панели «ЗАЛП»;", {.size = 11, .color = ScreenUi::Dim});
        gui::Label("нажатие по выбранному возвращает вид за корму.", {.size = 11, .color = ScreenUi::Dim});
    } else {
        gui::Label("Колесо — приближение. Правая кнопка — поворот камеры,",
                   {.size = 11, .color = ScreenUi::Dim});
        gui::Label("двойное нажатие правой возвращает вид за корму.", {.size = 11, .color = ScreenUi::Dim});
    }
    gui::Space(8);

    // Formatted into a fixed buffer: the open window allocates nothing per pass.
    char volumeText[48];
    const auto end = fmt::format_to_n(volumeText, sizeof volumeText - 1, "Громкость: {}%",
                                      static_cast<int>(std::nearbyint(was.volume * 100)));
    gui::Label(std::string_view(volumeText, end.out - volumeText));
    const float volume = gui::HorizontalSlider(was.volume, 0, 1);
    if (volume != was.volume) host.ChooseVolume(volume);
    if (std::abs(volume - was.volume) > BellStep) host.RingBell();
    gui::Space(8);

    const bool minimap = gui::Toggle(was.minimap, "Показывать миникарту");
    if (minimap != was.minimap) host.ChooseMinimap(minimap);
    Perf::Shown = gui::Toggle(Perf::Shown, ScreenUi::Keyless("Замер кадра (F3)"));
    if (Perf::Shown &&
        gui::Toggle(Perf::Uncapped, ScreenUi::Keyless("  без ограничения кадров (F4)")) != Perf::Uncapped)
        host.ToggleUncapped();

    gui::FlexibleSpace();
    if (gui::Button("Выйти из учётки", {.height = 26})) {
        open = false;
        host.SignOut();
    }
    if (gui::Button("Пройти обучение заново", {.height = 26})) {
        open = false;
        host.RestartTutorial();
    }
    gui::Label("Сохраняется на этом устройстве", {.height = 18, .size = 11, .color = ScreenUi::Dim});
    gui::EndArea();

    const Choices now = host.Chosen();
    plat::Prefs::SetFloat(PrefVolume, now.volume);
    plat::Prefs::SetInt(PrefView, now.view);
    plat::Prefs::SetInt(PrefMinimap, now.minimap ? 1 : 0);
    if (now.volume != was.volume || now.view != was.view || now.minimap != was.minimap) save_.unsaved = true;
    Save(!open);
}

void SettingsScreen::Save(bool now) {
    if (!save_.unsaved) return;
    // A slider drag changes the volume in every pass: the file is written a few times a second at most.
    const float t = plat::Time::unscaledTime();
    if (!now && t - save_.savedAt < SaveEvery) return;
    plat::Prefs::Save();  // a failure is logged by the store; the choices stay in force
    save_.unsaved = false;
    save_.savedAt = t;
}
