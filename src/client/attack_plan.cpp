#include "client/attack_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/rules.h"
#include "ships/motion.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Deadband = 0.06f;  // radians of heading error left alone: no rudder flutter
constexpr float SteerSpeed = 12;   // below this the sails stay set: the rudder needs way
constexpr float Astern = 50;       // how far behind a ship's middle the crossing passes

int RudderFor(float err) {
    return err > Deadband ? 1 : err < -Deadband ? -1 : 0;
}

}  // namespace

AttackMove AttackPlan::Plan(const AttackSight& s) {
    AttackMove m;
    const float dx = s.tx - s.myX, dy = s.ty - s.myY;
    const float d = std::hypot(dx, dy);
    const float bearing = std::atan2(dy, dx);
    // Which hand the ship lies on: across > 0 is starboard (a growing heading turns that way).
    const float ch = std::cos(s.myHeading), sh = std::sin(s.myHeading);
    const bool onStarboard = -dx * sh + dy * ch > 0;

    // No counts yet (they come with a port's state): both sides armed, as the server has them.
    const bool unknown = s.gunsPort <= 0 && s.gunsStarboard <= 0;
    const bool portOk = unknown || s.gunsPort > 0, starOk = unknown || s.gunsStarboard > 0;
    const bool portReady = portOk && s.reloadPort <= 0, starReady = starOk && s.reloadStarboard <= 0;
    // The broadside to use: the one on the ship's hand. Until both have fired, the ready one: the
    // other side is shown once (the tutorial's lesson), after that the ship keeps its station.
    const bool bothFired = s.firedPort && s.firedStarboard;
    if (portOk != starOk)
        m.side = portOk ? 1 : 2;
    else if (!bothFired && portReady != starReady)
        m.side = portReady ? 1 : 2;
    else
        m.side = onStarboard ? 2 : 1;

    // Closing in until well inside the range, fighting until well outside it: no dithering at one
    // distance between the two.
    m.engaged = s.engaged ? d <= s.range * Break : d < s.range * CloseIn;
    float want;
    if (!m.engaged) {
        // Close in, a little ahead of where it sails; full sail while far.
        const float lead = std::min(d / std::max(1.0f, std::fabs(s.mySpeed) + 1), 6.0f);
        want = std::atan2(s.ty + std::sin(s.tHeading) * s.tSpeed * lead - s.myY,
                          s.tx + std::cos(s.tHeading) * s.tSpeed * lead - s.myX);
        m.sail = d > 2 * s.range ? 4 : 3;
        // Look already to the hand it will be on.
        m.side = onStarboard ? 2 : 1;
    } else {
        // Broadside on, the bow turned in when too far and away when too near; with the side
        // ready, the beam swung full on for the shot.
        const bool sideReady = m.side == 1 ? portReady : starReady;
        const float swing = sideReady ? 0.15f : 0.6f;
        const float keep = std::clamp((d - s.range * Keep) / s.range * 3.0f, -swing, swing);
        want = m.side == 2 ? bearing - Pi / 2 + keep : bearing + Pi / 2 - keep;
        // A ship under way on about the same course, on the hand of the side used: sail beside it
        // on its own course, closing or opening a little, and let the sail keep it abeam.
        const bool hand = (m.side == 2) == onStarboard;
        if (hand && s.tSpeed > 3 && std::fabs(Motion::ShortestTurn(s.myHeading, s.tHeading)) < 1.2f) {
            const float close = std::clamp((d - s.range * Keep) / s.range * 3.0f, -0.4f, 0.4f);
            want = s.tHeading + (m.side == 2 ? close : -close);
        }
        // More sail while it lies ahead of the beam, the least while it is abeam, and sails furled
        // for a moment when it falls aft, never so long that the ship loses steerage: it comes onto
        // the beam and stays there.
        const float ahead = dx * ch + dy * sh;
        m.sail = ahead > 25 ? 4 : ahead > 5 ? 3 : ahead < -5 && s.mySpeed > SteerSpeed ? 1 : 2;
        // The side to use faces away from it: cross close under its stern, and it lies on the
        // other hand (a turn away would open the distance and lose it).
        if (!hand) {
            want = std::atan2(s.ty - std::sin(s.tHeading) * Astern - s.myY,
                              s.tx - std::cos(s.tHeading) * Astern - s.myX);
            m.sail = 3;
        }
    }
    m.rudder = RudderFor(Motion::ShortestTurn(s.myHeading, want));
    if (s.landAhead) {
        // Away from the shore first, slowly; the fight can wait.
        m.rudder = s.landPort && !s.landStarboard ? 1 : -1;
        m.sail = 2;
    }
    m.turn = m.side == 2 ? LookTurn : -LookTurn;

    // Fire the broadside the camera looks at when its balls will cross the hull where the ship will
    // be, as a captain waits for the mark to come into the green sector.
    const float t = std::remainder(s.camTurn, 360.0f);
    const int looking = t > 35 && t < 145 ? 2 : t > -145 && t < -35 ? 1 : 0;
    const bool ready = looking == 1 ? portReady : looking == 2 ? starReady : false;
    if (ready) {
        const float flight = d / std::max(1.0f, s.ballSpeed);
        const float px = dx + std::cos(s.tHeading) * s.tSpeed * flight;
        const float py = dy + std::sin(s.tHeading) * s.tSpeed * flight;
        const float along = px * ch + py * sh, across = -px * sh + py * ch;
        const float rel = s.tHeading - s.myHeading;
        const float half = 0.5f * (s.tLength * std::fabs(std::cos(rel)) + s.tBeam * std::fabs(std::sin(rel)));
        const bool sideOk = looking == 2 ? across > 0 : across < 0;
        const bool inArc = std::atan2(std::fabs(along), std::fabs(across)) <= Rules::BroadsideArc;
        // Most of the battery crosses the hull, not just its end guns.
        const bool tells = std::fabs(along) <= std::max(half, s.span);
        m.fire = sideOk && inArc && tells && std::hypot(px, py) <= s.range * 0.95f;
    }
    return m;
}
