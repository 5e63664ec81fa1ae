// Session messages: the welcome, names, chat, server errors, awards, the online count, allies and
// the purse; and the requests that belong with them (chat, text packets, respawn).
#include "game/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "client/sea_client.h"
#include "client/text.h"
#include "net/commands.h"
#include "net/records/json_records.h"
#include "platform/log.h"
#include "platform/time.h"
#include "ships/camera_follow.h"
#include "ships/paint.h"

// Absent keys keep their defaults; keys the record does not have are ignored (AchRow is mapped
// with the other received records).
RECORD_JSON(AwardMsg, xp, levelUp, achievements)

namespace {

// Whole game units for the log, halves to even. A value no integer holds (a broken packet's huge or
// non-finite float) is shown as it is rather than converted.
std::string Whole(float v) {
    if (std::isfinite(v) && std::fabs(v) < 1e15f)
        return std::to_string(static_cast<long long>(std::nearbyint(v)));
    return fmt::format("{}", v);
}

// The names record's separator, U+0001.
constexpr char kSep = '\x01';

}  // namespace

// ---- received ----------------------------------------------------------------------------------------

void SeaClient::ReadWelcome(Packet p, size_t& at) {
    // The id, the place and the world are taken together or not at all: a world that is no positive
    // number has no inside (every clamp into it is undefined), and a place that is no number would
    // stay so in the prediction and the camera that follows it. Such a welcome fails as a broken
    // packet and changes nothing; the next welcome may be sound.
    const uint32_t id = Wire::U32(p, at);
    const float x = Wire::F32(p, at);
    const float y = Wire::F32(p, at);
    const float heading = Wire::Angle(p, at);
    Wire::U8(p, at);  // not used by the client
    const float worldSize = Wire::F32(p, at);
    if (!(std::isfinite(worldSize) && worldSize > 0))
        throw std::runtime_error(fmt::format(
            "Приветствие не принято: размер мира {0} — не положительное конечное число", worldSize));
    if (!std::isfinite(x) || !std::isfinite(y))
        throw std::runtime_error(
            fmt::format("Приветствие не принято: положение ({0}, {1}) — не число", x, y));
    // A welcome begins a new stay at sea, whatever the last connection left.
    ResetStay();
    own.myId = id;
    own.myX = x;
    own.myY = y;
    own.myHeading = heading;
    own.mySpeed = 0;
    own.worldSize = worldSize;
    // The rest is stored as it is read, so a short welcome keeps what it did carry.
    own.myClass = Wire::U8(p, at);
    own.myCannon = Wire::U8(p, at);
    own.myMaxHp = Wire::U16(p, at);  // myHp waits for the first snapshot
    own.myGold = Wire::U32(p, at);
    own.myNick = Wire::Str(p, at);

    // The own ship shows at the welcome position at once; the first fixed step starts from there.
    steer.prevX = steer.curX = own.myX;
    steer.prevY = steer.curY = own.myY;
    steer.prevH = steer.curH = own.myHeading;
    steer.haveStep = false;
    ShowMyShip();

    plat::log::Info(
        fmt::format("Вошли. {0}, {1} №{2}, ", own.myNick, Me().name, own.myId) +
        fmt::format("положение {0}, {1}, мир {2}", Whole(own.myX), Whole(own.myY), Whole(own.worldSize)));

    CameraFollow* chase = Chase();
    if (config.myShip && chase) {
        chase->target = config.myShip;
    } else {
        plat::log::Warn("Не назначен myShip или cameraFollow в инспекторе");
    }

    out.Request(C2S_Captain);
}

void SeaClient::ReadChat(Packet p, size_t& at) {
    const std::string author = Wire::Str(p, at);
    const std::string message = Wire::Str(p, at);
    Say(author + ": " + message);
}

void SeaClient::ReadServerError(Packet p, size_t& at) {
    const std::string text = Wire::Str(p, at);
    dock.portError = text;
    dock.portErrorAt = plat::Time::time();
    plat::log::Warn("Сервер: " + text);
}

