#pragma once
// Other ships: their views and names, and the look of every ship. The views, names and snapshot
// timing live for one stay at sea (ResetStay parks the views: the next sea's ids are new); the pools
// of hidden views live for the session, and the model, texture and material caches as long as the client.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/names.h"
#include "platform/material.h"
#include "platform/texture.h"

namespace plat {
class GameObject;
class MeshRenderer;
class TextMesh;
}  // namespace plat

// The client's record of one other ship.
struct ShipView {
    plat::GameObject* tr = nullptr;              // the model instance
    plat::GameObject* label = nullptr;           // the floating name label (not a child of the ship)
    plat::TextMesh* text = nullptr;              // the label's text
    plat::MeshRenderer* body = nullptr;          // the first drawable part (sizes the label height)
    std::vector<plat::MeshRenderer*> renderers;  // every drawable part
    bool hasFlag = false;
    int cls = -1;
    float labelUp = 26;
    int shownRev = -1;  // key of the last dressing applied
    float fromX = 0, fromY = 0, fromH = 0, fromAt = 0;
    float toX = 0, toY = 0, toH = 0, toAt = 0;
    bool seenOnce = false;
    float atX = 0, atY = 0, atH = 0;          // drawn in the last frame
    uint32_t seenIn = 0;                      // the number of the last snapshot that showed the ship
    uint8_t flags = 0;                        // its ship flags in that snapshot (SeaClient::Flag*)
    int hp = 0, maxHp = 0;                    // its hull in that snapshot
    float hitAt = -1;                         // game time its hull last fell (−1: not seen hit)
    const NameInfo* names = nullptr;          // its names entry once there is one (a shown ship's is kept)
    const plat::GameObject* model = nullptr;  // the template tr was made from: views are reused by it
    float idleSince = 0;                      // unscaled time the view went back to the pool
};

using ShipMap = std::map<uint32_t, ShipView>;

// Views of ships that left, hidden, kept for the next ships of the same model: their map nodes
// with the scene objects, newest last.
struct ShipPool {
    const plat::GameObject* model = nullptr;
    std::vector<ShipMap::node_type> idle;
};

// One ship record of a snapshot, as the wire carries it.
struct SnapRecord {
    uint32_t id = 0;
    float x = 0, y = 0, heading = 0;
    int16_t speed = 0;  // whole game units per second, negative going astern
    int hp = 0, maxHp = 0;
    int cls = 0;
    uint8_t flags = 0;
};

// Where one listed record lies in the snapshot, and how far from the own ship it is (squared).
struct SnapPick {
    float dist2 = 0;
    uint32_t at = 0;
};

struct ShipsState {
    // id → name record, created on first mention. Past MaxNames the least recently seen of the
    // ships not shown are forgotten.
    std::map<uint32_t, NameInfo> shipNames;
    uint64_t nameClock = 0;       // for NameInfo::seen
    ShipMap ships;                // id → view of every other ship shown (the nearest MaxShipsShown listed)
    std::vector<ShipPool> pools;  // by model; at most MaxPooled views in all
    size_t pooled = 0;
    float renderDelay = 0.25f;
    float snapGap = 0.25f;
    float lastSnapAt = -1;
    uint32_t snapshotNo = 0;  // snapshots read, for ShipView::seenIn
    // Scratch kept between snapshots: the listed records, and the names that may be forgotten.
    std::vector<SnapPick> picks;
    std::vector<std::pair<uint64_t, uint32_t>> nameAges;
};

// Loaded art and material copies, by the keys of the ship appearance. Lives for the session, as
// long as the client (a scene restart makes a new client, and the caches with it).
struct LookState {
    std::map<int, const plat::GameObject*> models;  // class → model template, null when missing
    std::map<int, plat::TexturePtr> flagTex;        // nation → flag texture, null when missing
    std::map<int, plat::TexturePtr> sailTex;        // pattern → sail texture, null when missing
    std::map<uint64_t, plat::MaterialPtr> hullMats, liveryMats, flagMats;
    std::map<int, plat::MaterialPtr> madeFrom;   // copy id → the model material it was made from
    const plat::GameObject* boxModel = nullptr;  // the fallback model, set by the scene
    // The own ship.
    plat::GameObject* myHull = nullptr;  // the hull instance under myShip
    int myHullCls = -1;
    int dressedNation = -1;
    std::string dressedPaint;
};
