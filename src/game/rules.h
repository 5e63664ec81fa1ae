#pragma once
// Rule numbers the client and the game server must hold alike: the client starts from them until
// the server's tables arrive, and the server runs and sends them. The ship and cannon rows are in
// game/table_rows.h, the wind factors in ships/motion.h (WindFactors).
namespace Rules {

inline constexpr float BroadsideArc = 0.698132f;  // half-width of a broadside's fan, radians (40°)
inline constexpr float DockRadius = 520;          // a port moors ships this near its dock, game units
inline constexpr float DockMaxSpeed = 14;  // faster than this, units a second, a port refuses a mooring
inline constexpr int TablesVersion = 2;    // the tables message's "v"

// The news lines of a ship held by land: a captain's under sail, and the autopilot's stop (both ends
// stop the autopilot on the same count, and whichever stops it first says so).
inline constexpr const char* AgroundLine = "Сели на мель — уберите паруса и отверните";
inline constexpr const char* CourseBlockedLine = "Курс упирается в берег — автопилот остановлен";

}  // namespace Rules