void SeaClient::ReadNames(Packet p, size_t& at) {
    const int count = Wire::U8(p, at);
    for (int i = 0; i < count; ++i) {
        const uint32_t id = Wire::U32(p, at);
        const std::string record = Wire::Str(p, at);

        // Up to five parts: tag, nation, role, paint code, captain's name. The name is everything
        // after the fourth separator, so it may hold the separator itself.
        std::vector<std::string> parts;
        size_t from = 0;
        while (parts.size() < 4) {
            const size_t sep = record.find(kSep, from);
            if (sep == std::string::npos) break;
            parts.push_back(record.substr(from, sep - from));
            from = sep + 1;
        }
        parts.push_back(record.substr(from));

        NameInfo& info = shipsState.shipNames[id];
        info.tag = parts[0];
        info.nation = parts.size() > 1 ? Wire::ParseInt(parts[1]) : 0;
        info.role = parts.size() > 2 ? Wire::ParseInt(parts[2]) : 0;
        info.paint = parts.size() > 3 ? Paint::Clean(parts[3]) : Paint::None;
        info.nick = parts.size() > 4 ? parts[4] : std::string();
        info.rev += 1;
        info.seen = ++shipsState.nameClock;

        // The label and colours follow at the next snapshot; the own ship is dressed at once.
        const auto view = shipsState.ships.find(id);
        if (view != shipsState.ships.end()) view->second.shownRev = -1;
        if (id == own.myId) DressMyShip();
        if (shipsState.shipNames.size() > MaxNames) ForgetNames();
    }
}

void SeaClient::ForgetNames() {
    auto& s = shipsState;
    // The own ship and the ships shown keep theirs; of the rest the least recently named or shown go,
    // down to three quarters of the cap, so a flood pays for this once in MaxNames / 4 new names.
    auto& ages = s.nameAges;
    ages.clear();
    for (const auto& [id, info] : s.shipNames)
        if (id != own.myId && !s.ships.count(id)) ages.emplace_back(info.seen, id);
    const size_t keep = MaxNames / 4 * 3;
    const size_t drop = std::min(ages.size(), s.shipNames.size() - std::min(s.shipNames.size(), keep));
    if (drop == 0) return;
    std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(drop - 1), ages.end());
    for (size_t i = 0; i < drop; ++i) s.shipNames.erase(ages[i].second);
}

void SeaClient::ReadAward(Packet p, size_t& at) {
    const std::string text = Wire::Str16(p, at);
    std::optional<AwardMsg> mapped;
    try {
        mapped = MapJson<AwardMsg>(text);
    } catch (const nlohmann::json::exception&) {
        return;  // an award that does not map is ignored
    }
    if (!mapped) return;
    const AwardMsg& award = *mapped;
    if (award.xp > 0) Say("Опыт +" + std::to_string(award.xp));
    if (award.levelUp > 0) Say("Уровень " + std::to_string(award.levelUp) + "!");
    for (const AchRow& a : award.achievements)
        if (!a.name.empty())
            Say(fmt::format("Достижение: {0} (+{1} опыта, +{2} золота)", a.name, a.xp, a.gold));
    // Experience or a level change the captain's record: ask for it again.
    if (award.levelUp > 0 || award.xp > 0) out.Request(C2S_Captain);
}

void SeaClient::ReadOnline(Packet p, size_t& at) {
    recv.onlinePlayers = Wire::U16(p, at);
    recv.onlineBots = Wire::U16(p, at);
}

void SeaClient::ReadAllies(Packet p, size_t& at) {
    const int count = Wire::U8(p, at);
    recv.allies.clear();
    for (int i = 0; i < count; ++i) {
        const int x = Wire::U16(p, at);
        const int y = Wire::U16(p, at);
        recv.allies.emplace_back(x * 4.f, y * 4.f);
    }
}

void SeaClient::ReadPurse(Packet p, size_t& at) {
    own.myGold = Wire::U32(p, at);
    own.myTokens = Wire::U16(p, at);
}

// ---- lookups and requests ----------------------------------------------------------------------------

std::string SeaClient::NickOf(uint32_t id) const {
    if (id == own.myId) return own.myNick;
    const auto it = shipsState.shipNames.find(id);
    if (it != shipsState.shipNames.end() && !it->second.nick.empty()) return it->second.nick;
    return "судно №" + std::to_string(id);
}

void SeaClient::SendChat(const std::string& line) {
    if (text::Trim(line).empty()) return;
    SendText(C2S_Chat, line, ChatLimit, "сообщение в чат");
}

void SeaClient::SendText(uint8_t op, const std::string& line, size_t limit, const std::string& what) {
    out.Text(op, line, limit, what);
}

void SeaClient::Respawn() {
    out.Request(C2S_Respawn);
}
