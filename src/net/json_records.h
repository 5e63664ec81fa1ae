/*
 * Turns received JSON text into typed records, with each record's generated from_json picking its
 * fields out of a parsed tree by name. Text enters through MapJson, or through MapWrapped when the
 * payload is a bare array. Both parse with ParseJson and then request an optional record, which
 * sends the tree through the optional serializer and on to the record's own mapping. Nested
 * records convert the same way, so a record type used as a field needs a mapping too. The macro
 * takes the C++ field name as the JSON key, so renaming a field also changes the key it reads.
 */
#pragma once
// The JSON mapping of the received records. Kept out of the record headers (which every file of
// the client sees through sea_client.h) so that only the handlers and their tests pay for the JSON
// library.
//
// Rules of the mapping: an absent key keeps the field's default and unknown keys are ignored
// (NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT); a null member counts as absent; an optional
// field is none when its key is absent; a value of the wrong JSON type throws, which fails the packet's
// handler.
//
// Every field of a record must be listed in its line below: a field left out is never filled.
//
//   optional ........ adl_serializer for std::optional
//   MapJson ......... text → record, or none for the JSON literal null; out-of-range numbers
//   mappings ........ one line per record, grouped by the header that declares it
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "platform/json_text.h"
#include "ui/map_records.h"
#include "ui/port/auction_records.h"
#include "ui/port/paint_records.h"
#include "ui/port/port_records.h"
#include "ui/port/ship_records.h"
#include "ui/port/shipyard_records.h"
#include "ui/port/tavern_records.h"
#include "ui/social/brotherhood_records.h"
#include "ui/social/captain_records.h"
#include "ui/social/diplomacy_records.h"
#include "ui/social/people_records.h"

// ---- optional ----------------------------------------------------------------------------------------

namespace nlohmann {
// A partial specialization of the library's own extension point. std::optional lives in namespace
// std, so free to_json and from_json functions placed beside the records would not be found by
// argument-dependent lookup. It covers any T the library can already convert, records and plain
// values alike. It must stay above the first code that converts an optional, since a
// specialization has to be declared before the use that would instantiate it.
template <typename T>
struct adl_serializer<std::optional<T>> {
    // The writing direction. The mapping macro generates a to_json for each record as well as a
    // from_json, and a record with optional fields can be written only if this exists. An empty
    // optional field is written as its key with the value null, not left out. Reading that back
    // gives none again, so the round trip holds.
    template <typename BasicJsonType>
    static void to_json(BasicJsonType& j, const std::optional<T>& v) {
        // Tests whether a value is present, not whether it is truthy: an optional holding 0 or
        // false is written as 0 or false, and only an empty one becomes null. The test also guards
        // the dereference, because reading *v from an empty optional is undefined behaviour.
        if (v)
            j = *v;
        else
            j = nullptr;
    }
    // Assigns v on both paths, so whatever the optional held before is replaced. The inner
    // conversion builds a complete T first and the assignment comes after it. If that conversion
    // throws on a wrong type, v therefore keeps its old content and the exception passes on to the
    // caller.
    template <typename BasicJsonType>
    static void from_json(const BasicJsonType& j, std::optional<T>& v) {
        // The null check has to come first, because asking the library for a number or a string
        // from a null throws a type error. Only null means none. A 0 gives an optional holding 0,
        // and an empty object gives an optional holding a record with its default field values.
        // Code that tests the optional is thus asking whether something was sent, not whether it
        // had content.
        if (j.is_null())
            v = std::nullopt;
        else
            v = j.template get<T>();
    }
};
}  // namespace nlohmann

// ---- MapJson -------------------------------------------------------------------------------------------

// Parses a received text: depth-capped, null members absent, fractional numbers beyond int32
// clamped (integer literals, the form counts and ids come in, are left alone).
inline nlohmann::json ParseJson(std::string_view text) {
    // Both mapping helpers parse here, so the same rules hold for every record. Null members have
    // to go before mapping, because the generated code falls back to a field's default only for a
    // missing key: {"hp":null} would otherwise try to convert null to a number and throw. Clamping
    // matters because converting a floating value outside the range of an integer type is
    // undefined in C++. So 3000000000.5 becomes 2147483647, while the integer literal 3000000000
    // keeps its value for a 64-bit field.
    return plat::ParseJsonText(text, {.clampFloats = true});
}

