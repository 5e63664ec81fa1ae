// The two resets of the client's state: one stay at sea, and one session.
//
// A stay is everything the client holds about the sea of one welcome. Each welcome begins a new stay
// (a reconnection lands wherever the server puts the ship, under new ship ids), so what the last one
// left is put away by ResetStay, and only there, before the welcome's values apply. What lives longer
// is left alone: the account and the connection, the tables and art caches, the pools of hidden ship
// views and spheres, the received world and captain records, the good names, the tutorial's
// progress, the settings, the log and the network counters.
//
// A session ends at a sign-out, which restarts the scene with a fresh client, or when the server
// ends it (an expired or revoked token, an old version): then the login window comes back within the
// same scene, and ResetSession puts away what belonged to that captain, so whoever signs in next
// starts as on a fresh client.
#include "client/sea_client.h"

void SeaClient::ResetStay() {
    // The town view first: the lit door goes back to its own look and the camera to the own ship.
    if (dock.townView) LeaveTown();
    LightDoor(nullptr);
    dock = DockState{};
    portDeck.Reset();  // the window closed, its tabs at the top

    // Other ships: their views are parked for the ships to come, their ids and names forgotten (the
    // server names every ship again after its welcome).
    auto& s = shipsState;
    for (auto it = s.ships.begin(); it != s.ships.end();) it = ParkShip(it);
    s.shipNames.clear();
    s.renderDelay = ShipsState{}.renderDelay;
    s.snapGap = ShipsState{}.snapGap;
    s.lastSnapAt = -1;

    // Balls, puffs and wrecks of the old sea: spheres back to their pool, wrecks destroyed.
    DropVolleys();
    DropPuffs();
    combat.reloadPort = combat.reloadStarboard = 0;
    combat.lastSalvoAt = combat.lastHitAt = -99;
    combat.lastSalvoSide = 0;
    combat.lastHitDmg = 0;
    combat.sunkBy.clear();
    combat.hitMarks.clear();

    // Steering: no pending steps, no waypoint, sails furled; the new session numbers its inputs from 1.
    steer = SteeringState{};

    own.mySpeed = 0;
    own.amSunk = false;
    own.inCombat = false;
    own.paintDraft = own.myPaint;
    recv.allies.clear();
}

void SeaClient::ResetSession() {
    ResetStay();
    deck.Reset();  // every window closed, its scratch state back at its start
    own = OwnState{};
    recv = ReceivedState{};
    status = StatusLog{};
    tutorial = Tutorial{};
    training = TrainingState{};
    // The choices of camera and minimap are the device's: they stay. The chat line was the captain's.
    win.chatOpen = win.chatFocus = false;
    win.chatText.clear();
    win.dailySaid = false;
}
