// The game connection, its watch and reconnect, the ping, the single send path and the on-screen log.
//
//   Connect, GameUrl, PercentEncode ... opening a connection
//   OnSocket* ......................... the four events (only the current connection's count)
//   ScheduleReconnect, KeepAlive ...... back-off and the staleness watch
//   OnFocusGained, MaybePing, ReadPong  focus, ping and pong
//   DeliverMessages, Close* ........... polling the sockets, closing them
//   Send, Complain, Say, SayOfKind, StripCount ... the send path and the status log
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "net/protocol.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/secure_store.h"
#include "platform/time.h"
#include "platform/websocket.h"

namespace {

float Now() {
    return plat::Time::unscaledTime();
}

}  // namespace

// ---- opening a connection ----------------------------------------------------------------------------

std::string SeaClient::PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string SeaClient::GameUrl(const std::string& token) const {
    return "wss://" + config.host + "/ws?t=" + PercentEncode(token) + "&v=" + std::to_string(ProtocolVersion);
}

void SeaClient::Connect(const std::string& token) {
    conn.sessionToken = token;
    conn.closedByUser = false;
    plat::log::Info("Подключаюсь к: " + config.host);  // never the URL: its query holds the token
    conn.lastRecvAt = Now();
    conn.staleLimit = StaleSeconds;
    conn.saidBadShip = conn.saidBadGood = conn.saidBadPlace = false;

    RetireSocket();  // a connection still around (a second sign-in) closes properly
    auto socket = std::make_shared<plat::WebSocket>();
    // Events of a connection that has since been replaced or dropped change nothing: its close
    // would otherwise plan a reconnect over the new one.
    const plat::WebSocket* self = socket.get();
    auto current = [this, self] { return conn.ws.get() == self; };
    socket->onOpen = [this, current] {
        if (current()) OnSocketOpen();
    };
    socket->onError = [this, current](const std::string& text) {
        if (current()) OnSocketError(text);
    };
    socket->onClose = [this, current](int code) {
        if (current()) OnSocketClose(code);
    };
    socket->onMessage = [this, current](std::span<const uint8_t> message) {
        if (current()) OnPacket(message);
    };
    conn.ws = socket;
    socket->Connect(GameUrl(token));
}

// ---- events --------------------------------------------------------------------------------------------

void SeaClient::OnSocketOpen() {
    plat::log::Info("=== СОЕДИНЕНИЕ ОТКРЫТО ===");
    if (conn.reconnectAttempt > 0) Say("Связь восстановлена");
    conn.reconnectAttempt = 0;
    conn.reconnectAt = -1;
    conn.lastRecvAt = Now();
    conn.staleLimit = StaleSeconds;
    // Nothing is sent: the server sends its welcome unasked.
}

void SeaClient::OnSocketError(const std::string& text) {
    plat::log::Error("Ошибка связи: " + text);
}

void SeaClient::OnSocketClose(int code) {
    plat::log::Info("Соединение закрыто, код: " + std::to_string(code));
    const char* why = nullptr;
    switch (code) {
        case CloseAuth:
            plat::SecureStore::Delete(PrefToken);
            plat::Prefs::Save();
            why = "Сеанс истёк — войдите снова.";
            break;
        case CloseOldVersion:  // the stored token stays
            why = "Игра устарела: сервер работает по другой версии. Обновите клиент.";
            break;
        case CloseElsewhere:
            // The token stays valid, but reconnecting with it would push the other device out,
            // and that one would push back: this one waits until the player signs in again.
            why = "Вы вошли в игру с другого устройства";
            break;
        default:
            ScheduleReconnect(false);
            return;
    }
    ResetSession();
    account.authError = why;
    account.screen = Screen_::Login;
    conn.closedByUser = true;
    conn.reconnectAt = -1;
}

// ---- reconnect and the watch -----------------------------------------------------------------------------

void SeaClient::ScheduleReconnect(bool immediate) {
    if (conn.closedByUser || account.screen != Screen_::Playing) return;
    if (conn.reconnectAttempt >= 1 && !immediate && conn.reconnectAt > 0) return;  // already planned
    // 1, 2, 4, 8, then every 10 s.
    const float delay = immediate                    ? 0.2f
                        : conn.reconnectAttempt >= 4 ? 10.0f
                                                     : std::min(10.0f, float(1 << conn.reconnectAttempt));
    conn.reconnectAttempt += 1;
    conn.reconnectAt = Now() + delay;
    Say(fmt::format("Связь потеряна, переподключаюсь… (попытка {0})", conn.reconnectAttempt));
}

void SeaClient::KeepAlive() {
    if (conn.closedByUser || account.screen != Screen_::Playing) return;
    if (conn.reconnectAt > 0) {
        if (Now() < conn.reconnectAt) return;
        conn.reconnectAt = -1;
        RetireSocket();  // a failure of that close changes nothing
        Connect(conn.sessionToken);
        return;
    }
    if (!conn.ws) return;
    if (Now() - conn.lastRecvAt > conn.staleLimit) ScheduleReconnect(true);
}

// ---- focus, ping, pong ------------------------------------------------------------------------------------

void SeaClient::OnFocusGained() {
    if (conn.closedByUser || account.screen != Screen_::Playing) return;
    conn.lastRecvAt = Now();
    conn.staleLimit = StaleAfterFocus;
    if (conn.ws && conn.ws->IsOpen()) {
        MaybePing(true);
    } else {
        ScheduleReconnect(true);
    }
}