// Parses the text and maps it onto T. The JSON literal null gives none; malformed JSON or a value
// of the wrong type throws nlohmann::json::exception.
template <typename T>
std::optional<T> MapJson(std::string_view text) {
    // Asking for the optional rather than for T is what selects the serializer above and makes a
    // null text a normal result. There are three outcomes: none for null, a record for an object,
    // and an exception otherwise. Callers test the optional before using it. An empty object still
    // counts as a record, with every field at its default, while an array given for a record type
    // throws, because the generated code looks up keys and needs an object.
    return ParseJson(text).get<std::optional<T>>();
}

// A bare JSON array mapped as {"items": array} onto a wrapper record. The array is parsed on its
// own, so text around it cannot add keys to the wrapper.
template <typename Wrap>
std::optional<Wrap> MapWrapped(std::string_view text) {
    // The generated mappings read named keys, and a bare array has none, so an object is built
    // around it in memory. The wrapper record must call its list field items, as OverviewWrap and
    // FortsWrap do. With another name the key would be ignored as unknown and the list would
    // silently stay at its default.
    nlohmann::json j = nlohmann::json::object();
    // For example, the text [{"id":3}] becomes {"items":[{"id":3}]}. The null rule has already run
    // inside ParseJson, on the text alone, and does not run again on the finished wrapper. A text
    // that is just null is therefore stored under items and goes to that field's own conversion
    // instead of counting as an absent key.
    j["items"] = ParseJson(text);
    // The tree is an object at this point whatever the text was, so the null branch of the
    // serializer is not taken and a returned optional holds a wrapper. An empty array gives a
    // wrapper with an empty list, not none. Bad input shows up as an exception, so an empty result
    // is not the sign of failure here. The return type matches MapJson, and callers can handle
    // both in the same way.
    return j.get<std::optional<Wrap>>();
}

// ---- mappings --------------------------------------------------------------------------------------

// ui/map_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MapPort, id, name, x, y, nation, owner, shipyard, surplus,
                                                deficit, store, fleet, windowOpen, windowInMs, level, mine,
                                                taxPercent)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MapMsg, ports)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PortBrief2, id, owner, deficit, surplus)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OverviewWrap, items)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FortInfo, id, nation, x, y, hp, maxHp, siege, level, guns,
                                                ownerBh, ownerTag, ownerName, crew)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FortsWrap, items)

// ui/port/ship_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AmmoRow, type, name, price, note, held)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CannonRow, type, name, price, damage, range, reload, owned,
                                                full, fits, allowed, rearm, inShop, canAdd)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PartRow, name, need, have)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CapitalRepairMsg, gold, parts)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreUpgrade, price, cap)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreHold, used, cap)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreGood, id, name, stored, held)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreGun, type, name, stored)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreOnShip, type, name, guns, slots)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreMsg, exists, canBuild, built, max, price, firstCap, gold,
                                                level, maxLevel, cap, used, upgrade, hold, goods, guns,
                                                onShip)

// ui/port/shipyard_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BuildRow, cls, name, gold, minutes, parts)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OrderRow, id, name, portName, here, leftMs, ready)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FleetRow, id, cls, name, portName, here, wrecked, hp, maxHp,
                                                guns, gunSlots, crew, crewMax, cargo, cargoCap, cannon)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CraftRow, index, out, count, gold, from, can)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CastGunRow, cannon, name, iron, boards, gold, buyPrice, can)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CastAmmoRow, ammo, name, batch, iron, powder, gold, buyPrice,
                                                can)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CastList, iron, boards, powder, guns, ammo)

// ui/port/port_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PortBrief, id, name, nation, shipyard)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GoodRow, id, name, buy, sell, stock, held, role, kind)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RepairInfo, hp, cost)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PortStateMsg, port, goods, gold, cargoUsed, cargoCap, owner,
                                                hp, maxHp, repair, wrecked, crew, crewMax, ammoType,
                                                ammoTotal, ammoCap, ammo, guns, gunSlots, gunsPort,
                                                gunsStarboard, cannons, hasStore, bank, build, orders, fleet,
                                                fleetAll, craft, cast, capitalRepair)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PortResultMsg, ok, error, tutorial)

