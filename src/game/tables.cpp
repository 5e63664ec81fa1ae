// The game tables: the built-in ship and cannon tables, the label tables, and the merge of the
// server's tables message (opcode 39).
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/sea_client.h"
#include "game/ship_tables.h"
#include "game/table_rows.h"
#include "net/records/json_records.h"
#include "platform/log.h"
#include "ships/paint.h"

// ---- built-in tables -------------------------------------------------------------------------------

std::vector<ShipDef> SeaClient::Ships = ShipTables::Ships();

std::vector<CannonDef> SeaClient::Cannons = ShipTables::Cannons();

// Indexed by cannon type like Cannons. The static_assert stops the build if a row is added to
// TableRows::Cannons without widening this array.
const std::array<std::string, 7> SeaClient::CannonNames = [] {
    std::array<std::string, 7> names;
    static_assert(names.size() == TableRows::Cannons.size());
    for (size_t k = 0; k < names.size(); ++k) names[k] = TableRows::Cannons[k].name;
    return names;
}();

const std::array<std::string, 6> SeaClient::RoleNames = {"Торговец", "Патруль", "Охрана порта",
                                                         "Пират",    "",        "Гарнизон"};

const std::array<glm::vec4, 8> SeaClient::NationColors = {
    glm::vec4(0.79f, 0.64f, 0.15f, 1), glm::vec4(0.75f, 0.35f, 0.29f, 1), glm::vec4(0.35f, 0.5f, 0.75f, 1),
    glm::vec4(0.48f, 0.44f, 0.75f, 1), glm::vec4(0.75f, 0.54f, 0.29f, 1), glm::vec4(0.63f, 0.25f, 0.25f, 1),
    glm::vec4(0.35f, 0.66f, 0.45f, 1), glm::vec4(0.72f, 0.7f, 0.66f, 1),
};

// These start from the client's constants and are static, so a value that MergeTables puts in
// outlives the connection it came from.
float SeaClient::dockRadius = SeaClient::DockRange;
float SeaClient::broadsideArc = SeaClient::BroadsideArc;
float SeaClient::windTail = SeaClient::WindTail;
float SeaClient::windHead = SeaClient::WindHead;
float SeaClient::windBeam = SeaClient::WindBeam;
float SeaClient::MaxHullLength = TableRows::MaxHullLength;
bool SeaClient::TablesFromServer = false;

// ---- lookups ---------------------------------------------------------------------------------------

std::string SeaClient::RoleName(int role) {
    // The role may come from a number parsed out of a names record, so the range is checked before
    // the cast: -1 would otherwise become a huge index. Role 4 has an empty name, the same answer
    // as an unknown role.
    if (role < 0 || role >= static_cast<int>(RoleNames.size())) return {};
    return RoleNames[static_cast<size_t>(role)];
}

const ShipDef& SeaClient::Me() const {
    // The tables only ever grow from the six built-in classes, so there is always an entry.
    const int last = static_cast<int>(Ships.size()) - 1;
    // The class is a byte from the welcome, so it can exceed the table: with six classes, 9 gives
    // row 5. The reference points into Ships, and a merge that grows the table can move its rows,
    // so don't hold it across MergeTables.
    return Ships[static_cast<size_t>(std::clamp(own.myClass, 0, last))];
}

// ---- mapping of the tables message -----------------------------------------------------------------

namespace {

// Leaves the optional empty when the key is absent or null, so the merge can tell a number that
// was not sent from a zero that was.
template <class T>
void Opt(const nlohmann::json& j, const char* key, std::optional<T>& out) {
    const auto it = j.find(key);
    if (it != j.end() && !it->is_null()) out = ReadJson<T>(*it);
}

// For fields without an optional: an absent or null key leaves the value that out already had.
template <class T>
void Keep(const nlohmann::json& j, const char* key, T& out) {
    const auto it = j.find(key);
    if (it != j.end() && !it->is_null()) out = ReadJson<T>(*it);
}

// A null entry becomes an empty optional instead of being dropped, because position is the class
// or cannon index: [row, null, row] gives three entries and the third still belongs to index 2.
// The rows are gathered aside, so out changes only once every one has converted.
template <class Row>
void Rows(const nlohmann::json& j, const char* key, std::optional<std::vector<std::optional<Row>>>& out) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) throw nlohmann::json::type_error::create(302, std::string(key) + " не массив", &*it);
    std::vector<std::optional<Row>> rows;
    rows.reserve(it->size());
    for (const auto& r : *it) {
        if (r.is_null()) {
            rows.emplace_back();
        } else {
            rows.emplace_back(r.template get<Row>());
        }
    }
    out = std::move(rows);
}

