#pragma once
// SeaClient: the one central component of the client. It owns the session, the connection, every
// record received from the server, the own-ship prediction and the deck of windows; the windows
// themselves are screens (ui/screen.h) that see the client only as their context and host.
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
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "account/account_state.h"
#include "audio/sea_sound.h"
#include "audio/sound_state.h"
#include "client/scene_config.h"
#include "game/own_state.h"
#include "game/rules.h"
#include "game/tables.h"
#include "net/connection_state.h"
#include "net/net_stats.h"
#include "net/outbox.h"
#include "net/protocol.h"
#include "net/received_state.h"
#include "net/wire.h"
#include "platform/gui.h"
#include "platform/http.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "ships/camera_views.h"
#include "ships/combat_state.h"
#include "ships/motion.h"
#include "ships/ships_state.h"
#include "ships/steering_state.h"
#include "ships/tutorial.h"
#include "ui/deck.h"
#include "ui/hud_widgets.h"
#include "ui/map_state.h"
#include "ui/port/port_window.h"
#include "ui/screen.h"
#include "ui/settings.h"
#include "ui/ui_state.h"
#include "world/town_state.h"

class CameraFollow;
namespace plat {
struct DriveInput;
enum class DriveState;
}  // namespace plat

class SeaClient : public plat::Behaviour, public ScreenHost {
  public:
    // ---- state, by group -------------------------------------------------------------------------
    SceneConfig config;
    AccountState account;
    ConnectionState conn;
    OwnState own;
    SteeringState steer;
    ShipsState shipsState;
    LookState look;
    NetStats net;
    ReceivedState recv;
    DockState dock;
    PortDeck portDeck;  // the port window: the open tab and the tabs' screens (one stay)
    WindowState win;
    StatusLog status;
    GuiFrame frame;
    ScreenUi ui{frame};  // the drawing helpers over frame (ui/screen.h)
    SoundState sound;
    Tutorial tutorial;
    TrainingState training;
    Diagnostics diag;
    CombatState combat;
    HudWidgetsState widgets;
    MapState maps;

    TownState town;
    Deck deck;  // the windows of the hot keys and the top bar, each with its screen (ui/deck.h)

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
    void ToggleUncapped() override;
    void StripOldControl();
    void LogOut();

    // ---- client/hotkeys.cpp: keys of the playing screen ---------------------------------------------
    void HotKeys();

    // ---- ui/frame.cpp: what the screens see of the client, and the deck's entry points -------------
    ScreenContext Screens();
    // The host's side (ui/screen.h): the land, the course, the player's choices.
    void DrawLand(const plat::gui::Rect& box, float minSize) override;   // DrawIslands
    void SetCourse(float x, float y, const std::string& port) override;  // SetWaypoint
    void CancelCourse() override;                                        // "Курс отменён"
    Choices Chosen() const override;
    void ChooseView(int view) override;
    void ChooseVolume(float volume) override;
    void ChooseMinimap(bool shown) override;
    void RingBell() override;
    void SignOut() override;  // LogOut
    void RestartTutorial() override;
    // The dyeworks' draft, cleaned, and the own ship dressed with it at once.
    void SetPaintDraft(const std::string& livery) override;
    // Over deck and a context of this pass (the rows are in ui/deck.cpp).
    static const DeckRow* ScreenOf(int key);  // the row of a key, null for a key that opens nothing
    bool IsOpen(plat::Key key) const;
    void Toggle(int key);
    bool BigWindow() const;
    void DrawDeck(DeckLayer layer);
    static constexpr std::string_view ClosedService = UnbuiltScreen::Line;
    // One row each (each draws nothing while closed).
    void DrawCaptainBook();
    void DrawBrotherhood();
    void DrawPeople();
    void DrawDiplomacy();
    void DrawSieges();
    void DrawDaily();
    void DrawWorldMap();
    void DrawSettings();

