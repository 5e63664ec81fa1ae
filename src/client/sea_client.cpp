// The client shell: start sequence, the per-frame and fixed-step orchestration, frame-rate policy,
// quit and sign-out.
//
//   Start ............ the start sequence (device settings, stored login and token, first screen)
//   Update ........... meter bookkeeping, F3/F4, UpdateBody
//   UpdateBody ....... the per-frame work in its fixed order
//   FixedUpdate ...... the fixed-step sequence
//   frame rate, quit, sign-out
#include "client/sea_client.h"

#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/rigidbody.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "platform/utf8.h"
#include "ships/ship_control.h"
#include "ui/perf.h"

using plat::Input;
using plat::Key;
using plat::Prefs;

SeaClient::SeaClient() : out([this](Outbox::Packet p, const std::string& what) { Send(p, what); }) {
    order = -100;  // the client updates before every other behaviour
}

SeaClient::~SeaClient() {
    UnregisterAutomation();
}

// ---- start ---------------------------------------------------------------------------------------

void SeaClient::Start() {
    RegisterAutomation();
    StripOldControl();
    StartSound();  // the effect source, then the music stream
    ApplyFrameRate();

    sound.volume = Prefs::GetFloat(PrefVolume, sound.volume);
    win.view = Prefs::GetInt(PrefView, 1);
    win.showMinimap = Prefs::GetInt(PrefMinimap, 1) != 0;
    ApplyView();

    // A login preset by the scene (automated runs) wins over the remembered one.
    if (account.formLogin.empty()) account.formLogin = Prefs::GetString(PrefLogin, "");
    // An explicit --host wins over the host remembered from the last sign-in. The remembered one
    // is checked as --host is: the file may have been edited or damaged.
    if (Prefs::HasKey(PrefHost) && !plat::App::options().host) {
        const std::string remembered = Prefs::HasString(PrefHost) ? Prefs::GetString(PrefHost) : "";
        if (Prefs::HasString(PrefHost) && plat::ValidHost(remembered)) {
            config.host = remembered;
        } else {
            plat::log::Warn("Запомненный сервер «" + plat::utf8::Shorten(remembered, 64) +
                            "» негоден (нужно ХОСТ или ХОСТ:ПОРТ), беру " + config.host);
        }
    }
    if (Prefs::HasKey(PrefPassOld)) {
        Prefs::DeleteKey(PrefPassOld);
        Prefs::Save();
    }

    const std::string stored = plat::SecureStore::Get(PrefToken);
    if (plat::App::HasArg("-nologin") || config.previewWorld) return;
    if (!account.formLogin.empty() && !account.formPass.empty()) {
        Enter(false);
        return;
    }
    if (!stored.empty()) {
        account.screen = Screen_::Playing;
        Connect(stored);
    }
}

// ---- every frame ---------------------------------------------------------------------------------

void SeaClient::Update() {
    Perf::FrameDone(plat::Time::unscaledDeltaTime());
    if (Input::GetKeyDown(Key::F3)) Perf::Shown = !Perf::Shown;
    if (Input::GetKeyDown(Key::F4)) ToggleUncapped();
    NetFrame();  // F2 and the network panel's figures
    const double t0 = Perf::StartSpan();
    UpdateBody();
    Perf::EndUpdate(t0);
}

void SeaClient::UpdateBody() {
    KeepAlive();
    UpdateMusic();
    DeliverMessages();
    if (account.screen != Screen_::Playing) return;

    StepVolleys();
    StepPuffs();
    ShowMyShip();
    MoveShips();
    ShowArcs();

    if (!Input::keyboardPresent()) return;
    if (win.chatOpen) {
        steer.rudderWanted = 0;
        if (Input::GetKeyDown(Key::Escape)) {
            win.chatText.clear();
            CloseChat();
        }
        return;  // no other key acts while typing
    }
    HotKeys();
}

// ---- every fixed step ------------------------------------------------------------------------------

void SeaClient::FixedUpdate() {
    FixedStep();
}

void SeaClient::FixedStep() {
    if (!conn.ws || own.myId == 0) return;
    MaybePing(false);
    FindNearestPort();
    UpdateTutorial();
    if (steer.wantDockToggle) {
        steer.wantDockToggle = false;
        const uint8_t op = dock.dockedAt < 0 ? 5 : 6;
        const uint8_t bytes[1] = {op};
        Send(Packet(bytes, 1), dock.dockedAt < 0 ? "швартовка" : "отшвартоваться");
    }
    if (dock.dockedAt >= 0) {
        own.mySpeed = 0;
        KeepStep();  // held still in port: no input, no motion, no error bleed
        return;
    }
    PredictStep();
}

// ---- frame rate ----------------------------------------------------------------------------------

void SeaClient::ApplyFrameRate() {
    plat::Time::SetVSync(false);
    plat::Time::SetTargetFrameRate(60);
    Perf::Uncapped = false;
}

void SeaClient::ToggleUncapped() {
    if (Perf::Uncapped) {
        ApplyFrameRate();
        return;
    }
    plat::Time::SetVSync(false);
    plat::Time::SetTargetFrameRate(-1);
    Perf::Uncapped = true;
}

// The own ship is moved by the prediction alone: a stand-alone controller left on its model and
// its physics body would fight it.
void SeaClient::StripOldControl() {
    if (!config.myShip || diag.oldControlStripped) return;
    diag.oldControlStripped = true;
    if (auto* control = config.myShip->GetComponent<ShipControl>()) {
        control->enabled = false;
        config.myShip->RemoveComponent(control);
        plat::log::Info("Снял старое управление со своего судна");
    }
    if (auto* body = config.myShip->GetComponent<plat::Rigidbody>()) config.myShip->RemoveComponent(body);
}

// ---- GUI, focus, quit ------------------------------------------------------------------------------

void SeaClient::OnGUI() {
    const double t0 = Perf::StartSpan();
    OnGUIBody();
    Perf::EndGui(t0);
    DrawMeter();
    DrawNetPanel();
}

void SeaClient::OnApplicationFocus(bool focused) {
    if (focused) OnFocusGained();
}

void SeaClient::OnApplicationQuit() {
    WriteNetStats();
    CloseOnQuit();
}

// ---- sign-out ------------------------------------------------------------------------------------

void SeaClient::LogOut() {
    const std::string token = conn.sessionToken;
    plat::SecureStore::Delete(PrefToken);
    Prefs::Save();
    conn.closedByUser = true;
    plat::Routines::Start(LogOutRoutine(token));  // the account request, then close and restart
}
