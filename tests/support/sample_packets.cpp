// Sample packets by opcode. Sections:
//   framing ............ JsonPacket
//   state messages ..... the JSON-framed state records and the docking message
//   SamplePackets ...... every section's packets together
#include "support/sample_packets.h"

#include <map>

#include "net/wire.h"

namespace test {

// ---- framing -----------------------------------------------------------------------------------------

Bytes JsonPacket(uint8_t op, std::string_view json) {
    // The constructor puts the opcode in front, and Str16 then writes the length and the text.
    // That length is a uint16, so the text has to stay within 65535 bytes; the largest one passed
    // here is the 40000 bytes of the deep port state in LargePackets.
    PacketWriter w(op);
    w.Str16(json);
    return w.Take();
}

// The first three packets are raw bytes after the opcode, with no length field, so they can grow
// past what JsonPacket could frame. The last one is framed like a real state message and so gets
// as far as the parser of a known opcode.
std::vector<std::pair<std::string, Bytes>> LargePackets() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Braces, not parentheses: this is a vector of one byte with the value 201, the opcode.
    // Bytes(201) would be 201 zero bytes.
    Bytes braces{201};
    // 65536 braces and no closing one, so a search for the matching end runs through the whole
    // packet, and starting it again at each brace costs quadratic time.
    braces.insert(braces.end(), 64 * 1024, '{');
    out.emplace_back("201-64k-open-braces", braces);

    // The same one-byte start as above, with opcode 202.
    Bytes nested{202};
    // Each round opens one more array and gives it a string and a comma, 5 bytes, so 12000 rounds
    // make 60000 bytes at depth 12000. The innermost array ends in a comma right before its
    // bracket, which strict JSON does not allow.
    for (int i = 0; i < 12000; ++i) nested.insert(nested.end(), {'[', '"', 'a', '"', ','});
    // One closing bracket for each array opened above, so the depth comes back to zero at the last
    // byte, 72001 bytes in with the opcode.
    nested.insert(nested.end(), 12000, ']');
    out.emplace_back("202-nested-arrays", nested);

    // Aimed at how a scanner treats an escaped quote.
    Bytes quotes{203};
    // Each round is {"\"}. A scanner that ignores the backslash sees a closed string and balanced
    // braces in each round. One that honours it is still inside the string at the first }, and the
    // quotes then pair up across rounds, so later braces fall inside strings and the depth stays
    // at 1 to the end of the packet.
    for (int i = 0; i < 12000; ++i) quotes.insert(quotes.end(), {'{', '"', '\\', '"', '}'});
    out.emplace_back("203-escaped-quotes", quotes);

    // Balanced and valid JSON, so its depth of 20000 is the one thing a parser can object to. At
    // 40000 bytes it still fits the uint16 length; much beyond 32000 levels it would not.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    out.emplace_back("11-port-state-too-deep", JsonPacket(11, deep));
    return out;
}

// ---- state messages ----------------------------------------------------------------------------------
// Every key of each record is present, mostly away from its default, so a test that maps a
// sample and writes it back sees any key the mapping misses. Floats are exact in single precision;
// 64-bit fields hold values beyond 32 bits.