// find on a JSON value that is not an object just returns end(), so without this check a number or
// an array would pass as a record with no fields. The type_error derives from json::exception,
// which ReadTables catches.
void RequireObject(const nlohmann::json& j) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "ожидался объект", &j);
}

}  // namespace

void from_json(const nlohmann::json& j, TblShipRow& row) {
    RequireObject(j);
    Keep(j, "name", row.name);
    Opt(j, "maxSpeed", row.maxSpeed);
    Opt(j, "accel", row.accel);
    Opt(j, "decel", row.decel);
    Opt(j, "maxTurnRate", row.maxTurnRate);
    Opt(j, "radius", row.radius);
    Opt(j, "gunsPerSide", row.gunsPerSide);
    Opt(j, "cargoCap", row.cargoCap);
    Keep(j, "length", row.length);
    Keep(j, "beam", row.beam);
    Keep(j, "masts", row.masts);
}

void from_json(const nlohmann::json& j, TblCannonRow& row) {
    RequireObject(j);
    Opt(j, "range", row.range);
    Opt(j, "ballSpeed", row.ballSpeed);
    Opt(j, "spread", row.spread);
    Opt(j, "span", row.span);
}

void from_json(const nlohmann::json& j, TablesMsg& msg) {
    RequireObject(j);
    Keep(j, "v", msg.v);
    Rows(j, "ships", msg.ships);
    Rows(j, "cannons", msg.cannons);
    Keep(j, "windTail", msg.windTail);
    Keep(j, "windHead", msg.windHead);
    Keep(j, "windBeam", msg.windBeam);
    Keep(j, "broadsideArc", msg.broadsideArc);
    Keep(j, "dockRadius", msg.dockRadius);
}

// ---- the merge -------------------------------------------------------------------------------------

void SeaClient::ReadTables(Packet p, size_t& at) {
    // The text is taken from the packet before parsing, so at has moved past it even when the JSON
    // is rejected.
    const std::string text = Wire::Str16(p, at);
    TablesMsg msg;
    try {
        // The whole message is converted before any table is touched: one field that throws a JSON
        // exception rejects all of it, and the current tables stay.
        msg = ParseJson(text).get<TablesMsg>();
    } catch (const nlohmann::json::exception&) {
        plat::log::Warn("Таблицы не разобрались — остаюсь на своих");
        return;
    }
    MergeTables(msg);
}

namespace {
template <class T>
T Entry(const std::vector<T>& table, size_t k, T fallback) {
    return k < table.size() ? table[k] : fallback;
}
}  // namespace