// ui/port/paint_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GovFlag, kind, names, hints, own, pirate, mayPirate,
                                                pirateRep)

// ui/port/tavern_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Contract, kind, title, detail, reward, done)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TavernMsg, gold, crew, crewMax, hirePrice, contract, offer,
                                                canDeliver, rumors)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GovBh, name, tag, nationName, mine)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GovContract, title, detail, reward, done)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(GovernorMsg, exists, why, flag, nationName, rep, repLabel,
                                                need, canEnlist, serving, servingOther, discount, sellBonus,
                                                bh, contract, offer)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BuildingRow, id, good, name, level, here, portName, perHour,
                                                goldPerUnit, upgrade)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CanBuildRow, good, name, material, cost, already)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProductionMsg, port, gold, licences, slots, max, licencePrice,
                                                licenceRep, rep, victuals, settled, buildings, canBuild)

// ui/port/auction_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Lot, id, kind, title, detail, price, side, seller, mine)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuctionCargo, good, name, qty)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuctionShip, id, cls, name, detail)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OrderGood, good, name, min)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OrderGun, cannon, name, min)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OrderShipRow, cls, name, min)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuctionMsg, port, gold, feePercent, hasStore, lots, cargo,
                                                ships, orderGoods, orderGuns, orderShips)

// ui/social/brotherhood_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhMember, id, nick, rank, rankName)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhApplication, captainId, nick)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhInvite, bhId, from, name)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhPort, name, level, treasury)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhStateMsg, inBrotherhood, gold, cost, invite, id, name, tag,
                                                treasury, myRank, maxMembers, members, founder, deputies,
                                                description, nationName, ports, applications)

// ui/social/captain_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AchRow, name, desc, got, xp, gold)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SkillRow, id, branch, name, desc, rank, maxRank, bonus)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RepRow, id, nation, value, label, hostile)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Pair, now, max)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CaptainMsg, nick, accountId, level, maxLevel, xp, xpCur,
                                                xpNeed, xpRatio, gold, goldEarned, tokens, ship, paint,
                                                shipClass, hp, maxHp, kills, deaths, streak, goodsTraded,
                                                portsVisited, portsTotal, hours, brotherhood, bhId,
                                                renameCost, skillPoints, spent, skills, achievements,
                                                reputation, crew, guns)

// ui/social/diplomacy_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(NationRel, a, b, value, war)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MyNationRel, nation, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BhRel, id, name, tag, stance, stanceName, offerFromThem,
                                                offerFromUs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DiplomacyMsg, nations, brotherhoods, myNations, canAct)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SiegeRow, portId, portName, tag, name, phase, phaseName,
                                                msLeft, level, garrisonLeft, garrisonTotal, fortHp, fortMaxHp,
                                                landingPct, garrisonMen, garrisonMenMax, landReadyInMs,
                                                myParty, mySide, mine, outcome, claimMsLeft)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SiegeTribute, tag, msLeft)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SiegePort, id, name, owner, mine, level, garrison, garrisonHp,
                                                garrisonNpc, treasury, taxPercent, taxMax, collectInMs,
                                                windowOpen, windowMsLeft, immuneMsLeft, tribute, underSiege,
                                                why, nextLevel, fortifyCost)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SiegeMsg, cost, treasury, myBh, myRank, minRank, maxLevel,
                                                myPorts, upkeep, income, spoils, landingRadius, ports, sieges)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SiegeEventMsg, result)

// ui/social/people_records.h
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MailMsgRow, id, mine, text, at, read)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Dialog, id, nick, messages, unread, preview)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Notice, id, text, at, read)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FriendRow, id, nick, waiting)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SocialMsg, dialogs, notices, friends, requests, unread)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RatingPlayer, id, nick, level, kills, deaths, gold, earned,
                                                traded)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RatingPlayers, kills, level, gold, trade)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RatingBh, name, tag, members, kills, ports, sieges, score)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RatingMsg, players, brotherhoods, portsTotal)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DailyReward, day, amount, title)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DailyMsg, can, streak, day, reward, cycle, tokens)