    // ---- net/connection.cpp: the game connection and the single send path -----------------------
    void Connect(const std::string& token);
    void KeepAlive();
    // Received messages handled in one frame: at most this many, and none started after this much
    // time (seconds) of handling; the rest wait for the next frames.
    static constexpr int MessagesPerFrame = 256;
    static constexpr double MessageSeconds = 0.008;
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
    void ScheduleReconnect(bool immediate);
    void ReadPong(Packet packet, size_t& at);
    void Say(const std::string& line);
    // A line whose first `kind` bytes name what it reports (its figures follow): it replaces the
    // log's last line of that kind, wherever that stands, and counts on from it ("…  ×3"), so a
    // report repeated with new figures takes one line.
    void SayOfKind(const std::string& line, size_t kind);
    static int RepeatCount(const std::string& line);  // the count of the repeat mark, else 1
    static std::string StripCount(const std::string& line);
    // The events of the current connection (those of a replaced one never get here).
    void OnSocketOpen();
    void OnSocketError(const std::string& text);
    void OnSocketClose(int code);
    // Closes the current connection with 1000 and keeps it until the close is done; ws is cleared.
    void RetireSocket();
    // "wss://" + host + "/ws?t=" + token + "&v=" + ProtocolVersion, the token percent-encoded.
    std::string GameUrl(const std::string& token) const;
    static std::string PercentEncode(const std::string& text);  // all but A–Z a–z 0–9 - . _ ~
    static constexpr int ProtocolVersion = 1;
    // The close codes that end the session (net/protocol.h).
    static constexpr int CloseAuth = ::CloseAuth;
    static constexpr int CloseOldVersion = ::CloseOldVersion;
    static constexpr int CloseElsewhere = ::CloseElsewhere;
    static constexpr float StaleSeconds = 6;
    static constexpr float StaleAfterFocus = 2.5f;

    // ---- game/session.cpp: session messages and their requests ------------------------------------
    void ReadWelcome(Packet p, size_t& at);      // S2C_Welcome
    void ReadChat(Packet p, size_t& at);         // S2C_Chat
    void ReadServerError(Packet p, size_t& at);  // S2C_ServerError
    void ReadNames(Packet p, size_t& at);        // S2C_Names
    // Far more names than any sea has ships: past it ForgetNames makes room.
    static constexpr size_t MaxNames = 4096;
    void ForgetNames();
    void ReadAward(Packet p, size_t& at);   // S2C_Award
    void ReadOnline(Packet p, size_t& at);  // S2C_Online
    void ReadAllies(Packet p, size_t& at);  // S2C_Allies
    void ReadPurse(Packet p, size_t& at);   // S2C_Purse
    // The captain's name of a ship: the own nick, the names record's, else "судно №" + id.
    std::string NickOf(uint32_t id) const;
    void SendChat(const std::string& text);
    // op, the trimmed text's byte count, its UTF-8 bytes cut to at most limit at a character boundary.
    void SendText(uint8_t op, const std::string& text, size_t limit, const std::string& what);
    void Respawn();

    // ---- game/stay.cpp: one stay at sea ------------------------------------------------------------
    // At each welcome, before its values apply: the only reset of what lives for one stay at sea
    // (the port and town view, other ships, volleys, puffs, wrecks, pending steps, the autopilot).
    void ResetStay();
    // When the server ends the session (4001, 4002, 4003) and the login window comes back in the same
    // scene: the stay, the windows, the own captain, the received records, the log and the tutorial
    // start afresh; the device's choices (view, minimap, volume) and the caches stay.
    void ResetSession();

    // ---- game/tables.cpp: game tables ----------------------------------------------------------------
    // Class-level: built once per run, merged with the server's tables, kept across scene restarts.
    static std::vector<ShipDef> Ships;
    static std::vector<CannonDef> Cannons;
    static const std::array<std::string, 7> CannonNames;
    static const std::array<std::string, 6> RoleNames;
    static const std::array<glm::vec4, 8> NationColors;  // by nation index, alpha 1
    static constexpr std::array<float, 5> SailLevels{-0.3f, 0, 0.35f, 0.7f, 1.0f};  // throttle
    static constexpr int TablesVersion = Rules::TablesVersion;
    static constexpr float DockRange = Rules::DockRadius, BroadsideArc = Rules::BroadsideArc;
    static constexpr float WindTail = WindFactors{}.tail, WindHead = WindFactors{}.head;
    static constexpr float WindBeam = WindFactors{}.beam;
    // Tuning values the server may override.
    static float dockRadius, broadsideArc, windTail, windHead, windBeam;
    static float MaxHullLength;             // the longest hull of all classes
    static bool TablesFromServer;           // a tables message has changed a ship or cannon row
    void ReadTables(Packet p, size_t& at);  // S2C_Tables
    static void MergeTables(const TablesMsg& msg);
    static std::string RoleName(int role);  // empty for an unknown role
    const ShipDef& Me() const;              // the own class, its index clamped into Ships