void SeaClient::MergeTables(const TablesMsg& msg) {
    int shipRows = 0, cannonRows = 0;

    // Ships: a server may know more classes than the client, never fewer.
    const size_t n = Ships.size();
    // A missing ships key counts as 0 rows and ends in the warning below. Since Ships keeps its
    // grown size, n is the size after earlier merges: once grown to eight, a later table of six is
    // refused.
    const size_t sent = msg.ships ? msg.ships->size() : 0;
    if (msg.ships && sent >= n) {
        if (sent > n) {
            Ships.resize(sent);
            plat::log::Info(fmt::format("Сервер знает кораблей: {}, было {} — дорастаю", sent, n));
        }
        // The hull columns are built aside at the full new length and replace Paint's together
        // after the loop, so their old values can still be read while it runs.
        std::vector<float> length(sent), beam(sent);
        std::vector<int> masts(sent), guns(sent);
        for (size_t k = 0; k < sent; ++k) {
            // A class the server left out keeps its hull measures.
            length[k] = Entry(Paint::Length, k, 0.f);
            beam[k] = Entry(Paint::Beam, k, 0.f);
            masts[k] = Entry(Paint::Masts, k, 1);
            guns[k] = Entry(Paint::GunsPerSide, k, 0);
            const auto& row = (*msg.ships)[k];
            // An empty row is skipped only after its hull measures were carried over above; its
            // definition stays as it was, and it is not counted.
            if (!row) continue;
            ShipDef& def = Ships[k];
            // The client's Russian names win; new classes take the server's.
            if (k >= n || def.name.empty()) def.name = row->name;
            // A field left out keeps the current value, which may come from an earlier tables
            // message rather than from the built-in row.
            def.maxSpeed = row->maxSpeed.value_or(def.maxSpeed);
            def.accel = row->accel.value_or(def.accel);
            def.decel = row->decel.value_or(def.decel);
            def.maxTurnRate = row->maxTurnRate.value_or(def.maxTurnRate);
            def.radius = row->radius.value_or(def.radius);
            def.gunsPerSide = row->gunsPerSide.value_or(def.gunsPerSide);
            def.cargoCap = row->cargoCap.value_or(def.cargoCap);
            // Hull measures have no optional to show absence, so only a positive number replaces
            // the carried-over one.
            if (row->length > 0) length[k] = row->length;
            if (row->beam > 0) beam[k] = row->beam;
            if (row->masts > 0) masts[k] = row->masts;
            if (row->gunsPerSide.value_or(0) > 0) guns[k] = *row->gunsPerSide;
            ++shipRows;
        }
        // Taken before the move below, which gives the column away. It covers kept and sent
        // lengths alike, so the longest hull may also shrink.
        const float longest = length.empty() ? 0 : *std::max_element(length.begin(), length.end());
        Paint::Length = std::move(length);
        Paint::Beam = std::move(beam);
        Paint::Masts = std::move(masts);
        Paint::GunsPerSide = std::move(guns);
        if (longest > 0) MaxHullLength = longest;
    } else {
        plat::log::Warn(fmt::format("Классов у сервера {}, у клиента {} — оставляю свои", sent, n));
    }

    // Cannons: only a table of exactly the client's length is taken.
    const size_t cannonsSent = msg.cannons ? msg.cannons->size() : 0;
    // CannonNames is fixed at seven and the message's cannon names are not read, so a longer table
    // would hold types without a name.
    if (msg.cannons && cannonsSent == Cannons.size()) {
        for (size_t k = 0; k < cannonsSent; ++k) {
            const auto& row = (*msg.cannons)[k];
            if (!row) continue;
            CannonDef& def = Cannons[k];
            def.range = row->range.value_or(def.range);
            def.ballSpeed = row->ballSpeed.value_or(def.ballSpeed);
            def.spread = row->spread.value_or(def.spread);
            def.span = row->span.value_or(def.span);
            ++cannonRows;
        }
    } else {
        plat::log::Warn(
            fmt::format("Орудий у сервера {}, у клиента {} — оставляю свои", cannonsSent, Cannons.size()));
    }

    // Zero or a negative number leaves the current value, so a server cannot set one of these to
    // 0.
    auto tune = [](float& value, float sentValue) {
        if (sentValue > 0) value = sentValue;
    };
    tune(windTail, msg.windTail);
    tune(windHead, msg.windHead);
    tune(windBeam, msg.windBeam);
    tune(broadsideArc, msg.broadsideArc);
    tune(dockRadius, msg.dockRadius);

    // Once the server's rows are in, they stay in for the rest of the run.
    if (shipRows > 0 || cannonRows > 0) TablesFromServer = true;

    // The version only chooses the words: the merge is the same for every version.
    if (msg.v != TablesVersion) {
        // By now the rows and factors are already merged. With the client at 2, v3 gets the
        // newer-server wording and v1 the older.
        plat::log::Warn(fmt::format("Набор таблиц v{0}, клиент знает v{1}. ", msg.v, TablesVersion) +
                        (msg.v > TablesVersion ? "Сервер новее: беру, что понимаю, остальное своё."
                                               : "Сервер старее: недостающие числа остаются своими."));
    }
    // The counts are of rows merged, not rows sent: six ships with one null are logged as 5, a
    // refused table as 0.
    plat::log::Info(
        fmt::format("Таблицы с сервера: корпусов {0}, орудий {1}, набор v{2}", shipRows, cannonRows, msg.v));
}
