#pragma once
// The JSON mapping of the received records. Kept out of the record headers (which every file of
// the client sees through sea_client.h) so that only the handlers and their tests pay for the JSON
// library.
//
// Rules of the mapping: an absent key keeps the field's default and unknown keys are ignored
// (RECORD_JSON); a null member counts as absent; an optional field is none when its key is absent; a
// value of the wrong JSON type throws, which fails the packet's handler. An integer the field cannot
// hold (beyond ±2^31 for an int, negative for an unsigned field) is a wrong type too.
//
// Every field of a record must be listed in its line below: a field left out is never filled.
//
//   optional ........ adl_serializer for std::optional
//   ReadJson ........ one value onto its field's type, integers range-checked; RECORD_JSON
//   MapJson ......... text → record, or none for the JSON literal null; out-of-range numbers
//   mappings ........ one line per record, grouped by the header that declares it
#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_text.h"
#include "net/records/map_records.h"
#include "net/records/auction_records.h"
#include "net/records/paint_records.h"
#include "net/records/port_records.h"
#include "net/records/ship_records.h"
#include "net/records/shipyard_records.h"
#include "net/records/tavern_records.h"
#include "net/records/brotherhood_records.h"
#include "net/records/captain_records.h"
#include "net/records/diplomacy_records.h"
#include "net/records/people_records.h"

// ---- optional ----------------------------------------------------------------------------------------

namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
    template <typename BasicJsonType>
    static void to_json(BasicJsonType& j, const std::optional<T>& v) {
        if (v)
            j = *v;
        else
            j = nullptr;
    }
    template <typename BasicJsonType>
    static void from_json(const BasicJsonType& j, std::optional<T>& v) {
        if (j.is_null())
            v = std::nullopt;
        else
            v = j.template get<T>();
    }
};
}  // namespace nlohmann

// ---- ReadJson --------------------------------------------------------------------------------------------

// Anything but an integer, a list or an optional: as the library maps it (records by their from_json).
template <typename T>
struct JsonValue {
    static T Read(const nlohmann::json& j) { return j.template get<T>(); }
};

// An integer must fit its field. The library would cut it to the field's bits without a word
// (4294967297 into an int is 1; −1 into an unsigned field is its largest value), so a number that
// does not fit fails like a text in its place. Fractions are cut towards zero, as the library does.
template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonValue<T> {
    static T Read(const nlohmann::json& j) {
        using Lim = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            const auto u = j.template get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(Lim::max())) OutOfRange(j);
            return static_cast<T>(u);
        }
        if (j.is_number_integer()) {
            const auto i = j.template get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (i < static_cast<std::int64_t>(Lim::min()) || i > static_cast<std::int64_t>(Lim::max()))
                    OutOfRange(j);
            } else {
                if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(Lim::max()))
                    OutOfRange(j);
            }
            return static_cast<T>(i);
        }
        if (j.is_number_float()) {
            const double d = std::trunc(j.template get<double>());
            const double end = std::ldexp(1.0, Lim::digits);  // one past the largest value, exactly
            const double first = std::is_signed_v<T> ? -end : 0.0;
            if (!(d >= first && d < end)) OutOfRange(j);
            return static_cast<T>(d);
        }
        return j.template get<T>();  // not a number: the library's own wrong-type error
    }
    [[noreturn]] static void OutOfRange(const nlohmann::json& j) {
        throw nlohmann::json::type_error::create(302,
                                                 "число " + j.dump() + " не помещается в поле от " +
                                                     std::to_string(std::numeric_limits<T>::min()) + " до " +
                                                     std::to_string(std::numeric_limits<T>::max()),
                                                 &j);
    }
};

template <typename T>
struct JsonValue<std::optional<T>> {
    static std::optional<T> Read(const nlohmann::json& j) {
        if (j.is_null()) return std::nullopt;
        return JsonValue<T>::Read(j);
    }
};

template <typename T>
struct JsonValue<std::vector<T>> {
    static std::vector<T> Read(const nlohmann::json& j) {
        if (!j.is_array())
            throw nlohmann::json::type_error::create(
                302, std::string("type must be array, but is ") + j.type_name(), &j);
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(JsonValue<T>::Read(e));
        return out;
    }
};

// One value onto the type of its field; throws nlohmann::json::type_error for a wrong type.
template <typename T>
T ReadJson(const nlohmann::json& j) {
    return JsonValue<T>::Read(j);
}

// The member `key` of a record's object, or the fallback when it is absent.
template <typename T>
T ReadJsonMember(const nlohmann::json& j, const char* key, const T& fallback) {
    const auto it = j.find(key);
    return it == j.end() ? fallback : ReadJson<T>(*it);
}

// A record is an object; anything else fails as the library's own mapping fails.
inline void RequireJsonRecord(const nlohmann::json& j) {
    if (!j.is_object())
        throw nlohmann::json::type_error::create(306, std::string("cannot use value() with ") + j.type_name(),
                                                 &j);
}