    // ---- net/commands.cpp: client-to-server packets --------------------------------------------------
    // Every command is built by the outbox (net/outbox.h), whose sink is Send.
    Outbox out;
    // The market's trade: out.Trade, and tradeWaiting set for its result; a good id the packet
    // cannot carry is warned of once a connection and not sent.
    void Trade(int good, int qty) override;

    // ---- net/state_messages.cpp: state messages ------------------------------------------------------
    // The dyeworks tab of the port window.
    static constexpr int TabPaint = PortDeck::TabPaint;
    void ReadPortState(Packet p, size_t& at);   // S2C_PortState
    void ReadPortResult(Packet p, size_t& at);  // S2C_PortResult
    void ReadDocked(Packet p, size_t& at);      // S2C_Docked
    void ReadBhState(Packet p, size_t& at);     // S2C_BhState
    void ReadBhResult(Packet p, size_t& at);    // S2C_BhResult
    void ReadCaptain(Packet p, size_t& at);     // S2C_Captain
    void ReadForts(Packet p, size_t& at);       // S2C_Forts
    void ReadSiege(Packet p, size_t& at);       // S2C_Siege
    void ReadSiegeEvent(Packet p, size_t& at);  // S2C_SiegeEvent
    void ReadOverview(Packet p, size_t& at);    // S2C_Overview
    void ReadRating(Packet p, size_t& at);      // S2C_Rating
    void ReadTavern(Packet p, size_t& at);      // S2C_Tavern
    void ReadStore(Packet p, size_t& at);       // S2C_Store
    void ReadGovernor(Packet p, size_t& at);    // S2C_Governor
    void ReadDiplomacy(Packet p, size_t& at);   // S2C_Diplomacy
    void ReadAuction(Packet p, size_t& at);     // S2C_Auction
    void ReadWorldMap(Packet p, size_t& at);    // S2C_WorldMap
    void ReadSocial(Packet p, size_t& at);      // S2C_Social
    void ReadProduction(Packet p, size_t& at);  // S2C_Production
    void ReadDaily(Packet p, size_t& at);       // S2C_Daily
    // A refusal of a brotherhood or siege command: shown in the news panel, not logged.
    void NoteRefusal(const PortResultMsg& result);
    // The world description's name of the port, else "порт №" + id.
    static std::string PortName(int id);
    // Good names kept: far more goods than any market trades.
    static constexpr size_t MaxGoods = 256;
    // Names of the goods of a port state, added or overwritten within MaxGoods.
    void LearnGoodNames(const std::vector<GoodRow>& goods);
    // recv's lookups (net/received_state.cpp).
    std::string GoodName(int id) const;
    float FortShare(int portId) const;