namespace {

// Shared by opcodes 12 and 15, which carry the same record. A success with an error text is no
// natural answer: it is there so that both keys hold something.
const char* const kPortResult = R"({"ok":true,"error":"Нет места в трюме","tutorial":true})";

// Built on the first call and kept for the rest of the run, so callers can hold references into
// it. The map sorts by opcode, which gives the other functions their order; a second entry for an
// opcode would be dropped silently. A new opcode needs a row in StateNames too. Inside the raw
// strings, a closing parenthesis followed by a double quote would end the text early.
const std::map<uint8_t, std::string>& StateSamples() {
    static const std::map<uint8_t, std::string> samples = {
        {11, R"({
  "port":{"id":3,"name":"Тортуга","nation":"Франция","shipyard":true},
  "goods":[
    {"id":1,"name":"Ром","buy":12,"sell":15,"stock":240,"held":10,"role":"produces","kind":"food"},
    {"id":4,"name":"Сахар","buy":7,"sell":9,"stock":30,"held":0,"role":"demands","kind":"raw"}],
  "gold":1500,"cargoUsed":40,"cargoCap":120,"owner":"Франция","hp":80,"maxHp":100,
  "repair":{"hp":20,"cost":60},"wrecked":true,"crew":18,"crewMax":24,
  "ammoType":2,"ammoTotal":150,"ammoCap":300,
  "ammo":[{"type":2,"name":"Книппели","price":3,"note":"рвут паруса","held":50}],
  "guns":8,"gunSlots":12,"gunsPort":4,"gunsStarboard":4,
  "cannons":[
    {"type":1,"name":"6-фунтовая","price":90,"damage":6,"range":400,"reload":6.5,"owned":false,
     "full":2,"fits":3,"allowed":true,"rearm":500,"inShop":true,"canAdd":true},
    {"type":3,"name":"12-фунтовая","price":200,"damage":12,"range":520,"reload":8.25,"owned":true,
     "full":1,"fits":1,"allowed":true,"rearm":0,"inShop":false,"canAdd":false},
    {"type":5,"name":"Карронада","price":150,"damage":18,"range":260,"reload":9.5,"owned":true,
     "full":1,"fits":1,"allowed":false,"rearm":0,"inShop":true,"canAdd":false}],
  "hasStore":true,"bank":2500,
  "build":[{"cls":1,"name":"Бриг","gold":4000,"minutes":30,
            "parts":[{"name":"Доски","need":40,"have":12}]}],
  "orders":[{"id":77,"name":"Фрегат","portName":"Гавана","here":true,"leftMs":90000,"ready":true}],
  "fleet":[{"id":5,"cls":2,"name":"Чайка","portName":"Тортуга","here":true,"wrecked":true,"hp":30,
            "maxHp":90,"guns":6,"gunSlots":8,"crew":4,"crewMax":20,"cargo":10,"cargoCap":80,
            "cannon":"6-фунтовая"}],
  "fleetAll":[{"id":6,"cls":1,"name":"Ласточка","portName":"Гавана","here":false,"wrecked":true,
               "hp":1,"maxHp":60,"guns":2,"gunSlots":4,"crew":1,"crewMax":12,"cargo":2,"cargoCap":40,
               "cannon":"4-фунтовая"}],
  "craft":[{"index":2,"out":"Доски","count":5,"gold":10,
            "from":[{"name":"Лес","need":10,"have":25}],"can":2}],
  "cast":{"iron":30,"boards":20,"powder":15,
          "guns":[{"cannon":1,"name":"6-фунтовая","iron":8,"boards":2,"gold":40,"buyPrice":90,"can":3}],
          "ammo":[{"ammo":1,"name":"Ядра","batch":50,"iron":5,"powder":3,"gold":10,"buyPrice":30,
                   "can":4}]},
  "capitalRepair":{"gold":900,"parts":[{"name":"Мачтовый лес","need":3,"have":1}]}
})"},
        {12, kPortResult},
        {14, R"({
  "inBrotherhood":true,"gold":800,"cost":5000,
  "invite":{"bhId":9,"from":"Морган","name":"Береговое братство"},
  "id":4,"name":"Чёрные паруса","tag":"ЧП","treasury":12000,"myRank":2,"maxMembers":30,
  "members":[{"id":11,"nick":"Флинт","rank":2,"rankName":"глава"}],
  "founder":"Флинт","deputies":["Билли"],"description":"Ходим на юг",
  "nationName":"Англия",
  "ports":[{"name":"Нассау","level":2,"treasury":700}],
  "applications":[{"captainId":21,"nick":"Джим"}]
})"},
        {15, kPortResult},
        {16, R"({
  "nick":"Флинт","accountId":1042,"level":7,"maxLevel":50,"xp":12345,"xpCur":300,"xpNeed":1200,
  "xpRatio":0.25,"gold":3200,"goldEarned":45000,"tokens":6,"ship":"Морж","paint":"5130a02",
  "shipClass":2,"hp":140,"maxHp":180,"kills":12,"deaths":3,"streak":2,"goodsTraded":900,
  "portsVisited":9,"portsTotal":28,"hours":"41.5","brotherhood":"Чёрные паруса","bhId":4,
  "renameCost":500,"skillPoints":2,"spent":10,
  "skills":[{"id":3,"branch":1,"name":"Лоцман","desc":"быстрее по ветру","rank":2,"maxRank":5,"bonus":4}],
  "achievements":[{"name":"Первая кровь","desc":"потопить корабль","got":true,"xp":100,"gold":50}],
  "reputation":[{"id":1,"nation":"Испания","value":-40,"label":"враждебно","hostile":true}],
  "crew":{"now":40,"max":60},"guns":{"now":16,"max":20},"gunsPort":8,"gunsStarboard":8
})"},
        {18, R"([
  {"id":3,"nation":2,"x":1200.5,"y":800.25,"hp":450,"maxHp":900,"siege":true,"level":2,"guns":12,
   "ownerBh":4,"ownerTag":"ЧП","ownerName":"Чёрные паруса","crew":60},
  {"id":7,"nation":1,"x":300,"y":9000,"hp":100,"maxHp":400,"siege":false,"level":1,"guns":4,
   "ownerBh":0,"ownerTag":"","ownerName":"","crew":20}
])"},
        {20, R"({
  "cost":3000,"treasury":12000,"myBh":4,"myRank":2,"minRank":1,"maxLevel":5,"myPorts":1,
  "upkeep":150,"income":400,"spoils":["казна","корабль"],"landingRadius":350.5,
  "ports":[{"id":3,"name":"Нассау","owner":"[ЧП] Чёрные паруса","mine":true,"level":2,
            "garrison":["Стражник","Патруль"],"garrisonHp":800,"garrisonNpc":true,"treasury":700,
            "taxPercent":10,"taxMax":25,"collectInMs":5000000000,"windowOpen":true,
            "windowMsLeft":6000000000,"immuneMsLeft":7000000000,
            "tribute":{"tag":"ЧП","msLeft":8000000000},"underSiege":true,"why":"перемирие",
            "nextLevel":3,"fortifyCost":2500}],
  "sieges":[{"portId":3,"portName":"Нассау","tag":"КБ","name":"Королевский флот","phase":2,
             "phaseName":"высадка","msLeft":4000000000,"level":2,"garrisonLeft":1,"garrisonTotal":3,
             "fortHp":300,"fortMaxHp":900,"landingPct":40,"garrisonMen":50,"garrisonMenMax":120,
             "landReadyInMs":90000,"myParty":12,"mySide":1,"mine":true,"outcome":1,
             "claimMsLeft":3000000000}]
})"},
        {21, R"({"result":{"ok":false,"error":"Осада уже идёт","tutorial":true}})"},
        {22, R"([
  {"id":3,"owner":"Франция","deficit":[4,5],"surplus":[1]},
  {"id":8,"owner":"[ЧП] Чёрные паруса","deficit":[2],"surplus":[6,7]}
])"},
        {25, R"({
  "players":{
    "kills":[{"id":11,"nick":"Флинт","level":7,"kills":12,"deaths":3,"gold":3200,"earned":45000,"traded":900}],
    "level":[{"id":12,"nick":"Сильвер","level":9,"kills":4,"deaths":1,"gold":100,"earned":2000,"traded":50}],
    "gold":[{"id":13,"nick":"Трелони","level":3,"kills":1,"deaths":5,"gold":90000,"earned":99000,"traded":10}],
    "trade":[{"id":14,"nick":"Смоллетт","level":5,"kills":2,"deaths":2,"gold":400,"earned":700,"traded":5000}]},
  "brotherhoods":[{"name":"Чёрные паруса","tag":"ЧП","members":12,"kills":40,"ports":2,"sieges":3,"score":990}],
  "portsTotal":28
})"},
        {26, R"({
  "gold":1500,"crew":18,"crewMax":24,"hirePrice":15,
  "contract":{"kind":"cargo","title":"Ром в Гавану","detail":"20 бочек","reward":400,"done":true},
  "offer":{"kind":"hunt","title":"Охота на пирата","detail":"у мыса","reward":900,"done":true},
  "canDeliver":true,"rumors":["В Гаване дорожает сахар"]
})"},
        {27, R"({
  "exists":true,"canBuild":true,"built":1,"max":3,"price":2000,"firstCap":100,"gold":1500,"level":2,
  "maxLevel":4,"cap":200,"used":55,"upgrade":{"price":3000,"cap":400},"hold":{"used":40,"cap":120},
  "goods":[{"id":1,"name":"Ром","stored":30,"held":10}],
  "guns":[{"type":1,"name":"6-фунтовая","stored":4}],
  "onShip":{"type":3,"name":"12-фунтовая","guns":8,"slots":12}
})"},
        {30, R"({
  "exists":true,"why":"губернатор в отъезде",
  "flag":{"kind":1,"names":["Свой","Торговый","Нейтральный"],"hints":["а","б","в"],"own":"Франция",
          "pirate":true,"mayPirate":true,"pirateRep":-100},
  "nationName":"Франция","rep":35,"repLabel":"терпимо","need":50,"canEnlist":true,"serving":true,
  "servingOther":"Англия","discount":10,"sellBonus":7.5,
  "bh":{"name":"Чёрные паруса","tag":"ЧП","nationName":"Франция","mine":true},
  "contract":{"title":"Конвой","detail":"до Гаваны","reward":1200,"done":true},
  "offer":{"title":"Патруль","detail":"у Тортуги","reward":800,"done":true}
})"},
        {31, R"({
  "nations":[{"a":"Испания","b":"Англия","value":-60,"war":true}],
  "brotherhoods":[{"id":9,"name":"Береговое братство","tag":"ББ","stance":1,"stanceName":"война",
                   "offerFromThem":1,"offerFromUs":1}],
  "myNations":[{"nation":"Франция","value":25}],
  "canAct":true
})"},
        {32, R"({
  "port":"Тортуга","gold":1500,"feePercent":5,"hasStore":true,
  "lots":[{"id":51,"kind":1,"title":"Ром ×20","detail":"выдержанный","price":300,"side":1,
           "seller":"Сильвер","mine":true}],
  "cargo":[{"good":1,"name":"Ром","qty":30}],
  "ships":[{"id":5,"cls":2,"name":"Чайка","detail":"30/90"}],
  "orderGoods":[{"good":4,"name":"Сахар","min":6}],
  "orderGuns":[{"cannon":1,"name":"6-фунтовая","min":80}],
  "orderShips":[{"cls":1,"name":"Бриг","min":3500}]
})"},
        {33, R"({"ports":[
  {"id":3,"name":"Тортуга","x":1200.5,"y":800.25,"nation":3,"owner":"Франция","shipyard":true,
   "surplus":["Ром"],"deficit":["Сахар","Железо"],"store":true,"fleet":2,"windowOpen":true,
   "windowInMs":60000,"level":2,"mine":true,"taxPercent":12.5}]})"},
        {34, R"({
  "dialogs":[{"id":12,"nick":"Сильвер","messages":[{"id":1,"mine":true,"text":"Привет","at":1700000000000,
              "read":true}],"unread":2,"preview":"Привет"}],
  "notices":[{"id":3,"text":"Ваш склад расширен","at":1700000000001,"read":true}],
  "friends":[{"id":12,"nick":"Сильвер","waiting":true}],
  "requests":[{"id":13,"nick":"Трелони","waiting":true}],
  "unread":3
})"},
        {35, R"({
  "port":"Тортуга","gold":1500,"licences":2,"slots":3,"max":5,"licencePrice":4000,"licenceRep":40,
  "rep":35,"victuals":12,"settled":"Выручка за ночь: 300",
  "buildings":[{"id":7,"good":1,"name":"Винокурня","level":2,"here":true,"portName":"Тортуга",
                "perHour":6,"goldPerUnit":3,"upgrade":2500}],
  "canBuild":[{"good":4,"name":"Сахарня","material":"Тростник","cost":3000,"already":true}]
})"},
        {36, R"({"can":true,"streak":3,"day":3,"reward":{"day":3,"amount":200,"title":"200 золота"},
  "cycle":[{"day":1,"amount":50,"title":"50 золота"},{"day":2,"amount":1,"title":"жетон"}],"tokens":4})"},
    };
    return samples;
}