// The mapping of a record: NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT with every field read by
// ReadJson, so the range check holds in every record and every nested one.
#define RECORD_JSON_FROM(v1) \
    nlohmann_json_t.v1 = ReadJsonMember(nlohmann_json_j, #v1, nlohmann_json_default_obj.v1);
#define RECORD_JSON(Type, ...)                                                            \
    inline void to_json(nlohmann::json& nlohmann_json_j, const Type& nlohmann_json_t) {   \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))          \
    }                                                                                     \
    inline void from_json(const nlohmann::json& nlohmann_json_j, Type& nlohmann_json_t) { \
        RequireJsonRecord(nlohmann_json_j);                                               \
        const Type nlohmann_json_default_obj{};                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(RECORD_JSON_FROM, __VA_ARGS__))          \
    }

// ---- MapJson -------------------------------------------------------------------------------------------

// Parses a received text: depth-capped, null members absent, fractional numbers beyond int32
// clamped (integer literals, the form counts and ids come in, are left alone).
inline nlohmann::json ParseJson(std::string_view text) {
    return plat::ParseJsonText(text, {.clampFloats = true});
}

// Parses the text and maps it onto T. The JSON literal null gives none; malformed JSON or a value
// of the wrong type throws nlohmann::json::exception.
template <typename T>
std::optional<T> MapJson(std::string_view text) {
    return ReadJson<std::optional<T>>(ParseJson(text));
}

// A bare JSON array mapped as {"items": array} onto a wrapper record. The array is parsed on its
// own, so text around it cannot add keys to the wrapper.
template <typename Wrap>
std::optional<Wrap> MapWrapped(std::string_view text) {
    nlohmann::json j = nlohmann::json::object();
    j["items"] = ParseJson(text);
    return ReadJson<std::optional<Wrap>>(j);
}

// ---- mappings --------------------------------------------------------------------------------------

// net/records/map_records.h
RECORD_JSON(MapPort, id, name, x, y, nation, owner, shipyard, surplus, deficit, store, fleet, windowOpen,
            windowInMs, level, mine, taxPercent)
RECORD_JSON(MapMsg, ports)
RECORD_JSON(PortBrief2, id, owner, deficit, surplus)
RECORD_JSON(OverviewWrap, items)
RECORD_JSON(FortInfo, id, nation, x, y, hp, maxHp, siege, level, guns, ownerBh, ownerTag, ownerName, crew)
RECORD_JSON(FortsWrap, items)

// net/records/ship_records.h
RECORD_JSON(AmmoRow, type, name, price, note, held)
RECORD_JSON(CannonRow, type, name, price, damage, range, reload, owned, full, fits, allowed, rearm, inShop,
            canAdd)
RECORD_JSON(PartRow, name, need, have)
RECORD_JSON(CapitalRepairMsg, gold, parts)
RECORD_JSON(StoreUpgrade, price, cap)
RECORD_JSON(StoreHold, used, cap)
RECORD_JSON(StoreGood, id, name, stored, held)
RECORD_JSON(StoreGun, type, name, stored)
RECORD_JSON(StoreOnShip, type, name, guns, slots)
RECORD_JSON(StoreMsg, exists, canBuild, built, max, price, firstCap, gold, level, maxLevel, cap, used,
            upgrade, hold, goods, guns, onShip)

// net/records/shipyard_records.h
RECORD_JSON(BuildRow, cls, name, gold, minutes, parts)
RECORD_JSON(OrderRow, id, name, portName, here, leftMs, ready)
RECORD_JSON(FleetRow, id, cls, name, portName, here, wrecked, hp, maxHp, guns, gunSlots, crew, crewMax, cargo,
            cargoCap, cannon)
RECORD_JSON(CraftRow, index, out, count, gold, from, can)
RECORD_JSON(CastGunRow, cannon, name, iron, boards, gold, buyPrice, can)
RECORD_JSON(CastAmmoRow, ammo, name, batch, iron, powder, gold, buyPrice, can)
RECORD_JSON(CastList, iron, boards, powder, guns, ammo)

// net/records/port_records.h
RECORD_JSON(PortBrief, id, name, nation, shipyard)
RECORD_JSON(GoodRow, id, name, buy, sell, stock, held, role, kind)
RECORD_JSON(RepairInfo, hp, cost)
RECORD_JSON(PortStateMsg, port, goods, gold, cargoUsed, cargoCap, owner, hp, maxHp, repair, wrecked, crew,
            crewMax, ammoType, ammoTotal, ammoCap, ammo, guns, gunSlots, gunsPort, gunsStarboard, cannons,
            hasStore, bank, build, orders, fleet, fleetAll, craft, cast, capitalRepair)
RECORD_JSON(PortResultMsg, ok, error, tutorial)

// net/records/paint_records.h
RECORD_JSON(GovFlag, kind, names, hints, own, pirate, mayPirate, pirateRep)