    // ---- ships/snapshots.cpp: game space, snapshots and ship views --------------------------------
    // Ship flags of a snapshot record.
    static constexpr uint8_t FlagInCombat = 1, FlagSinking = 2, FlagSelf = 4, FlagAlly = 8;
    // The other ships are drawn this much behind the mean snapshot gap, within these bounds (s).
    static constexpr float DelayMargin = 1.25f, DelayMin = 0.08f, DelayMax = 0.4f;
    static constexpr float GapHistorySeconds = 10;  // snapshot gaps kept for the network panel
    // A sea far beyond any real one: past it only the nearest listed ships are shown.
    static constexpr size_t MaxShipsShown = 1000;
    // Views kept hidden for ships to come, and how long an unused one is kept (real seconds).
    static constexpr size_t MaxPooled = MaxShipsShown;
    static constexpr float PoolKeepSeconds = 10;
    // Views made afresh, and unused ones released, in one snapshot: what is left waits for the next.
    static constexpr int NewViewsPerSnapshot = 100, ReleasesPerSnapshot = 100;
    void ReadSnapshot(Packet p, size_t& at);  // S2C_Snapshot
    static SnapRecord ReadShipRecord(Packet p, size_t& at);
    void NoteSnapshot();
    // False for a record whose position is no number (it counts as not listed); warns once a connection.
    bool UsableRecord(uint32_t id, float x, float y);
    ShipView& MakeShip(uint32_t id, int cls);
    // The view of a ship not shown yet: a pooled one of its model, else a new one while fewer than
    // NewViewsPerSnapshot were made (made counts them); ships.end() when none may be shown.
    ShipMap::iterator ShowShip(uint32_t id, int cls, int& made);
    // Hides the view at once and keeps it in the pool (or releases it when the pool is full).
    ShipMap::iterator ParkShip(ShipMap::iterator it);  // the next entry
    void ParkShip(ShipMap::node_type node);
    // Releases the views unused for longer than PoolKeepSeconds.
    void TrimShipPool();
    // Destroys the view's model and label (its entry stays for the caller to drop or replace).
    static void DropShip(ShipView& v);
    void MoveShips();
    void ShowMyShip();
    // A ship on the waves at scene point `at`: the mean height of four samples around the hull, and
    // in rock the facing tilted by the slope, at most 12° either way.
    static glm::vec3 Afloat(const glm::vec3& at, const glm::quat& facing, float radius, glm::quat& rock);
    static glm::vec4 NationColor(int nation);  // the index clamped into 0…7

    // ---- ships/appearance.cpp: models, paint, flags and labels -------------------------------------
    static const std::array<std::string, 6> ModelNames;   // "Ships/" + name, by class
    static const std::array<std::string, 8> NationFlags;  // "Ships/" + name, by nation
    static const std::array<std::string, 6> PaintMats;    // material name prefixes of the paint parts
    // The loaders of ship art (tests put their own in; the game keeps the resource loaders).
    static std::function<const plat::GameObject*(const std::string&)> LoadModel;
    static std::function<plat::TexturePtr(const std::string&)> LoadTexture;
    // The model of a class (clamped), loaded once; the fallback box when it is missing.
    const plat::GameObject* ModelFor(int cls);
    void FitMyHull();
    void DressMyShip();
    const std::string& ShownPaint() const;  // the draft while the dyeworks tab is open
    void DressShip(uint32_t id, ShipView& v, uint8_t flags);
    void PaintShip(ShipView& v, const glm::vec4& c, int nation, std::string_view livery);
    // Cached copies of a model material: tinted, dyed (and sail-patterned), flagged. A template
    // that is itself one of these copies stands for the model material it was made from, so a
    // repaint starts from the model's own look and equal looks share their copies.
    plat::MaterialPtr Tinted(const glm::vec4& c, const plat::MaterialPtr& tmpl);
    plat::MaterialPtr Livery(int color, const plat::TexturePtr& tex, const plat::MaterialPtr& tmpl);
    plat::MaterialPtr Dressed(const plat::TexturePtr& flag, const plat::MaterialPtr& tmpl);
    const plat::MaterialPtr& OriginOf(const plat::MaterialPtr& m) const;
    static bool HasFlag(const std::vector<plat::MeshRenderer*>& rs);
    static int PartOfMaterial(std::string_view name);  // the paint part, or −1
    plat::TexturePtr FlagOf(int nation);
    plat::TexturePtr SailOf(int pattern);
    static std::string LabelText(const NameInfo* info);
    static glm::vec4 LabelColor(const NameInfo* info, uint8_t flags);
    // The flags of every harbour and fort, after a forts message.
    void RaiseFlags();
    void Dress(plat::GameObject* root, int nation);

