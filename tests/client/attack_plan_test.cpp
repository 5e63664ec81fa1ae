// The input script's "attack" plan: closing in, the broadside held, the side looked at and the shot.
#include "client/attack_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The own sloop at the origin heading along +x (starboard is +y), both sides ready, its 6-pounders.
AttackSight Sloop() {
    // Fields left unset keep the defaults of AttackSight, and the cases lean on them: the gun
    // counts must start above zero, because zeroing gunsPort alone changes the side chosen while
    // starboard reloads.
    AttackSight s;
    s.sail = 3;
    // A target abeam at 320 is inside this figure and still gets no shot, so the distance for
    // firing ends short of it.
    s.range = 330;
    // Decides how far a moving target gets before the balls arrive: at 180 they fly 180 / 440 =
    // 0.41 s, in which a target at speed 20 moves about 8 and one at speed 40 about 16.
    s.ballSpeed = 440;
    s.span = 12;
    // Half of this is 14: a target that has moved 8 is still under a shot laid abeam, one that has
    // moved 16 is past it.
    s.tLength = 28;
    s.tBeam = 8;
    return s;
}

// Plan() gets one sight per case and no history. What it has to know of earlier frames comes in
// through engaged, firedPort and firedStarboard.
TEST(AttackPlan, ClosesInHoldsABroadsideLooksAcrossAndFiresWhenItBears) {
    struct Case {
        const char* what;
        std::function<void(AttackSight&)> set;
        // Rudder -1 is port and 1 starboard; side 1 is port and 2 starboard. Sail is the level
        // wanted, not a change from the 3 set in Sloop().
        int rudder, sail, side;
        bool fire;
    };
    // Neighbouring cases differ in few fields, to pin what tips the answer. At 320 abeam the sail
    // is 3 while closing in but 2 once engaged, and at 400 it is 3 again even when engaged: the
    // gap keeps the plan from flipping at one distance.
    const std::vector<Case> cases = {
        {"far ahead: straight on under full sail", [](AttackSight& s) { s.tx = 1000; }, 0, 4, 1, false},
        {"far off the starboard beam: turn to it", [](AttackSight& s) { s.ty = 1000; }, 1, 4, 2, false},
        {"far off the port bow: turn to port", [](AttackSight& s) { s.tx = 600, s.ty = -500; }, -1, 4, 1,
         false},
        {"nearer: medium sail", [](AttackSight& s) { s.tx = 500; }, 0, 3, 1, false},
        {"abeam to starboard at the distance held, looked at: fire",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90; }, 0, 2, 2, true},
        {"the same with the camera astern: no shot, look across",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 0; }, 0, 2, 2, false},
        {"the same looking to port: the wrong side does not fire",
         [](AttackSight& s) { s.ty = 180, s.camTurn = -90; }, 0, 2, 2, false},
        {"a whole turn of the camera counts as the same look",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 450; }, 0, 2, 2, true},
        {"starboard reloading: cross under its stern to bring the port side",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90, s.reloadStarboard = 3000; }, 1, 3, 1, false},
        {"both sides shown once: it keeps its station while the side on its hand reloads",
         [](AttackSight& s) {
             // The sight is that of the case before; the two fired flags alone turn the answer
             // from crossing over (rudder 1, side 1) to holding the course with side 2.
             s.ty = 180, s.camTurn = 90, s.reloadStarboard = 3000;
             s.firedPort = s.firedStarboard = true;
         },
         0, 2, 2, false},
        {"no guns to port: starboard even while it reloads",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90, s.reloadStarboard = 3000, s.gunsPort = 0; }, 0, 2,
         2, false},
        {"gun counts not known yet: both sides fire",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90, s.gunsPort = s.gunsStarboard = 0; }, 0, 2, 2, true},
        {"too near: the bow turns away", [](AttackSight& s) { s.ty = 60, s.camTurn = 90; }, -1, 2, 2, true},
        {"sailing ahead slowly: the balls meet it",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90, s.tSpeed = 20; }, 0, 2, 2, true},
        {"sailing ahead fast: it will be past",
         [](AttackSight& s) { s.ty = 180, s.camTurn = 90, s.tSpeed = 40; }, 0, 2, 2, false},
        {"beside it on its own course, abeam: fire",
         [](AttackSight& s) {
             // At 180 with equal headings the rudder is 0, so the 1 expected here comes from the
             // target's heading.
             s.ty = 180, s.camTurn = 90, s.tHeading = 0.2f, s.tSpeed = 18;
             s.firedPort = s.firedStarboard = true;
         },
         1, 2, 2, true},
        {"beside it, too far off: close in on its course",
         [](AttackSight& s) {
             // The target now heads the other way, -0.2, yet the rudder stays 1: closing the
             // distance from 260 outweighs matching its course.
             s.ty = 260, s.camTurn = 90, s.tHeading = -0.2f, s.tSpeed = 18, s.reloadStarboard = 900;
             s.firedPort = s.firedStarboard = true;
         },
         1, 2, 2, false},
        {"fallen aft: sails furled a moment to let it come up",
         [](AttackSight& s) {
             s.tx = -30, s.ty = 180, s.mySpeed = 20, s.firedPort = s.firedStarboard = true;
         },
         1, 1, 2, false},
        {"fallen aft, but slow already: the sails stay set to steer",
         [](AttackSight& s) {
             // Differs from the case above in speed alone: at 20 the sail drops to 1, at 12 it
             // stays at 2.
             s.tx = -30, s.ty = 180, s.mySpeed = 12, s.firedPort = s.firedStarboard = true;
         },
         1, 2, 2, false},
        {"forward of the beam: not yet, more sail to bring it abeam",
         [](AttackSight& s) { s.tx = 60, s.ty = 170, s.camTurn = 90; }, -1, 4, 2, false},
        {"a little forward: medium sail", [](AttackSight& s) { s.tx = 20, s.ty = 180, s.camTurn = 90; }, -1,
         3, 2, false},
        {"past the guns' reach", [](AttackSight& s) { s.ty = 320, s.camTurn = 90; }, 1, 3, 2, false},
        {"there, already fighting: keep on fighting, the bow turned in",
         [](AttackSight& s) { s.ty = 320, s.camTurn = 90, s.engaged = true; }, 1, 2, 2, false},
        {"fighting, but far past the range: close in again",
         [](AttackSight& s) { s.ty = 400, s.camTurn = 90, s.engaged = true; }, 1, 3, 2, false},
        {"land ahead and to port: away to starboard, slowly",
         [](AttackSight& s) { s.tx = 1000, s.landAhead = s.landPort = true; }, 1, 2, 1, false},
        {"land ahead alone: away to port", [](AttackSight& s) { s.tx = 1000, s.landAhead = true; }, -1, 2, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sight per case, so fields changed by one case do not reach the next.
        AttackSight s = Sloop();
        c.set(s);
        const AttackMove m = AttackPlan::Plan(s);
        EXPECT_EQ(m.rudder, c.rudder);
        EXPECT_EQ(m.sail, c.sail);
        EXPECT_EQ(m.side, c.side);
        EXPECT_FLOAT_EQ(m.turn, c.side == 2 ? 90.0f : -90.0f);
        EXPECT_EQ(m.fire, c.fire);
    }
}

}  // namespace