// The part of a packet's name after the opcode. Its keys must cover those of StateSamples; a name
// with no sample is simply not used.
const std::map<uint8_t, const char*>& StateNames() {
    static const std::map<uint8_t, const char*> names = {
        {11, "port-state"}, {12, "port-result"}, {14, "bh-state"},    {15, "bh-result"}, {16, "captain"},
        {18, "forts"},      {20, "sieges"},      {21, "siege-event"}, {22, "overview"},  {25, "rating"},
        {26, "tavern"},     {27, "warehouse"},   {30, "governor"},    {31, "diplomacy"}, {32, "auction"},
        {33, "world-map"},  {34, "social"},      {35, "production"},  {36, "daily"},
    };
    return names;
}

void AddStateSamples(std::vector<std::pair<std::string, Bytes>>& out) {
    // The uint8_t is promoted to int by to_string, so opcode 11 gives "11-port-state" and not a
    // control character. The at() throws for a sample with no name, so a forgotten row stops the
    // caller at once.
    for (const auto& [op, json] : StateSamples())
        out.emplace_back(std::to_string(op) + "-" + StateNames().at(op), JsonPacket(op, json));
    // The docking message is binary, an int16 after the opcode, so it is written by hand here and
    // stays out of StateSamples and of the opcodes listed from it.
    out.emplace_back("13-docked", PacketWriter(13).I16(3).Take());
}

}  // namespace