    // ---- ships/prediction.cpp: own-ship prediction, input and reconciliation -----------------------
    static constexpr size_t MaxPending = 240;   // unacknowledged steps kept
    static constexpr float SnapDistance = 300;  // a wrong prediction beyond this moves the ship at once
    static constexpr float ArriveRadius = Motion::ArriveRadius, StopSpeed = Motion::StopSpeed;
    static constexpr float ErrRate = Motion::ErrRate;
    static constexpr float SafeCenterX = Motion::SafeCenterX, SafeCenterY = Motion::SafeCenterY;
    static constexpr float SafeRadius = Motion::SafeRadius;
    // The fixed step at sea, after the dock requests: input, error bleed, motion, hulls, pending.
    void PredictStep();
    void SendInput(float throttle, float rudder, float dt, bool fire);
    // The motion model with the own class, the wind and the world in force.
    bool StepShip(float& x, float& y, float& heading, float& speed, float throttle, float rudder,
                  float dt) const;  // true: land held the ship back
    // The autopilot's step after the motion: land blocking its course long enough stops it.
    void NoteCourseHeld(bool held, float throttle, float dt);
    void Reconcile(float x, float y, float heading, float speed, uint32_t ack);  // from the snapshot
    void BleedError(float dt);
    void KeepStep();
    void BlockOnHulls();
    void SetWaypoint(float x, float y, const std::string& where);
    float RudderIn() const;
    bool FireNow() const;
    int WantSide() const;               // 0 none, 1 port, 2 starboard: the broadside the camera looks at
    static int SideOfTurn(float turn);  // the same from the chase camera's turn, degrees
    void FindNearestPort();
    void ReadWind(Packet p, size_t& at);  // S2C_Wind
    MotionClass MyMotion() const;         // the five motion numbers of Me()
    MotionWorld MyWorld() const;          // wind, wind factors and world size in force
    static void Autopilot(float x, float y, float heading, float speed, float tx, float ty, float& throttle,
                          float& rudder);
    static float WindMult(float heading, float wind);  // with the wind factors in force
    static float NormAngle(float a);
    static bool InSafeWaters(float x, float y);

