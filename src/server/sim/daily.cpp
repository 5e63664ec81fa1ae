// The reward for coming back: one a calendar day (the server's UTC day), a streak of days in a row
// that a missed day breaks, and a cycle of seven rewards that the streak walks through.
#include <fmt/format.h>

#include <algorithm>

#include "server/sim/game.h"
#include "server/sim/port_services.h"
#include "server/sim/society.h"

namespace server {

using json = nlohmann::json;

namespace Daily {

namespace {

constexpr int kGoldPerShot = 5;

std::string Title(const Reward& r) {
    switch (r.kind) {
        case Kind::Gold:
            return fmt::format("{} золота", r.amount);
        case Kind::Shot:
            return fmt::format("{} ядер", r.amount);
        default:
            return r.amount == 1 ? "1 жетон" : fmt::format("{} жетона", r.amount);
    }
}

json RewardJson(const Reward& r) {
    return {{"day", r.day}, {"amount", r.amount}, {"title", Title(r)}};
}

// Whether the streak still stands today: its last claim was today or yesterday.
bool Alive(const CareerState& k, int64_t today) {
    return k.dailyDay == today || k.dailyDay == today - 1;
}

}  // namespace

const std::vector<Reward>& Cycle() {
    static const std::vector<Reward> cycle = {
        {1, Kind::Gold, 200}, {2, Kind::Shot, 20}, {3, Kind::Gold, 400}, {4, Kind::Tokens, 1},
        {5, Kind::Gold, 600}, {6, Kind::Shot, 40}, {7, Kind::Tokens, 3},
    };
    return cycle;
}

int64_t DayOf(int64_t nowMs) {
    return nowMs >= 0 ? nowMs / DayMs : -((-nowMs + DayMs - 1) / DayMs);
}

json State(const Captain& c, int64_t nowMs) {
    const int64_t today = DayOf(nowMs);
    const CareerState& k = c.career;
    const bool can = k.dailyDay != today;
    const int streak = Alive(k, today) ? k.dailyStreak : 0;
    // Today's place: the one to be taken, or the one taken today.
    const int day = can ? streak % CycleDays + 1 : (std::max(1, streak) - 1) % CycleDays + 1;
    json cycle = json::array();
    for (const Reward& r : Cycle()) cycle.push_back(RewardJson(r));
    return {{"can", can},     {"streak", streak},
            {"day", day},     {"reward", RewardJson(Cycle()[static_cast<size_t>(day - 1)])},
            {"cycle", cycle}, {"tokens", k.tokens}};
}

SocietyReply Claim(Captain& c, int64_t nowMs, Award& award) {
    const int64_t today = DayOf(nowMs);
    CareerState& k = c.career;
    if (k.dailyDay == today) return SocietyReply::Refuse("Сегодняшняя награда уже взята — приходите завтра");
    k.dailyStreak = k.dailyDay == today - 1 ? k.dailyStreak + 1 : 1;
    k.dailyDay = today;
    const Reward& r = Cycle()[static_cast<size_t>((k.dailyStreak - 1) % CycleDays)];
    switch (r.kind) {
        case Kind::Gold:
            c.gold += Career::DailyGold(c, r.amount);
            break;
        case Kind::Shot: {
            // Round shot into the magazine of the ship sailed now; what it cannot hold is paid in gold.
            int held = 0;
            for (const auto& [type, n] : c.estate.hull.ammo) held += std::max(0, n);
            const int room =
                std::max(0, PortServices::AmmoPerSlot * PortServices::GunSlots(c.shipClass) - held);
            const int taken = std::min(room, r.amount);
            if (taken > 0) c.estate.hull.ammo[0] += taken;
            c.gold += static_cast<int64_t>(r.amount - taken) * kGoldPerShot;
            break;
        }
        case Kind::Tokens:
            k.tokens += r.amount;
            break;
    }
    Career::CheckAchievements(c, award);
    return SocietyReply::Done();
}

}  // namespace Daily

}  // namespace server
