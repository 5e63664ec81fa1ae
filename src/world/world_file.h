#pragma once
// The world description file read without the engine: its records (metres, with game-unit twins),
// the tolerant reader, and what the game takes from it — the land model and the port list. The
// client's world build and the game server both read the world through here, so they agree on
// every island, bay and dock point.
#include <functional>
#include <string>
#include <vector>

#include "world/land.h"

struct WorldFile {
    struct Port {
        int id = 0;
        std::string name;
        std::string nation;  // a word of NationWords; empty for none
        float x = 0, z = 0;  // the apex of the island's bay
        float xUnits = 0, yUnits = 0;
        bool shipyard = false;
    };
    struct Blob {
        float x = 0, z = 0, r = 0;
        float xUnits = 0, yUnits = 0, rUnits = 0;
    };
    struct Island {
        int portId = 0;
        std::string portName;
        float cx = 0, cz = 0, radius = 0;
        float cxUnits = 0, cyUnits = 0, radiusUnits = 0;
        float bayAngle = 0, bayHalfWidth = 0;
        float dockX = 0, dockZ = 0;
        float townX = 0, townZ = 0;
        float fortX = 0, fortZ = 0;
        std::vector<Blob> blobs;
    };
    struct WorldData {
        float worldSize = 0;
        float worldSizeUnits = 0;
        float scale = 0;
        float bayLength = 1000;  // game units; an absent key keeps the land model's default
        std::vector<Port> ports;
        std::vector<Island> islands;
    };

    // One per port, in file order: what port names, maps, docking and the nearest-port search use.
    struct PortRef {
        int id = 0;
        std::string name;
        float x = 0, y = 0;          // game units
        float dockX = 0, dockY = 0;  // game units; the port point when no island carries the port
        int nation = 0;              // index into NationWords
        bool shipyard = false;
    };

    static const std::vector<std::string> NationWords;

    // Where the reader's warnings (malformed records skipped) and its one error go.
    using Say = std::function<void(const std::string&)>;

    // Reads a world file, skipping malformed records with a warning; false (after one error) when
    // nothing is usable.
    static bool Read(const std::string& text, WorldData& out, const Say& warn = {}, const Say& error = {});
    // The land model of a world: its islands and its bays' reach.
    static Land LandOf(const WorldData& w);
    static std::vector<PortRef> PortsOf(const WorldData& w);
    static const Port* Find(const std::vector<Port>& ports, int id);
    static int NationId(const std::string& word);
};