// net/records/tavern_records.h
RECORD_JSON(Contract, kind, title, detail, reward, done)
RECORD_JSON(TavernMsg, gold, crew, crewMax, hirePrice, contract, offer, canDeliver, rumors)
RECORD_JSON(GovBh, name, tag, nationName, mine)
RECORD_JSON(GovContract, title, detail, reward, done)
RECORD_JSON(GovernorMsg, exists, why, flag, nationName, rep, repLabel, need, canEnlist, serving, servingOther,
            discount, sellBonus, bh, contract, offer)
RECORD_JSON(BuildingRow, id, good, name, level, here, portName, perHour, goldPerUnit, upgrade)
RECORD_JSON(CanBuildRow, good, name, material, cost, already)
RECORD_JSON(ProductionMsg, port, gold, licences, slots, max, licencePrice, licenceRep, rep, victuals, settled,
            buildings, canBuild)

// net/records/auction_records.h
RECORD_JSON(Lot, id, kind, title, detail, price, side, seller, mine)
RECORD_JSON(AuctionCargo, good, name, qty)
RECORD_JSON(AuctionShip, id, cls, name, detail)
RECORD_JSON(OrderGood, good, name, min)
RECORD_JSON(OrderGun, cannon, name, min)
RECORD_JSON(OrderShipRow, cls, name, min)
RECORD_JSON(AuctionMsg, port, gold, feePercent, hasStore, lots, cargo, ships, orderGoods, orderGuns,
            orderShips)

// net/records/brotherhood_records.h
RECORD_JSON(BhMember, id, nick, rank, rankName)
RECORD_JSON(BhApplication, captainId, nick)
RECORD_JSON(BhInvite, bhId, from, name)
RECORD_JSON(BhPort, name, level, treasury)
RECORD_JSON(BhStateMsg, inBrotherhood, gold, cost, invite, id, name, tag, treasury, myRank, maxMembers,
            members, founder, deputies, description, nationName, ports, applications)

// net/records/captain_records.h
RECORD_JSON(AchRow, name, desc, got, xp, gold)
RECORD_JSON(SkillRow, id, branch, name, desc, rank, maxRank, bonus)
RECORD_JSON(RepRow, id, nation, value, label, hostile)
RECORD_JSON(Pair, now, max)
RECORD_JSON(CaptainMsg, nick, accountId, level, maxLevel, xp, xpCur, xpNeed, xpRatio, gold, goldEarned,
            tokens, ship, paint, shipClass, hp, maxHp, kills, deaths, streak, goodsTraded, portsVisited,
            portsTotal, hours, brotherhood, bhId, renameCost, skillPoints, spent, skills, achievements,
            reputation, crew, guns, gunsPort, gunsStarboard)

// net/records/diplomacy_records.h
RECORD_JSON(NationRel, a, b, value, war)
RECORD_JSON(MyNationRel, nation, value)
RECORD_JSON(BhRel, id, name, tag, stance, stanceName, offerFromThem, offerFromUs)
RECORD_JSON(DiplomacyMsg, nations, brotherhoods, myNations, canAct)
RECORD_JSON(SiegeRow, portId, portName, tag, name, phase, phaseName, msLeft, level, garrisonLeft,
            garrisonTotal, fortHp, fortMaxHp, landingPct, garrisonMen, garrisonMenMax, landReadyInMs, myParty,
            mySide, mine, outcome, claimMsLeft)
RECORD_JSON(SiegeTribute, tag, msLeft)
RECORD_JSON(SiegePort, id, name, owner, mine, level, garrison, garrisonHp, garrisonNpc, treasury, taxPercent,
            taxMax, collectInMs, windowOpen, windowMsLeft, immuneMsLeft, tribute, underSiege, why, nextLevel,
            fortifyCost)
RECORD_JSON(SiegeMsg, cost, treasury, myBh, myRank, minRank, maxLevel, myPorts, upkeep, income, spoils,
            landingRadius, ports, sieges)
RECORD_JSON(SiegeEventMsg, result)

// net/records/people_records.h
RECORD_JSON(MailMsgRow, id, mine, text, at, read)
RECORD_JSON(Dialog, id, nick, messages, unread, preview)
RECORD_JSON(Notice, id, text, at, read)
RECORD_JSON(FriendRow, id, nick, waiting)
RECORD_JSON(SocialMsg, dialogs, notices, friends, requests, unread)
RECORD_JSON(RatingPlayer, id, nick, level, kills, deaths, gold, earned, traded)
RECORD_JSON(RatingPlayers, kills, level, gold, trade)
RECORD_JSON(RatingBh, name, tag, members, kills, ports, sieges, score)
RECORD_JSON(RatingMsg, players, brotherhoods, portsTotal)
RECORD_JSON(DailyReward, day, amount, title)
RECORD_JSON(DailyMsg, can, streak, day, reward, cycle, tokens)