void SeaClient::MaybePing(bool now) {
    const float t = Now();
    if (!now && t - conn.pingSentAt < 2) return;
    conn.pingSentAt = t;
    conn.pingStamp = static_cast<uint32_t>(t * 1000.0f);
    PacketWriter w(C2S_Ping);
    w.U32(conn.pingStamp);
    Send(w.packet(), "отклик");
}

void SeaClient::ReadPong(Packet packet, size_t& at) {
    const uint32_t stamp = Wire::U32(packet, at);
    if (stamp != conn.pingStamp) return;  // the pong of an older ping
    const float ms = Now() * 1000.0f - static_cast<float>(stamp);
    conn.pingMs = static_cast<int>(std::nearbyint(ms));  // halves to even
    NotePing(ms);
}

// ---- polling and closing ----------------------------------------------------------------------------------

void SeaClient::DeliverMessages() {
    // Always polled, connection or not: replaced connections still finish their close here.
    // Within the frame's budget: a flood of messages is handled over several frames, in order.
    try {
        plat::WebSocket::PollAll({MessagesPerFrame, MessageSeconds});
    } catch (...) {
    }
    std::erase_if(conn.closing, [](const auto& s) { return !s || s->IsClosed(); });
}

void SeaClient::RetireSocket() {
    if (!conn.ws) return;
    // Out of conn.ws first: from then on its events are not the current connection's.
    auto old = std::move(conn.ws);
    conn.ws.reset();
    old->Close(plat::WebSocket::kCloseNormal);
    if (!old->IsClosed()) conn.closing.push_back(std::move(old));
}

void SeaClient::CloseSocket(int code) {
    if (conn.ws) conn.ws->Close(code);
}

bool SeaClient::SocketClosed(const std::shared_ptr<plat::WebSocket>& socket) const {
    return !socket || socket->IsClosed();
}

void SeaClient::CloseOnQuit() {
    // Taken out of conn first, so its close event plans no reconnect.
    const auto socket = std::move(conn.ws);
    conn.ws.reset();
    if (socket) {
        socket->Close(plat::WebSocket::kCloseNormal);
        constexpr double kWait = 2;
        if (!plat::WebSocket::PollUntil([&] { return socket->IsClosed(); }, kWait)) {
            plat::log::Warn("Сокет закрыт при выходе: закрытие не завершилось за 2 с");
        } else if (!socket->CloseFailure().empty()) {
            plat::log::Warn("Сокет закрыт при выходе: " + socket->CloseFailure());
        }
    }
    conn.closing.clear();
}

// ---- the send path ----------------------------------------------------------------------------------------

void SeaClient::Send(Packet packet, const std::string& what) {
    if (sendTap) sendTap(packet, what);
    if (conn.ws && conn.ws->IsOpen()) {
        conn.ws->Send(
            std::vector<uint8_t>(packet.begin(), packet.end()),
            [this, what](const std::string& error) { Complain("Пакет «" + what + "» не ушёл: " + error); });
        return;
    }
    // Nothing waits for the connection: the packet is dropped after the warning.
    Complain("Пакет «" + what + "» не ушёл: соединение " + (conn.ws ? conn.ws->StateName() : "не создано"));
}

void SeaClient::Trade(int good, int qty) {
    if (qty != 0 && (good < 0 || good > 0xFFFF)) {
        if (!conn.saidBadGood)
            plat::log::Warn(
                fmt::format("Товар №{0} не помещается в пакет торговли (0…65535): сделку не посылаю", good));
        conn.saidBadGood = true;
        return;
    }
    if (out.Trade(good, qty)) dock.tradeWaiting = qty;
}

void SeaClient::Complain(const std::string& text) {
    const float now = Now();
    if (now - diag.lastComplaint < 1) return;
    diag.lastComplaint = now;
    plat::log::Warn(text);
}

// ---- the status log ---------------------------------------------------------------------------------------

void SeaClient::Say(const std::string& line) {
    plat::log::Info(line);
    auto& log = status.log;
    if (!log.empty() && StripCount(log.back()) == line) {
        status.sameCount += 1;
        log.back() = line + "  ×" + std::to_string(status.sameCount + 1);
        return;
    }
    status.sameCount = 0;
    log.push_back(line);
    if (log.size() > 6) log.erase(log.begin());
}

void SeaClient::SayOfKind(const std::string& line, size_t kind) {
    kind = std::min(kind, line.size());
    const std::string_view head(line.data(), kind);
    auto& log = status.log;
    // The kind's earlier line goes wherever it stood, and its count comes along to the new one.
    const auto old = std::find_if(log.rbegin(), log.rend(), [&](const std::string& l) {
        return std::string_view(l).substr(0, kind) == head;
    });
    if (old == log.rend()) {
        Say(line);
        return;
    }
    plat::log::Info(line);
    const int count = RepeatCount(*old) + 1;
    log.erase(std::next(old).base());
    log.push_back(line + "  ×" + std::to_string(count));
    status.sameCount = count - 1;
}

int SeaClient::RepeatCount(const std::string& line) {
    const std::string bare = StripCount(line);
    if (bare.size() == line.size()) return 1;
    int n = 0;
    for (size_t i = bare.size() + std::string_view("  ×").size(); i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9' || n > 100000) return 1;
        n = n * 10 + (line[i] - '0');
    }
    return std::max(n, 1);
}

std::string SeaClient::StripCount(const std::string& line) {
    const size_t at = line.rfind("  ×");
    if (at != std::string::npos && at > 0) return line.substr(0, at);
    return line;
}
