#pragma once
// SeaClient: the one central component of the client. It owns the session, the connection, every
// record received from the server, the own-ship prediction and the state of every screen.
//
// The state lives in plain structs, one per group, declared by the subsystem that owns them. The
// methods are declared below in groups headed by the file that defines them, so this header is also
// the map of where everything lives.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "account/account_state.h"
#include "audio/sound_state.h"
#include "client/scene_config.h"
#include "game/own_state.h"
#include "net/connection_state.h"
#include "net/received_state.h"
#include "net/wire.h"
#include "platform/gui.h"
#include "platform/http.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "ships/ships_state.h"
#include "ships/steering_state.h"
#include "ui/ui_state.h"

class SeaClient : public plat::Behaviour {
  public:
    // ---- state, by group -------------------------------------------------------------------------
    SceneConfig config;
    AccountState account;
    ConnectionState conn;
    OwnState own;
    SteeringState steer;
    ShipsState shipsState;
    ReceivedState recv;
    DockState dock;
    WindowState win;
    StatusLog status;
    GuiFrame frame;
    SoundState sound;
    Diagnostics diag;

    // ---- client/sea_client.cpp: start, frame, fixed step, quit -----------------------------------
    SeaClient();
    ~SeaClient() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnGUI() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void UpdateBody();
    void FixedStep();
    void ApplyFrameRate();
    void ToggleUncapped();
    void ApplyView();
    void StripOldControl();
    void LogOut();
    void DrawMeter();

    // ---- client/hotkeys.cpp: keys of the playing screen and the big windows ----------------------
    void HotKeys();
    void Toggle(int key);

    // ---- net/connection.cpp: the game connection and the single send path -----------------------
    void Connect(const std::string& token);
    void KeepAlive();
    void DeliverMessages();
    void MaybePing(bool now);
    void OnFocusGained();
    void CloseOnQuit();
    void CloseSocket(int code);
    bool SocketClosed(const std::shared_ptr<plat::WebSocket>& socket) const;
    void Send(Packet packet, const std::string& what);
    void Complain(const std::string& text);
    // Tests watch outgoing packets here; the game never sets it.
    std::function<void(Packet, const std::string&)> sendTap;

    // ---- game/session.cpp: session messages and their requests ------------------------------------

    // ---- game/tables.cpp: game tables ----------------------------------------------------------------

    // ---- net/commands.cpp: client-to-server packets --------------------------------------------------

    // ---- net/state_messages.cpp: state messages ------------------------------------------------------

    // ---- net/dispatch.cpp: received packets --------------------------------------------------------
    // A packet handler reads its payload from the position after the opcode.
    using Handler = void (SeaClient::*)(Packet, size_t&);
    using HandlerTable = std::array<Handler, 256>;
    void OnPacket(Packet packet);
    // OnPacket with a given opcode table (OnPacket passes Handlers()).
    void Dispatch(Packet packet, const HandlerTable& table);
    static const HandlerTable& Handlers();

    // ---- net/probe.cpp: diagnostics of unknown opcodes -------------------------------------------
    void Probe(uint8_t op, Packet packet);
    // Writes the text into the "Protocol" folder of the data folder; the file's path, or empty.
    std::string DumpText(uint8_t op, const std::string& text, ProbeInfo& info);

    // ---- account/account.cpp: the account service ------------------------------------------------
    void Enter(bool signup);
    plat::Routine Auth(bool signup);
    plat::Routine ResetRequest();
    plat::Routine ResetConfirm();
    plat::Routine LogOutRoutine(std::string token);
    plat::HttpRequest JsonPost(const std::string& path, const std::string& json) const;
    static std::string Esc(const std::string& text);

    // ---- account/login_window.cpp: the login window and its reset panel --------------------------
    void DrawLogin();
    void DrawReset();
    plat::gui::Rect LoginArea(plat::gui::Rect* window = nullptr) const;  // the window's content area
    bool FormValid() const;
    bool ResetValid() const;

    // ---- ui/frame.cpp: the GUI pass, scaling and drawing helpers ---------------------------------
    void OnGUIBody();
    void FitUi();
    float Vw() const;
    float Vh() const;
    glm::vec2 ToUi(glm::vec2 screenPoint) const;
    static bool Touch();
    bool BigWindow() const;
    void Claim(const plat::gui::Rect& r);
    bool OverUi(glm::vec2 screenPoint) const;
    plat::gui::Rect Window(float& w, float& h) const;
    void Panel(const plat::gui::Rect& r);
    void Fill(const plat::gui::Rect& r, plat::gui::Color c);
    void Bar(const plat::gui::Rect& r, float ratio, plat::gui::Color c);
    static void Text(const plat::gui::Rect& r, std::string_view s, plat::gui::Color c, float size,
                     plat::gui::Anchor anchor);
    void Mark(const plat::gui::Rect& box, float gx, float gy, float size, plat::gui::Color c);
    static std::string Num(const std::string* s);
    plat::Texture& Dot();
    plat::Texture& Round();

    // Palette.
    static constexpr plat::gui::Color Ink{0.05f, 0.08f, 0.12f, 0.82f};
    static constexpr plat::gui::Color Gold{0.92f, 0.78f, 0.35f, 1};
    static constexpr plat::gui::Color Good{0.45f, 0.9f, 0.5f, 1};
    static constexpr plat::gui::Color Warn{1, 0.62f, 0.45f, 1};
    static constexpr plat::gui::Color Dim{0.72f, 0.76f, 0.8f, 1};

    // Preference keys.
    static constexpr const char* PrefVolume = "sea.volume";
    static constexpr const char* PrefView = "sea.view";
    static constexpr const char* PrefMinimap = "sea.minimap";
    static constexpr const char* PrefLogin = "sea.login";
    static constexpr const char* PrefHost = "sea.host";
    static constexpr const char* PrefToken = "sea.token";  // secure store only
    static constexpr const char* PrefPassOld = "sea.pass";
};
