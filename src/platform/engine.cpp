// The engine loop: one back end, one scene, frames until quit.
//
// A frame, in order: events (input snapshot, focus, quit) → clocks → input script → pending Starts → due
// fixed steps → HTTP → Update → routines → LateUpdate → GUI pass → render → present → destroyed objects →
// scene restart → frame count and screenshot → quit. Then frame-rate pacing.
#include "platform/engine.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/app.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/engine_detail.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/renderer.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/secure_store.h"
#include "platform/time.h"

namespace plat {

namespace {

constexpr double kStep = 0.02;  // Time::kFixedStep as an exact double, so steps do not drift
// Without vertical sync to hold it back, a loop that asked for vsync runs at this rate.
constexpr int kVSyncFallbackRate = 60;

// A failing hook must not take the game down: it is logged and the frame goes on. The same failure
// every frame is logged once, then once in every kRepeatEvery repeats.
class FaultLog {
  public:
    template <class F>
    void Run(const char* stage, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            Report(stage, e.what());
        } catch (...) {
            Report(stage, "неизвестное исключение");
        }
    }

  private:
    static constexpr long kRepeatEvery = 600;
    void Report(const char* stage, const std::string& what) {
        std::string text = fmt::format("Сбой в {}: {}", stage, what);
        if (text == last_) {
            if (++repeats_ % kRepeatEvery != 0) return;
            text += fmt::format(" (повторов: {})", repeats_);
        } else {
            last_ = text;
            repeats_ = 0;
        }
        log::Error(text);
    }
    std::string last_;
    long repeats_ = 0;
};

// The ahead job's thread; joined before the scene is built (or on any way out).
class AheadThread {
  public:
    explicit AheadThread(const AheadJob& job) {
        if (!job) return;
        thread_ = std::thread([job] {
            try {
                job();
            } catch (const std::exception& e) {
                log::Error(fmt::format("Ошибка в подготовке заранее: {}", e.what()));
            } catch (...) {
                log::Error("Ошибка в подготовке заранее");
            }
        });
    }
    ~AheadThread() { Join(); }
    AheadThread(const AheadThread&) = delete;
    AheadThread& operator=(const AheadThread&) = delete;
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

// The await limit of input scripts: 30 s, or KORDAVEA_AWAIT_SECONDS (tests).
double AwaitSeconds() {
    if (const char* env = std::getenv("KORDAVEA_AWAIT_SECONDS"); env && *env) {
        char* end = nullptr;
        const double v = std::strtod(env, &end);
        if (end && *end == 0 && v > 0 && std::isfinite(v)) return v;
    }
    return InputScript::kAwaitSeconds;
}

// KORDAVEA_FRAME_CLOCK=SECONDS: every frame lasts exactly that long on a driven clock, unpaced, so two
// runs of the same view draw the same pictures (screenshots compared byte for byte); 0 otherwise.
double FrameClock() {
    if (const char* env = std::getenv("KORDAVEA_FRAME_CLOCK"); env && *env) {
        char* end = nullptr;
        const double v = std::strtod(env, &end);
        if (end && *end == 0 && v > 0 && v <= 1) return v;
    }
    return 0;
}

void Build(Scene& scene, const SceneBuilder& build, FaultLog& faults) {
    if (build) faults.Run("построении сцены", [&] { build(scene); });
}

}  // namespace

int DueFixedSteps(double& accumulator, double dt) {
    if (!(accumulator >= 0) || !std::isfinite(accumulator)) accumulator = 0;
    if (!(dt > 0)) return 0;
    if (!std::isfinite(dt)) {
        accumulator = 0;
        return kMaxCatchUp;
    }
    accumulator += dt;
    // A hair of slack: 0.02 s frames must give one step each despite binary rounding.
    const double due = std::floor((accumulator + 1e-9) / kStep);
    if (due < 1) return 0;
    const int steps = due > kMaxCatchUp ? kMaxCatchUp : static_cast<int>(due);
    // After a stall the steps beyond the catch-up limit are dropped; only the fraction carries.
    accumulator -= due * kStep;
    if (accumulator < 0) accumulator = 0;
    return steps;
}

void EndProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

int RunEngine(const Options& options, const SceneBuilder& build, const AheadJob& ahead, Ending ending) {
    detail::ResetAppFlags();
    detail::Scripted() = {};
    App::SetOptions(options);
    std::string error;
    if (!options.dataDir.empty()) App::SetDataDir(options.dataDir);
    const std::string dataDir = App::DataDir();
    std::error_code ec;
    if (dataDir.empty() || !std::filesystem::is_directory(dataDir, ec)) {
        log::Error(fmt::format("Нет папки данных «{}»: работать не с чем", dataDir));
        return 2;
    }
    log::Init(dataDir);
    log::Info(fmt::format("Кордавея {}: папка данных {}", KORDAVEA_VERSION, dataDir));
    if (!options.caFile.empty() && !std::filesystem::is_regular_file(options.caFile, ec)) {
        log::Error(fmt::format("Нет файла сертификата {} (--ca-file)", options.caFile));
        return 2;
    }

    // A script that cannot be read stops the run before the first frame.
    std::optional<InputScript> script;
    if (!options.inputScript.empty()) {
        script = InputScript::Load(options.inputScript, AwaitSeconds(), error);
        if (!script) {
            log::Error(error);
            log::Shutdown();
            return InputScript::kExitCode;
        }
        log::Info(fmt::format("Сценарий ввода: {}", options.inputScript));
    }

    // Before the first thread of this run: the windowed back end's SDL connects to the session bus.
    if (!options.headless && detail::KeepSessionBusFromAutolaunch())
        log::Info("Сеансовой шины D-Bus нет: клиент обходится без неё и не запускает её сам");
    AheadThread aheadThread(ahead);
    Audio::SetHeadless(options.headless);
    std::unique_ptr<Backend> backend = options.headless ? MakeHeadlessBackend() : MakeSdlBackend();
    if (!backend->Init(options, error)) {
        log::Error(error);
        aheadThread.Join();
        backend->Shutdown();
        log::Shutdown();
        return 2;
    }
    aheadThread.Join();

    Prefs::Open((std::filesystem::path(dataDir) / "prefs.json").string());
    SecureStore::Open(dataDir);
    if (!options.caFile.empty()) Http::SetCaFile(options.caFile);

    FaultLog faults;
    Scene& scene = Scene::Active();
    scene.Clear();  // nothing left over from an earlier run in this process
    Time::ResetScene();
    Time::SetLastFrameCost({});
    Build(scene, build, faults);

    const double frameClock = FrameClock();
    if (frameClock > 0) Time::SetManual(true);
    double accumulator = 0;
    double last = detail::ClockNow();
    bool first = true;
    long framesRun = 0;
    detail::FramePacer pacer;

    while (options.frames < 0 || framesRun < options.frames) {
        // Input snapshot, focus, quit.
        InputState& in = Input::State();
        in.NewFrame();
        FrameEvents ev;
        backend->PollEvents(in, ev);
        if (ev.focusLost) faults.Run("OnApplicationFocus", [&] { scene.Focus(false); });
        if (ev.focusGained) faults.Run("OnApplicationFocus", [&] { scene.Focus(true); });
        if (ev.quit) break;

        // Clocks. The first frame gets one fixed step's length, so nothing divides by zero.
        if (frameClock > 0 && !first) Time::AdvanceManual(frameClock);
        const double now = detail::ClockNow();
        const double dt = first ? kStep : std::max(0.0, now - last);
        first = false;
        last = now;
        Time::BeginFrame(now, static_cast<float>(dt));
        if (script) {
            // The conditions of awaits are the game's code: a throwing one is logged like a hook.
            faults.Run("сценарии ввода", [&] { script->BeginFrame(now, in); });
            backend->AfterScript(in);
            if (script->ShotWanted()) backend->CaptureThisFrame();
        }

        faults.Run("Start", [&] { scene.StartPending(); });

        // Fixed steps on game time: step k of n lies (n-1-k) steps before the newest one, which sits
        // the carried remainder before the frame's time.
        const int steps = DueFixedSteps(accumulator, Time::deltaTime());
        for (int k = 0; k < steps; ++k) {
            const double t = double(Time::time()) - accumulator - double(steps - 1 - k) * kStep;
            Time::SetFixedTime(static_cast<float>(std::max(0.0, t)));
            faults.Run("FixedUpdate", [&] { scene.FixedUpdate(); });
        }

        faults.Run("HTTP", [] { Http::Poll(); });
        Audio::Poll();
        faults.Run("Update", [&] { scene.Update(); });
        faults.Run("сопрограммах", [] { Routines::Tick(); });
        log::Poll();
        faults.Run("LateUpdate", [&] { scene.LateUpdate(); });

        backend->BeginGui();
        faults.Run("OnGUI", [&] { scene.OnGUI(); });
        backend->EndGui();
        FrameCost cost;
        const double renderStart = detail::RealSeconds();
        backend->Render();
        const double presentStart = detail::RealSeconds();
        backend->Present();
        const double presentEnd = detail::RealSeconds();
        cost.renderMs = (presentStart - renderStart) * 1000;
        cost.presentMs = (presentEnd - presentStart) * 1000;
        cost.vsync = backend->VSyncActive();
        cost.drawCalls = render::LastDrawCalls();
        cost.triangles = render::LastTriangles();
        if (script && script->ShotWanted()) {
            std::string shotError;
            const bool ok = backend->SaveScreenshot(script->ShotPath(), shotError);
            script->ShotDone(ok, shotError);
        }
        faults.Run("удалении объектов", [&] { scene.FlushDestroyed(); });
        ++framesRun;

        if (App::RestartRequested()) {
            App::ClearRestart();
            Routines::Clear();
            faults.Run("очистке сцены", [&] { scene.Clear(); });
            Time::ResetScene();
            accumulator = 0;
            Build(scene, build, faults);
        }
        if (App::QuitRequested()) break;
        if (options.frames >= 0 && framesRun >= options.frames) break;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        // The first frame uploaded the meshes and let go of their arrays, and the driver compiled
        // its shaders: give the freed pages back rather than carry them through the run (not when
        // the run ends here, where the exit frees them anyway).
        if (framesRun == 1) malloc_trim(0);
#endif

        if (!Time::Manual()) {  // a driven clock: real waiting means nothing
            int rate = Time::TargetFrameRate();
            if (rate <= 0 && Time::VSync() && !backend->HasGpu()) rate = kVSyncFallbackRate;
            const double waitStart = detail::RealSeconds();
            pacer.Wait(rate);
            cost.waitMs = (detail::RealSeconds() - waitStart) * 1000;
        }
        Time::SetLastFrameCost(cost);
    }

    int code = 0;
    if (!options.screenshot.empty()) {
        if (framesRun == 0) {
            log::Error(fmt::format("Снимок {} не сохранён: ни один кадр не нарисован", options.screenshot));
            code = 1;
        } else if (!backend->SaveScreenshot(options.screenshot, error)) {
            log::Error(error);
            code = 1;
        } else {
            log::Info(fmt::format("Снимок кадра сохранён: {}", options.screenshot));
        }
    }

    if (script && script->Failed()) code = InputScript::kExitCode;

    faults.Run("OnApplicationQuit", [&] { scene.Quit(); });
    Http::Shutdown();
    Routines::Clear();
    if (ending == Ending::Process) {
        // Nothing is freed that the exit frees anyway (milliseconds of a short run).
        Audio::Shutdown();
        backend->CloseForExit();
        log::Info("Выход");
        log::Shutdown();
        return code;
    }
    // The scene goes while the GL context still exists, so its GPU objects are freed properly.
    faults.Run("очистке сцены", [&] { scene.Clear(); });
    Audio::Shutdown();
    backend->Shutdown();
    log::Info("Выход");
    log::Shutdown();
    return code;
}

}  // namespace plat