    // ---- ships/combat.cpp, ships/puffs.cpp, ships/arcs.cpp: combat effects and the firing arcs ------
    void ReadVolley(Packet p, size_t& at);  // S2C_Volley
    void ReadHits(Packet p, size_t& at);    // S2C_Hits
    void ReadSink(Packet p, size_t& at);    // S2C_Sink
    void ReadReload(Packet p, size_t& at);  // S2C_Reload
    void ReadWrecks(Packet p, size_t& at);  // S2C_Wrecks
    // False for a volley, hit or wreck whose place is no number (it is not shown); warns once a connection.
    bool UsablePlace(const char* what, float x, float y);
    static constexpr int StrikeWater = CombatState::StrikeWater, StrikeShip = CombatState::StrikeShip;
    static constexpr int StrikeLand = CombatState::StrikeLand, StrikeFort = CombatState::StrikeFort;
    static constexpr size_t BallPoolCap = CombatState::BallPoolCap;
    static float PowerOf(float range);  // clamp((range − 330) / 390, 0, 1)
    static float HitPower(int damage);  // damage / 40 in 0…1
    // Every frame at sea, before the ships move: ball flight and falls, then the puffs.
    void StepVolleys();
    void StepPuffs();
    // The volleys in flight and the wrecks gone, their spheres back in the pool (a new stay).
    void DropVolleys();
    void DropPuffs();
    // The fire key and button: the fire flag for a quarter second, and why nothing may come of it.
    void WantFire();
    // Where a ball falling at game (gx, gy), scene point world, lands: water, land or a fort.
    static int StrikeAt(float gx, float gy, const glm::vec3& world);
    void Impact(const glm::vec3& at, int kind, float power);
    float Spark();  // the local debris generator: (x & 0xFFFFFF) / 16777215 after one xorshift32 step
    glm::vec3 Scatter(float side, float up);
    // (puffs.cpp) The one pool of spheres for balls and puffs.
    void EnsureBallAssets();
    plat::GameObject* TakeBallView(int ammo);  // ammo −1: a puff (its material is set by the caller)
    void ReleaseBallView(plat::GameObject* go);
    void EnsurePuffTextures();
    static glm::vec4 AmmoColor(int ammo);
    void AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c);
    void AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c,
                 const glm::vec3& fly, float heavy);
    void AddPuff(const glm::vec3& at, float size, float life, float rise, const glm::vec4& c,
                 const glm::vec3& fly, float heavy, const plat::TexturePtr& mask);
    // Cached by ((R << 16 | G << 8 | B) << 20) | the mask's id's low 20 bits; alpha is not in the key.
    static uint64_t PuffKey(const glm::vec4& c, const plat::TexturePtr& mask);
    plat::MaterialPtr PuffMaterial(const glm::vec4& c);
    plat::MaterialPtr PuffMaterial(const glm::vec4& c, const plat::TexturePtr& mask);
    // (arcs.cpp) The broadside fans; ShowArcs every frame at sea after the ships are moved.
    void BuildArcs();
    void ShowArcs();
    void HideArcs();

    // ---- ships/camera.cpp: the chase camera's views and the mouse -----------------------------------
    static constexpr const std::array<std::string, 3>& ViewNames = CameraViewNames;  // ships/camera_views.h
    static constexpr std::array<float, 3> ViewDist{44, 98, 172};
    static constexpr std::array<float, 3> ViewPitch{26, 34, 72};
    static constexpr float ZoomMin = 0.35f, ZoomMax = 3.2f;
    static constexpr float DoubleClickSeconds = 0.35f;
    static constexpr float TownDistance = 186, TownPitch = 37;
    // The chase camera's controller on config.cameraFollow, or none.
    CameraFollow* Chase() const;
    // Distance (zoom × the preset's) and, when pitchFromView is set, the preset's pitch.
    void ApplyView();
    // Mouse camera control: wheel zoom, right-drag orbit, double right-click reset.
    void Wheel();
    // Town view: the camera looks at the anchor from a fixed place, cut at once.
    void CameraToTown(plat::GameObject* anchor);
    // Back to the own ship astern, at the chosen view, cut at once.
    void CameraToShip();

    // ---- ships/tutorial_view.cpp: the tutorial's progress, its card and the training waters' banner --
    static constexpr float ZoneBannerSeconds = 4.5f;
    // The fixed step's part: the facts, the steps passed, the notice on finishing, the waters' edge.
    void UpdateTutorial();
    // Where the practice targets sail, said when the tutorial's fight begins.
    static std::string TargetsLine();
    // The card and the banner, in the HUD boxes tutorial and zone.
    void DrawTutorial();
    void DrawZoneWarning();
    bool ZoneBannerShown() const;
    // A successful port result: the last trade request bought (quantity > 0) or sold (< 0).
    void NoteTrade(int quantity);

    // ---- world/town_view.cpp: the town view and its doors --------------------------------------------
    // The camera to the docked port's town (nothing without a camera, a port or its town).
    void EnterTown();
    // The camera back to the own ship; no door is highlighted any more.
    void LeaveTown();
    // Every frame in the town view: the door under the pointer is named and lit; a press opens its tab.
    void PickBuilding();
    // Lights the building (none: the lit one goes back to its own look).
    void LightDoor(plat::GameObject* building);
    // The named door's projected centre where a click there picks it (pixels from the top-left
    // corner), for the input script's "door"; none outside the town view or when it is not in view.
    std::optional<glm::vec2> DoorInView(std::string_view name) const;
    std::string DoorsInView() const;  // their names, «quoted» and comma-separated

    // ---- ui/port/port_window.h: the port window, its tabs and the market (thin over portDeck) -------
    static constexpr int PortTabCount = PortDeck::Count;
    static constexpr auto PortTabNames = PortTabColumn(&PortTabRow::name);
    static constexpr auto PortTabW = PortTabColumn(&PortTabRow::w);
    static constexpr auto PortTabH = PortTabColumn(&PortTabRow::h);
    // 0 ≤ portTab < PortTabCount: the window is open (it draws only while docked with goods).
    bool PortOpen() const { return portDeck.Open(); }
    // Opens the port window at a tab: scrolled to the top, its data asked for where it has its own.
    void OpenTab(int tab) {
        ScreenContext c = Screens();
        portDeck.OpenTab(tab, c);
    }
    void AskTab(int tab) {
        ScreenContext c = Screens();
        portDeck.AskTab(tab, c);
    }
    // The usable row width inside the window of the open tab (0 while closed).
    float PortRowW() const { return portDeck.RowW(Vw()); }
    // While docked with a port state that has goods.
    void DrawMarket() {
        ScreenContext c = Screens();
        portDeck.Draw(c);
    }
    // The port window's top and foot for this pass's layout: under the captain card where it would
    // cut through it (a phone), and room at its foot for the portrait note.
    void PlacePortWindow() {
        portDeck.top = PortDeck::TopBelow(Vw(), frame.hud.card.Empty() ? 0 : frame.hud.card.xMax(),
                                          frame.hud.card.yMax(), portDeck.portTab);
        portDeck.foot = PortraitHintShown() ? PortraitHintH + 4 : 0;
    }
    // Where the port window lies this pass; false while it is not drawn.
    bool PortWindow(plat::gui::Rect& r) const { return portDeck.Place(dock, Vw(), Vh(), r); }

    // ---- ui/hud_widgets.cpp: captain card, top bar, status bar, dock button, salvo panel, news ------
    using TopButton = ::TopButton;                      // ui/deck.h
    static const std::array<TopButton, 8>& TopButtons;  // in bar order, made from the deck's rows
    static constexpr std::array<std::string_view, 5> SailNames{"Задний", "Убраны", "Малый", "Средний",
                                                               "Полный"};
    static constexpr std::array<std::string_view, 8> WindNames{"С", "СВ", "В", "ЮВ", "Ю", "ЮЗ", "З", "СЗ"};
    static constexpr float DockMaxSpeed = Rules::DockMaxSpeed;  // faster, the port refuses a mooring
    static constexpr float ReloadFullMs = 11000;                // the reload bar fills over this
    static constexpr float NewsErrorSeconds = 4, NewsHitSeconds = 1.5f;
    void DrawCaptainCard();
    void DrawTopRight();
    void DrawStatusBar();
    void DrawStatusField(int field, float x, float y, float w, bool touch);
    void DrawDockButton();
    void DrawSalvo();
    // One broadside's guns and reload; a press picks it as the wanted broadside (a press on the one
    // wanted looks astern again), so a screen without a right button can choose.
    void DrawSide(const plat::gui::Rect& r, std::string_view label, int guns, int reloadMs);
    void ChooseSide(int side);  // 1 port, 2 starboard: the chase camera looks across to that side
    void DrawRange();           // the range box: the distance to the target and whether it is in the sector
    // Of the other ships that are neither allies nor sinking, the nearest within the own cannon's
    // range, and which broadside's sector holds it (as the firing arcs draw them).
    HudTarget NearestTarget() const;
    void DrawNews();
    void BuildNewsLines();  // status.newsLines from the log, a fresh error and a fresh hit
    static std::string_view WindLabel(float dir);
    static std::string_view CannonName(int type);

    // ---- client/automation.cpp: the input script's conditions, the network panel, --net-stats ------
    void RegisterAutomation();    // the conditions of "await sea", "await port", "await login", "await step"
    void UnregisterAutomation();  // before the client goes: the conditions point at it
    // The script's "attack \"NAME\"": one frame of the fight with the nearest ship so named, until
    // it sinks. The ship it is after lives for the action (0 until it has one).
    plat::DriveState AttackFrame(std::string_view aim, bool first, plat::DriveInput& in, std::string& why);
    uint32_t scriptTarget = 0;
    float scriptLookingSince = 0;
    bool scriptEngaged = false, scriptFiredPort = false, scriptFiredStarboard = false;
    void NetFrame();          // every frame: F2, rates and histories
    void NotePing(float ms);  // a measured pong
    void WriteNetStats();     // at quit, with --net-stats FILE
    // (ui/net_panel.cpp) the network panel over the HUD, while NetPanel::Shown.
    void DrawNetPanel();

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

    // ---- audio/sea_audio.cpp: effects heard from the sea, and the music ---------------------------
    static constexpr float SoundRange = 2000;  // game units: farther effects are not heard
    static constexpr float MusicVolume = 0.34f, MusicInFight = 0.34f;
    static constexpr float MusicGlide = 0.6f;  // loudness per second of real time
    void StartSound();                         // at start: the effect source, then StartMusic
    void StartMusic();
    void UpdateMusic();  // every frame: the music's loudness glides towards its target
    // The music clip's reader, on the audio thread: it holds the generator, not the client.
    static void OnMusicRead(MusicGen* gen, std::span<float> buffer);
    // Plays an effect heard from game point (gx, gy), fading out with distance from the own ship.
    void PlayAt(const AudioClipPtr& clip, float gx, float gy, float gain);

    // ---- ui/maps.cpp: the minimap and the land under both maps -------------------------------------
    void DrawMinimap();  // into frame.hud.minimap, while showMinimap
    // The land texture under the islands of both maps, and the dots of islands too small for it.
    void DrawIslands(const plat::gui::Rect& box, float minSize);
    // The land of the world, drawn again only when the world is built again or its size changes.
    plat::Texture& IslandTexture();
    // n × n RGBA texels of the world's land (WorldLand) over a world of the given edge: the land
    // colour everywhere, alpha the share of the texel that is land (circles less the bays).
    static std::vector<uint8_t> IslandPixels(int n, float worldSize);

    // ---- ui/hud_controls.cpp: chat, sunk panel, town labels, touch controls, portrait hint ---------
    void DrawChat();
    void CloseChat();      // closed, and the keyboard focus taken from the field
    void SendTypedChat();  // the typed line sent and cleared, the chat closed
    void DrawSunk();
    // Where the own balls struck lately: the damage over the place, rising and fading.
    void DrawHitMarks();
    // A hull bar under the name of each other ship within gun range or hit in the last
    // HullBarAfterHit seconds, in the status bar's colours.
    void DrawHullBars();
    static constexpr float HullBarAfterHit = 10;
    static constexpr float HullBarW = 56, HullBarH = 5;
    void DrawTownLabels();
    void DrawTouchControls();
    // On a phone held upright with the port window open: the note that the tables show whole in
    // landscape, drawn at the window's foot (the window keeps that strip free of its body).
    bool PortraitHintShown() const;
    static constexpr float PortraitHintH = 18;
    void DrawPortraitHint();

    // ---- ui/frame.cpp: the GUI pass, scaling and drawing helpers ---------------------------------
    void OnGUIBody();
    void DrawMeter();
    void FitUi();
    float Vw() const;
    float Vh() const;
    glm::vec2 ToUi(glm::vec2 screenPoint) const;
    bool OverUi(glm::vec2 screenPoint) const;
    // The screens' helpers (ui/screen.h, ScreenUi), under the names the HUD's own pieces draw with.
    static bool Touch();
    void Claim(const plat::gui::Rect& r);
    plat::gui::Rect Window(float& w, float& h) const;
    void Panel(const plat::gui::Rect& r);
    void Fill(const plat::gui::Rect& r, plat::gui::Color c);
    void Bar(const plat::gui::Rect& r, float ratio, plat::gui::Color c);
    static void Text(const plat::gui::Rect& r, std::string_view s, plat::gui::Color c, float size,
                     plat::gui::Anchor anchor);
    static void FitText(const plat::gui::Rect& r, std::string_view s, plat::gui::Color c, float size,
                        float minSize, plat::gui::Anchor anchor, bool wrap = false);
    void Mark(const plat::gui::Rect& box, float gx, float gy, float size, plat::gui::Color c);
    static std::string Num(const std::string* s);
    plat::Texture& Dot();
    plat::Texture& Round();

    // Palette (the screens').
    static constexpr plat::gui::Color Ink = ScreenUi::Ink, Gold = ScreenUi::Gold, Good = ScreenUi::Good;
    static constexpr plat::gui::Color Warn = ScreenUi::Warn, Dim = ScreenUi::Dim;

    // Preference keys.
    static constexpr const char* PrefVolume = SettingsScreen::PrefVolume;
    static constexpr const char* PrefView = SettingsScreen::PrefView;
    static constexpr const char* PrefMinimap = SettingsScreen::PrefMinimap;
    static constexpr const char* PrefLogin = "sea.login";
    static constexpr const char* PrefHost = "sea.host";
    static constexpr const char* PrefToken = "sea.token";  // secure store only
    static constexpr const char* PrefPassOld = "sea.pass";

    // ---- ui/hud_layout.cpp, ui/hud_dump.cpp: the HUD layout of every GUI event, --dump-hud ----------
    // Measures the bar labels once, builds the layout's input from the client's state, lays out hud.
    void LayoutHud();
    // With --dump-hud FILE: the first layout at sea as JSON, once a run.
    void DumpHud();
};
