// The game connection and the single send path.
//
// The WebSocket client joins with the game connection; until it exists there is never a connection
// (conn.ws stays empty), so the connection steps below keep their place in the frame and do nothing,
// and every packet takes the "no connection" path of Send.
#include "client/sea_client.h"
#include "platform/log.h"
#include "platform/time.h"

void SeaClient::Connect(const std::string& token) {
    conn.sessionToken = token;
    conn.closedByUser = false;
    plat::log::Info("Подключаюсь к: " + config.host);  // never the token
    conn.lastRecvAt = plat::Time::unscaledTime();
    conn.staleLimit = 6;
    // Opening "wss://" + host + "/ws?t=" + token + "&v=1" comes with the WebSocket client.
}

void SeaClient::KeepAlive() {
    if (conn.closedByUser || account.screen != Screen_::Playing) return;
    if (!conn.ws) return;
}

void SeaClient::DeliverMessages() {
    if (!conn.ws) return;
}

void SeaClient::MaybePing(bool /*now*/) {}

void SeaClient::OnFocusGained() {}

void SeaClient::CloseOnQuit() {
    conn.ws.reset();
}

void SeaClient::CloseSocket(int /*code*/) {}

bool SeaClient::SocketClosed(const std::shared_ptr<plat::WebSocket>& socket) const {
    return !socket;
}

void SeaClient::Send(Packet packet, const std::string& what) {
    if (sendTap) sendTap(packet, what);
    if (!conn.ws) {
        Complain("Пакет «" + what + "» не ушёл: соединение не создано");
        return;
    }
}

void SeaClient::Complain(const std::string& text) {
    const float now = plat::Time::unscaledTime();
    if (now - diag.lastComplaint < 1) return;
    diag.lastComplaint = now;
    plat::log::Warn(text);
}