// Returns a copy of the text without its framing. Opcodes 17 and 39 are JSON-framed too, but their
// samples are built in AddSessionSamples, so they give an empty string here.
std::string StateSampleJson(uint8_t op) {
    // Both calls return the same static map, so the iterator can be compared with the end() of the
    // next line.
    const auto it = StateSamples().find(op);
    return it != StateSamples().end() ? it->second : std::string();
}

// Taken from the keys of StateSamples, so a sample added there is listed here with no further
// change, and StateSampleJson has a text for each opcode returned.
std::vector<uint8_t> StateJsonOpcodes() {
    std::vector<uint8_t> ops;
    for (const auto& [op, json] : StateSamples()) ops.push_back(op);
    return ops;
}

// ---- SamplePackets -----------------------------------------------------------------------------------

namespace {

// Session messages, game tables and the pong.
void AddSessionSamples(std::vector<std::pair<std::string, Bytes>>& out) {
    // Writes the opcode, lets the body add the fields in wire order, and stores the bytes under
    // the name. The opcode is given twice, in the name and as a number, and nothing checks that
    // the two agree.
    auto packet = [&out](const char* name, uint8_t op, auto&& body) {
        PacketWriter w;
        w.U8(op);
        body(w);
        out.emplace_back(name, w.bytes());
    };
    // The same field order as WelcomeAt in sea_peer.h, where a plain uint16 stands in the place of
    // the angle. The id 42, the position and the heading come back in the snapshot sample, and the
    // id and the captain's name in the names sample, so change them together.
    packet("1-welcome", 1, [](PacketWriter& w) {
        w.U32(42);
        w.F32(6000);
        w.F32(4800.5f);
        w.Angle(1.25f);
        w.U8(0);
        w.F32(25000);
        w.U8(2);
        w.U8(1);
        w.U16(900);
        w.U32(1500);
        w.Str("Бывалый");
    });
    packet("6-chat", 6, [](PacketWriter& w) {
        w.Str("Флинт");
        w.Str("Пиастры!");
    });
    // More than 16 bits hold: a reader that took two bytes would get 57920.
    packet("7-pong", 7, [](PacketWriter& w) { w.U32(123456); });
    packet("9-server-error", 9, [](PacketWriter& w) { w.Str("Слишком далеко от порта"); });
    // Laid out as NamesPacket in sea_peer.h does it: a count, then for each ship its id and one
    // string of tag, nation, role, paint and nick, split by \x01.
    packet("10-names", 10, [](PacketWriter& w) {
        // Has to match the number of entries written below.
        w.U8(2);
        w.U32(42);
        // The literal is cut after each \x01 because a hex escape takes in as many hex digits as
        // follow it: "\x012" would be the single character 0x12, not a separator and a 2.
        w.Str(
            "ЧП\x01"
            "2\x01"
            "1\x01"
            "1203400\x01"
            "Бывалый");
        // The id of the second ship in the snapshot sample.
        w.U32(7);
        // The edge cases of an entry: an empty tag, so the string starts with a separator, and a
        // nick that contains one. Splitting at each \x01 gives six pieces here against five for
        // the entry above.
        w.Str(
            "\x01"
            "5\x01"
            "0\x01"
            "0000000\x01"
            "Чёрная\x01Борода");
    });
    // Framed as JSON but kept out of StateSamples, so tests that go through StateJsonOpcodes do
    // not meet it.
    out.emplace_back(
        "17-award",
        JsonPacket(17,
                   R"({"xp":120,"levelUp":3,"achievements":[{"name":"Первая кровь","xp":50,"gold":20}]})"));
    packet("24-online", 24, [](PacketWriter& w) {
        w.U16(31);
        w.U16(12);
    });
    // The leading 2 agrees with the two pairs of values after it; a pair added or removed has to
    // change it too.
    packet("28-allies", 28, [](PacketWriter& w) {
        w.U8(2);
        w.U16(1500);
        w.U16(1200);
        w.U16(6000);
        w.U16(10);
    });
    // 99000 needs the full 32 bits; cut to 16 it would read as 33464.
    packet("37-purse", 37, [](PacketWriter& w) {
        w.U32(99000);
        w.U16(14);
    });
    // The adjacent raw strings join into one text. The null in the ships array is a row without a
    // ship, which a reader has to get past without losing the index of later rows. Values such as
    // 0.9 and 0.05 have no exact binary form, unlike the floats of the state samples, so they do
    // not suit an exact comparison.
    out.emplace_back(
        "39-tables",
        JsonPacket(39, R"({"v":3,"ships":[{"name":"Шлюп","maxSpeed":9,"accel":2,"decel":3,"maxTurnRate":0.9,)"
                       R"("radius":14,"gunsPerSide":4,"cargoCap":60,"length":24,"beam":7,"masts":1},null],)"
                       R"("cannons":[{"range":400,"ballSpeed":160,"spread":0.05,"span":12}],)"
                       R"("windTail":1.1,"windHead":0.5,"windBeam":1,"broadsideArc":0.8,"dockRadius":180})"));
}

// Ship messages.
void AddShipSamples(std::vector<std::pair<std::string, Bytes>>& out) {
    PacketWriter w(2);
    // The header as SnapshotOf in sea_peer.h writes it, with the acknowledged input number second
    // and the ship count last. The 3 must match the records below.
    w.U32(77).U32(1234).U16(3);
    // The own ship (the id of the welcome sample), an ally astern, a ship of an unknown class sinking.
    w.U32(42).F32(6000).F32(4800.5f).Angle(1.25f).I16(12).U16(140).U16(180).U8(2).U8(1 | 4);
    // The speed is signed: -30 travels as 65506, which a reader taking it as unsigned would show
    // as a huge speed ahead.
    w.U32(7).F32(6100).F32(4700).Angle(3.5f).I16(-30).U16(90).U16(120).U8(1).U8(8);
    // Class 200 lies far outside the ships array of the tables sample, so a reader that indexes by
    // class has to check the range first. The hull is at 0 of 300, and the heading of 6.2 is just
    // short of a full turn.
    w.U32(9).F32(24000).F32(10).Angle(6.2f).I16(0).U16(0).U16(300).U8(200).U8(2);
    out.emplace_back("2-snapshot", w.Take());
}

}  // namespace

// Built anew on each call, grouped by section and not sorted by opcode: the snapshot, opcode 2,
// comes after the tables, opcode 39. LargePackets is kept apart, since its packets are not valid
// samples that a handler should accept.
std::vector<std::pair<std::string, Bytes>> SamplePackets() {
    std::vector<std::pair<std::string, Bytes>> out;
    AddSessionSamples(out);
    AddShipSamples(out);
    AddStateSamples(out);
    return out;
}

}  // namespace test
