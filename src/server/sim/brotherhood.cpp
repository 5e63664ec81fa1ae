// Brotherhoods: founding for a price under a name and a tag no other has, the founder and deputies,
// invitations and applications (each taken at most once, expiring), leaving and expelling, and a
// treasury that never goes negative. The rows changed are marked for storing.
#include <algorithm>

#include <fmt/format.h>

#include "net/protocol.h"
#include "platform/utf8.h"
#include "server/sim/brotherhood.h"
#include "server/sim/game.h"
#include "server/text_rules.h"
#include "world/world_file.h"

namespace server {

using json = nlohmann::json;

// Goes through two maps, account to id and id to brotherhood, so an index entry whose brotherhood
// is gone gives null. memberOf mirrors the members maps: code that changes one must change the
// other, as Joined, Leave, Kick and Dissolve do. The pointer is into bhs and dies with the entry
// when Dissolve erases it.
const Brotherhood* GuildWorld::Of(int64_t account) const {
    const auto m = memberOf.find(account);
    if (m == memberOf.end()) return nullptr;
    const auto b = bhs.find(m->second);
    return b == bhs.end() ? nullptr : &b->second;
}
// The cast to const picks the overload above; without it this one would call itself without end.
// Taking the const off again is allowed because the object was not const to begin with.
Brotherhood* GuildWorld::Of(int64_t account) {
    return const_cast<Brotherhood*>(static_cast<const GuildWorld*>(this)->Of(account));
}
// Gives 0 for a sailor, 1 for a deputy, 2 for the head and −1 for a captain in no brotherhood, so
// a test such as rank >= 1 turns outsiders away too.
int GuildWorld::RankOf(int64_t account) const {
    const Brotherhood* b = Of(account);
    if (!b) return -1;
    const auto it = b->members.find(account);
    return it == b->members.end() ? -1 : it->second;
}
// Rebuilds the account index from the members maps, which are what is stored. nextBh is raised
// above the highest id present and not lowered: with brotherhoods 3 and 7 it becomes at least 8,
// so a new founding can't land on a living one. An account listed in two brotherhoods ends up
// indexed to the one visited last.
void GuildWorld::Reindex() {
    memberOf.clear();
    for (const auto& [id, b] : bhs) {
        nextBh = std::max(nextBh, id + 1);
        for (const auto& [account, rank] : b.members) memberOf[account] = id;
    }
}

// Null both when no port list was given and when the id is not in it, so callers have one case to
// test.
const TownPort* GuildEnv::Port(int id) const {
    if (!ports) return nullptr;
    for (const TownPort& p : *ports)
        if (p.id == id) return &p;
    return nullptr;
}
// Falls back to a numbered name, "капитан №42" for account 42, when there is no society or it
// doesn't know the captain, so replies have something to show.
std::string GuildEnv::Nick(int64_t account) const {
    if (society)
        if (const auto it = society->captains.find(account); it != society->captains.end())
            return it->second.nick;
    return fmt::format("капитан №{}", account);
}

namespace Brotherhoods {

namespace {

// The ranges are spelled out rather than left to the locale. Accented Latin letters, punctuation
// and control characters fall outside them.
bool LetterOrDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0x400 && c <= 0x4FF);  // Cyrillic
}

// Letters and digits, and in a name single spaces between words.
bool Plain(const std::string& s, bool spaces) {
    // Starting as if a space had just been read makes a leading space count as a doubled one. It
    // also makes the empty string fail at the final test.
    char32_t last = ' ';
    for (size_t i = 0; i < s.size();) {
        const auto st = plat::utf8::Next(s, i);
        // Malformed UTF-8 ends the check at once, so no step is taken by the length of a bad
        // sequence.
        if (!st.ok) return false;
        const bool space = st.cp == ' ';
        // A space is refused when spaces are not allowed or when it follows another: "Sea  Wolves"
        // fails at the second one. Anything else must be a letter or digit.
        if (space ? !spaces || last == ' ' : !LetterOrDigit(st.cp)) return false;
        last = st.cp;
        i += st.len;
    }
    // Still holding a space here means that the text ended in one, or was empty.
    return last != ' ';
}

// Strips plain spaces at both ends and nothing else; a tab stays and is then refused by Plain. For
// "  Ab " the first letter is at 2 and the last at 3, so two characters are kept. Text of spaces
// alone gives an empty string.
std::string Trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The type is tested before reading because get would throw on a number or an object. The handlers
// treat an absent field and one of the wrong type alike, as empty text.
std::string Text(const json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A whole number of the body; anything else (a fraction, a text, out of range) is 0.
int64_t Number(const json& body, const char* key) {
    const auto it = body.find(key);
    // This test is true for signed and unsigned integers alike, so the unsigned ones still have to
    // be told apart below.
    if (it == body.end() || !it->is_number_integer()) return 0;
    // An unsigned value above INT64_MAX is held at that limit; a plain cast would turn it
    // negative. 9223372036854775808 reads as 9223372036854775807, which the amount checks then
    // refuse as more than there is.
    if (it->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
    return it->get<int64_t>();
}

// The set keeps ids, not contents, so several changes before the next TakeRows make one row with
// the latest state. A change to a brotherhood that isn't marked doesn't reach storage.
void Mark(GuildWorld& w, const Brotherhood& b) {
    w.dirtyBhs.insert(b.id);
}

// Everyone the brotherhood's state concerns: its members, and who is invited or asking.
void Concerned(const Brotherhood& b, TownReply& r) {
    // The names are added to the reply as they stand at the call. Operations that take someone out
    // must call this first, or the one removed is not among those told; those that add someone
    // call it afterwards.
    for (const auto& [a, rank] : b.members) r.others.push_back(a);
    for (const auto& [a, inv] : b.invites) r.others.push_back(a);
    for (const auto& [a, until] : b.applications) r.others.push_back(a);
}

// An entry runs out at the very millisecond of its deadline, matching InvitedTo, which wants a
// deadline later than now. The brotherhood is marked only if the count shrank, so merely looking
// at the state doesn't cause a write.
void DropExpired(GuildWorld& w, Brotherhood& b, int64_t nowMs) {
    const size_t before = b.invites.size() + b.applications.size();
    std::erase_if(b.invites, [&](const auto& i) { return i.second.untilMs <= nowMs; });
    std::erase_if(b.applications, [&](const auto& a) { return a.second <= nowMs; });
    if (b.invites.size() + b.applications.size() != before) Mark(w, b);
}

// A captain who joins one brotherhood is no longer invited to or asking of any other.
void Joined(GuildWorld& w, Brotherhood& b, int64_t account, int rank) {
    // The loop covers the joined brotherhood as well, which clears the invitation or application
    // just used. The two erases are added, not joined with ||, because || would skip the second
    // whenever the first removed something.
    for (auto& [id, o] : w.bhs)
        if (o.invites.erase(account) + o.applications.erase(account) > 0) Mark(w, o);
    b.members[account] = rank;
    w.memberOf[account] = b.id;
    Mark(w, b);
}

// The newest invitation waiting for the captain.
Brotherhood* InvitedTo(GuildWorld& w, int64_t account, int64_t nowMs) {
    // Invitations all last InviteMs, so the latest deadline belongs to the newest one. Expired
    // entries are passed over but left in place, and on a tie the first found stays.
    Brotherhood* best = nullptr;
    int64_t bestUntil = 0;
    for (auto& [id, b] : w.bhs)
        if (const auto it = b.invites.find(account); it != b.invites.end() && it->second.untilMs > nowMs)
            if (!best || it->second.untilMs > bestUntil) {
                best = &b;
                bestUntil = it->second.untilMs;
            }
    return best;
}

void Dissolve(GuildWorld& w, Brotherhood& b, int64_t nowMs) {
    // The id is copied because b is a reference into bhs and is gone after the erase below.
    const int id = b.id;
    for (const auto& [a, rank] : b.members) w.memberOf.erase(a);
    Diplomacy::Forget(w, id);
    Sieges::Forget(w, id, nowMs);
    w.bhs.erase(id);
    // Marking an id that is no longer in bhs is how a removal reaches storage: TakeRows finds
    // nothing under it and writes a row with empty text.
    w.dirtyBhs.insert(id);
}

// Everything that can refuse comes before the gold is taken, so a refusal leaves the captain and
// the world as they were.
TownReply Found(GuildWorld& w, const GuildEnv& env, Captain& me, const json& body) {
    if (w.Of(me.accountId)) return TownReply::Refuse("Вы уже состоите в братстве");
    const std::string name = Trimmed(Text(body, "name")), tag = Trimmed(Text(body, "tag"));
    if (std::string why = NameRefusal(name, tag); !why.empty()) return TownReply::Refuse(std::move(why));
    // Names and tags are compared with case folded, so "Wolves" and "WOLVES" count as the same
    // name. The spelling the founder typed is what gets stored.
    const std::string nameKey = TextRules::FoldCase(name), tagKey = TextRules::FoldCase(tag);
    for (const auto& [id, b] : w.bhs) {
        if (TextRules::FoldCase(b.name) == nameKey)
            return TownReply::Refuse("Братство с таким названием уже есть");
        if (TextRules::FoldCase(b.tag) == tagKey) return TownReply::Refuse("Такой тег уже занят");
    }
    if (me.gold < FoundCost)
        return TownReply::Refuse(fmt::format("Не хватает золота: основать братство стоит {}", FoundCost));
    me.gold -= FoundCost;
    // Indexing creates the entry under the next id, and the id is used up on the following line.
    // Refusals above don't spend one.
    Brotherhood& b = w.bhs[w.nextBh];
    b.id = w.nextBh++;
    b.name = name;
    b.tag = tag;
    b.founder = me.accountId;
    // The nation is the one the founder serves at this moment, copied once; the operations here
    // don't change it later.
    b.nation = me.town.serving;
    b.rep[me.accountId] = me.town.rep;
    Joined(w, b, me.accountId, 2);
    TownReply r = TownReply::Done(true);
    Concerned(b, r);
    (void)env;
    return r;
}

TownReply Invite(GuildWorld& w, const GuildEnv& env, Captain& me, const json& body) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    // Of found the brotherhood through memberOf, so the captain is in members and [] reads an
    // entry. For an account that isn't there it would add one with rank 0.
    if (b->members[me.accountId] < 1) return TownReply::Refuse("Звать может помощник и выше");
    const std::string nick = Trimmed(Text(body, "nick"));
    if (!env.society || nick.empty()) return TownReply::Refuse("Капитан с таким именем не найден");
    const auto found = env.society->byName.find(TextRules::FoldCase(nick));
    if (found == env.society->byName.end()) return TownReply::Refuse("Капитан с таким именем не найден");
    const int64_t who = found->second;
    if (who == me.accountId) return TownReply::Refuse("Себя не приглашают");
    if (w.Of(who)) return TownReply::Refuse("Этот капитан уже в братстве");
    // Lapsed entries go before the checks below, so they neither fill the PendingMax places nor
    // block a fresh invitation to the same captain.
    DropExpired(w, *b, env.nowMs);
    if (static_cast<int>(b->members.size()) >= MaxMembers)
        return TownReply::Refuse(fmt::format("В братстве уже {} человек — больше не берут", MaxMembers));
    if (b->invites.count(who)) return TownReply::Refuse("Этот капитан уже приглашён");
    if (b->invites.size() >= PendingMax) return TownReply::Refuse("Слишком много приглашений ждут ответа");
    b->invites[who] = {me.accountId, env.nowMs + InviteMs};
    Mark(w, *b);
    TownReply r = TownReply::Done(false);
    // Only the invited captain is told; the other members are not in this reply.
    r.others = {who};
    return r;
}

TownReply Accept(GuildWorld& w, const GuildEnv& env, Captain& me) {
    if (w.Of(me.accountId)) return TownReply::Refuse("Вы уже состоите в братстве");
    Brotherhood* b = InvitedTo(w, me.accountId, env.nowMs);
    if (!b) return TownReply::Refuse("Приглашения нет: его уже приняли, отклонили или срок его вышел");
    // There was room when the invitation was made, but others may have joined since. The
    // invitation is spent even so, and another Accept then finds the next newest one.
    if (static_cast<int>(b->members.size()) >= MaxMembers) {
        b->invites.erase(me.accountId);
        Mark(w, *b);
        return TownReply::Refuse("Братство уже полное");
    }
    // A copy of the captain's standing is kept with the brotherhood from the moment of joining;
    // SeeRep brings it up to date afterwards.
    b->rep[me.accountId] = me.town.rep;
    Joined(w, *b, me.accountId, 0);
    TownReply r = TownReply::Done(false);
    Concerned(*b, r);
    return r;
}

TownReply Decline(GuildWorld& w, const GuildEnv& env, Captain& me) {
    Brotherhood* b = InvitedTo(w, me.accountId, env.nowMs);
    if (!b) return TownReply::Refuse("Приглашения нет");
    // The inviter must be read before the erase, as he is the one told of the refusal. Only the
    // newest invitation is declined; older ones from other brotherhoods still wait.
    const int64_t from = b->invites[me.accountId].from;
    b->invites.erase(me.accountId);
    Mark(w, *b);
    TownReply r = TownReply::Done(false);
    r.others = {from};
    return r;
}

TownReply Leave(GuildWorld& w, const GuildEnv& env, Captain& me) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    TownReply r = TownReply::Done(false);
    // Gathered while the leaver is still a member, and before Dissolve can destroy the lists.
    Concerned(*b, r);
    if (b->founder == me.accountId) {
        // Since the founder can't go while others remain, a brotherhood with members keeps its
        // head.
        if (b->members.size() > 1)
            return TownReply::Refuse(
                "Основатель уходит последним: сначала пусть уйдут или будут исключены другие");
        // The last one out takes the treasury: no gold is lost with the brotherhood.
        me.gold = std::min(GoldMax, me.gold + b->treasury);
        // Read before Dissolve, after which b points at nothing.
        r.settled = b->treasury > 0;
        Dissolve(w, *b, env.nowMs);
        return r;
    }
    b->members.erase(me.accountId);
    b->rep.erase(me.accountId);
    w.memberOf.erase(me.accountId);
    Mark(w, *b);
    return r;
}

TownReply Kick(GuildWorld& w, Captain& me, const json& body) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    const int64_t who = Number(body, "id");
    const auto it = b->members.find(who);
    if (it == b->members.end()) return TownReply::Refuse("Такого капитана в братстве нет");
    const int mine = b->members[me.accountId];
    // The rank must be strictly lower: a deputy (1) may expel a sailor (0) but not another deputy,
    // and the head (2) may expel either. The same test stops captains from expelling themselves.
    if (mine < 1 || it->second >= mine) return TownReply::Refuse("Исключить можно только младшего по званию");
    TownReply r = TownReply::Done(false);
    // Taken before the erase so that the expelled captain is told as well.
    Concerned(*b, r);
    b->members.erase(it);
    b->rep.erase(who);
    w.memberOf.erase(who);
    Mark(w, *b);
    return r;
}

TownReply SetRank(GuildWorld& w, Captain& me, const json& body) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    if (b->members[me.accountId] < 2) return TownReply::Refuse("Назначать помощников может только глава");
    const int64_t who = Number(body, "id");
    const int64_t rank = Number(body, "rank");
    const auto it = b->members.find(who);
    if (it == b->members.end()) return TownReply::Refuse("Такого капитана в братстве нет");
    // Rank 2 can be neither given nor taken away, which keeps the head single. The check is made
    // on the 64-bit value, before narrowing: 4294967296 is refused here, while cut to an int it
    // would pass as 0.
    if (it->second >= 2 || (rank != 0 && rank != 1)) return TownReply::Refuse("Такого звания дать нельзя");
    it->second = static_cast<int>(rank);
    Mark(w, *b);
    TownReply r = TownReply::Done(false);
    Concerned(*b, r);
    return r;
}

TownReply Deposit(GuildWorld& w, Captain& me, const json& body) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    const int64_t n = Number(body, "amount");
    // A negative amount would turn a deposit into a withdrawal open to sailors, so zero and below
    // stop here.
    if (n <= 0) return TownReply::Refuse("Сумма должна быть больше нуля");
    // Bounding the amount by the captain's own gold comes before the sum with the treasury, so a
    // huge number from the request never gets as far as that addition.
    if (n > me.gold) return TownReply::Refuse("Столько золота у вас нет");
    // A deposit that doesn't fit is refused whole rather than taken in part.
    if (b->treasury + n > TreasuryMax) return TownReply::Refuse("Казна полна — столько в неё не войдёт");
    me.gold -= n;
    b->treasury += n;
    Mark(w, *b);
    TownReply r = TownReply::Done(true);
    Concerned(*b, r);
    return r;
}

TownReply Withdraw(GuildWorld& w, Captain& me, const json& body) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    if (b->members[me.accountId] < 1) return TownReply::Refuse("Брать из казны может помощник и выше");
    const int64_t n = Number(body, "amount");
    if (n <= 0) return TownReply::Refuse("Сумма должна быть больше нуля");
    // This is what keeps the treasury from going below zero. It also bounds the amount before it
    // is added to the captain's gold on the next line.
    if (n > b->treasury) return TownReply::Refuse("В казне столько нет");
    if (me.gold + n > GoldMax) return TownReply::Refuse("Столько золота вам не унести");
    b->treasury -= n;
    me.gold += n;
    Mark(w, *b);
    TownReply r = TownReply::Done(true);
    Concerned(*b, r);
    return r;
}

TownReply Apply(GuildWorld& w, const GuildEnv& env, Captain& me, const json& body) {
    if (w.Of(me.accountId)) return TownReply::Refuse("Вы уже состоите в братстве");
    // The id is clamped before it is narrowed to an int. Otherwise 4294967297 would wrap round to
    // 1 and apply to the wrong brotherhood; clamped, it becomes INT32_MAX.
    const auto it = w.bhs.find(static_cast<int>(std::clamp<int64_t>(Number(body, "id"), 0, INT32_MAX)));
    if (it == w.bhs.end()) return TownReply::Refuse("Такого братства нет");
    Brotherhood& b = it->second;
    // Clearing first lets a captain whose application has lapsed apply again, and frees its place
    // in the count. Whether there is room for another member is tested later, in Answer.
    DropExpired(w, b, env.nowMs);
    if (b.applications.count(me.accountId)) return TownReply::Refuse("Заявка уже подана");
    if (b.applications.size() >= PendingMax) return TownReply::Refuse("Слишком много заявок ждут ответа");
    b.applications[me.accountId] = env.nowMs + InviteMs;
    Mark(w, b);
    TownReply r = TownReply::Done(false);
    Concerned(b, r);
    return r;
}

TownReply Answer(GuildWorld& w, const GuildEnv& env, Captain& me, const json& body, bool approve) {
    Brotherhood* b = w.Of(me.accountId);
    if (!b) return TownReply::Refuse("Вы не в братстве");
    if (b->members[me.accountId] < 1) return TownReply::Refuse("Принимать может помощник и выше");
    DropExpired(w, *b, env.nowMs);
    const int64_t who = Number(body, "captainId");
    if (!b->applications.count(who))
        return TownReply::Refuse("Заявки нет: её уже рассмотрели или срок её вышел");
    // The list is made before the application is erased, so the applicant hears the answer
    // whichever way it goes.
    TownReply r = TownReply::Done(false);
    Concerned(*b, r);
    // The application is used up before the outcome is known. If a check below refuses, a second
    // answer finds nothing to approve.
    b->applications.erase(who);
    Mark(w, *b);
    if (!approve) return r;
    if (w.Of(who)) return TownReply::Refuse("Этот капитан уже в другом братстве");
    if (static_cast<int>(b->members.size()) >= MaxMembers) return TownReply::Refuse("Братство уже полное");
    // Unlike Accept, no standing is copied, because the applicant's own record isn't at hand here;
    // SeeRep creates the entry when it sees that captain.
    Joined(w, *b, who, 0);
    return r;
}

}  // namespace

const char* RankName(int rank) {
    switch (rank) {
        case 0:
            return "матрос";
        case 1:
            return "помощник";
        default:
            return "глава";
    }
}

// An empty string means that the pair is accepted; otherwise it is the reason to show. The word
// rules run first so that their specific fault is named before the general one about length and
// letters.
std::string NameRefusal(const std::string& name, const std::string& tag) {
    if (const auto fault = TextRules::CheckName(name); fault != TextRules::NameFault::None)
        return fmt::format("Название братства не принято: в нём {}", TextRules::FaultWords(fault));
    if (const auto fault = TextRules::CheckName(tag); fault != TextRules::NameFault::None)
        return fmt::format("Тег братства не принят: в нём {}", TextRules::FaultWords(fault));
    // Lengths are in characters, not bytes: "Волки" is 5 characters but 10 bytes in UTF-8, and
    // would be too long for a tag if bytes were counted.
    const size_t n = plat::utf8::Chars(name), t = plat::utf8::Chars(tag);
    if (n < 3 || n > 24 || t < 2 || t > 5 || !Plain(name, true) || !Plain(tag, false))
        return "Название 3–24 знака, тег 2–5 — буквы и цифры";
    return {};
}

TownReply Do(GuildWorld& w, const GuildEnv& env, Captain& me, int op, const json& body) {
    // The handlers look fields up by key, so a body that is an array, a number or null is replaced
    // by an empty object and its fields read as absent. Being static, the object outlives the
    // reference taken to it.
    static const json kEmpty = json::object();
    const json& b = body.is_object() ? body : kEmpty;
    switch (op) {
        case BhOp_State:
            return TownReply::Done(false);
        case BhOp_Create:
            return Found(w, env, me, b);
        case BhOp_Invite:
            return Invite(w, env, me, b);
        case BhOp_Accept:
            return Accept(w, env, me);
        case BhOp_Decline:
            return Decline(w, env, me);
        case BhOp_Leave:
            return Leave(w, env, me);
        case BhOp_Kick:
            return Kick(w, me, b);
        case BhOp_SetRank:
            return SetRank(w, me, b);
        case BhOp_Deposit:
            return Deposit(w, me, b);
        case BhOp_Withdraw:
            return Withdraw(w, me, b);
        case OpApply:
            return Apply(w, env, me, b);
        case BhOp_Approve:
            return Answer(w, env, me, b, true);
        case BhOp_Reject:
            return Answer(w, env, me, b, false);
        default:
            return TownReply::Refuse("Такого дела у братства нет");
    }
}

// Takes the world as mutable because expired entries are dropped on the way. An outsider gets the
// founding price and the newest invitation, if one waits; a member gets the full picture.
json State(GuildWorld& w, const GuildEnv& env, const Captain& me) {
    const auto gold = static_cast<int>(std::clamp<int64_t>(me.gold, 0, INT32_MAX));
    json j = {{"gold", gold}, {"cost", FoundCost}, {"maxMembers", MaxMembers}};
    Brotherhood* b = w.Of(me.accountId);
    if (!b) {
        j["inBrotherhood"] = false;
        if (const Brotherhood* to = InvitedTo(w, me.accountId, env.nowMs))
            j["invite"] = {
                {"bhId", to->id}, {"from", env.Nick(to->invites.at(me.accountId).from)}, {"name", to->name}};
        return j;
    }
    DropExpired(w, *b, env.nowMs);
    const int myRank = b->members[me.accountId];
    json members = json::array(), deputies = json::array(), ports = json::array(), apps = json::array();
    // Copied out of the map to be sorted by rank, highest first: head, deputies, sailors. The
    // stable sort keeps the map's order within a rank, so the list doesn't shuffle between calls.
    std::vector<std::pair<int64_t, int>> order(b->members.begin(), b->members.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.second > y.second; });
    for (const auto& [a, rank] : order) {
        members.push_back({{"id", a}, {"nick", env.Nick(a)}, {"rank", rank}, {"rankName", RankName(rank)}});
        if (rank == 1) deputies.push_back(env.Nick(a));
    }
    // A held port that the environment doesn't list is left out, as there would be no name to show
    // for it.
    for (const auto& [id, p] : w.ports)
        if (p.owner == b->id)
            if (const TownPort* tp = env.Port(id))
                ports.push_back({{"name", tp->name},
                                 {"level", p.level},
                                 {"treasury", std::clamp<int64_t>(p.treasury, 0, INT32_MAX)}});
    // Applicants are shown to those who may answer them, the same rank that Answer demands; a
    // sailor gets an empty list.
    if (myRank >= 1)
        for (const auto& [a, until] : b->applications)
            apps.push_back({{"captainId", a}, {"nick", env.Nick(a)}});
    const auto& words = WorldFile::NationWords;
    j.update({{"inBrotherhood", true},
              {"id", b->id},
              {"name", b->name},
              {"tag", b->tag},
              {"treasury", b->treasury},
              {"myRank", myRank},
              {"members", members},
              {"founder", env.Nick(b->founder)},
              {"deputies", deputies},
              {"description", b->description},
              {"nationName", b->nation >= 0 && b->nation < static_cast<int>(words.size())
                                 ? words[static_cast<size_t>(b->nation)]
                                 : std::string()},
              {"ports", ports},
              {"applications", apps}});
    return j;
}

bool SeeRep(GuildWorld& w, const Captain& c) {
    Brotherhood* b = w.Of(c.accountId);
    if (!b) return false;
    // Indexing adds an empty entry for a member who has none yet, and the comparison then decides.
    // A captain with no standing at all equals that empty entry, so nothing is marked.
    auto& seen = b->rep[c.accountId];
    if (seen == c.town.rep) return false;
    seen = c.town.rep;
    Mark(w, *b);
    return true;
}

json Rating(const GuildWorld& w, const SocietyWorld& s) {
    // Ports are tallied by holder in one pass, so the loop over brotherhoods needn't search them
    // again. Owner 0 means nobody and is skipped.
    std::map<int, int> ports;
    for (const auto& [id, p] : w.ports)
        if (p.owner) ++ports[p.owner];
    struct Row {
        const Brotherhood* b;
        int kills, ports, score;
    };
    std::vector<Row> rows;
    for (const auto& [id, b] : w.bhs) {
        // Kills are the sum over present members, so they come and go with the captains. One the
        // society doesn't know adds nothing.
        int kills = 0;
        for (const auto& [a, rank] : b.members)
            if (const auto k = s.captains.find(a); k != s.captains.end()) kills += k->second.kills;
        const int held = ports.count(id) ? ports.at(id) : 0;
        // With 12 kills, 2 ports, 1 siege won and 5 members the score is 12 + 200 + 50 + 50 = 312.
        const int score = kills + 100 * held + 50 * b.siegesWon + 10 * static_cast<int>(b.members.size());
        rows.push_back({&b, kills, held, score});
    }
    // Equal scores keep the order in which bhs was walked, so tied brotherhoods don't swap places
    // from call to call.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.score > y.score; });
    json out = json::array();
    for (const Row& r : rows)
        out.push_back({{"name", r.b->name},
                       {"tag", r.b->tag},
                       {"members", r.b->members.size()},
                       {"kills", r.kills},
                       {"ports", r.ports},
                       {"sieges", r.b->siegesWon},
                       {"score", r.score}});
    return out;
}

// The maps have numbers for keys, which JSON objects can't, so they are written as arrays of short
// arrays. FromJson reads these by position; a change of order here must be made there too.
json ToJson(const Brotherhood& b) {
    json members = json::array(), invites = json::array(), apps = json::array(), rep = json::array();
    for (const auto& [a, rank] : b.members) members.push_back({a, rank});
    for (const auto& [a, i] : b.invites) invites.push_back({a, i.from, i.untilMs});
    for (const auto& [a, until] : b.applications) apps.push_back({a, until});
    // The nested map is flattened to triples of captain, key and value: captain 7 with {1: 30, 2:
    // −5} gives [7,1,30] and [7,2,−5]. A captain whose inner map is empty leaves no trace, and
    // SeeRep treats that the same.
    for (const auto& [a, m] : b.rep)
        for (const auto& [n, v] : m) rep.push_back({a, n, v});
    return {{"id", b.id},
            {"name", b.name},
            {"tag", b.tag},
            {"founder", b.founder},
            {"members", members},
            {"treasury", b.treasury},
            {"description", b.description},
            {"nation", b.nation},
            {"invites", invites},
            {"applications", apps},
            {"rep", rep},
            {"siegesWon", b.siegesWon}};
}

Brotherhood FromJson(const std::string& text) {
    Brotherhood b;
    // With exceptions turned off, text that can't be parsed gives a discarded value, which is not
    // an object and so returns on the next line.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return b;
    // A field that is absent takes its default, but one of the wrong type, or a short inner array,
    // throws. One bad entry therefore rejects the whole brotherhood rather than loading part of
    // it.
    try {
        b.id = j.value("id", 0);
        b.name = j.value("name", "");
        b.tag = j.value("tag", "");
        b.founder = j.value("founder", int64_t{0});
        // The stored figure is forced back into the range that Deposit and Withdraw keep.
        b.treasury = std::clamp<int64_t>(j.value("treasury", int64_t{0}), 0, TreasuryMax);
        b.description = j.value("description", "");
        b.nation = j.value("nation", -1);
        b.siegesWon = j.value("siegesWon", 0);
        for (const auto& m : j.value("members", json::array()))
            b.members[m.at(0).get<int64_t>()] = m.at(1).get<int>();
        for (const auto& i : j.value("invites", json::array()))
            b.invites[i.at(0).get<int64_t>()] = {i.at(1).get<int64_t>(), i.at(2).get<int64_t>()};
        for (const auto& a : j.value("applications", json::array()))
            b.applications[a.at(0).get<int64_t>()] = a.at(1).get<int64_t>();
        for (const auto& r : j.value("rep", json::array()))
            b.rep[r.at(0).get<int64_t>()][r.at(1).get<int>()] = r.at(2).get<int>();
    } catch (const json::exception&) {
        b.id = 0;  // not read: not loaded
    }
    return b;
}

}  // namespace Brotherhoods

namespace Guild {

// Turns the marked ids into rows with their present state, appended to out. Something marked but
// no longer there gives a row with empty text, so a removal travels the same way as a change.
void TakeRows(GuildWorld& w, std::vector<GuildRow>& out) {
    for (const int id : w.dirtyBhs) {
        const auto it = w.bhs.find(id);
        out.push_back({GuildRow::Bh, id, 0,
                       it == w.bhs.end() ? std::string() : Brotherhoods::ToJson(it->second).dump()});
    }
    // A relation is keyed by a pair, so its row fills both key fields; the other kinds leave the
    // second at 0.
    for (const auto& key : w.dirtyRelations) {
        const auto it = w.relations.find(key);
        out.push_back({GuildRow::Rel, key.first, key.second,
                       it == w.relations.end() ? std::string() : Diplomacy::ToJson(it->second).dump()});
    }
    for (const int id : w.dirtyPorts) {
        const auto it = w.ports.find(id);
        out.push_back(
            {GuildRow::Port, id, 0, it == w.ports.end() ? std::string() : Sieges::ToJson(it->second).dump()});
    }
    for (const int id : w.dirtySieges) {
        const auto it = w.sieges.find(id);
        out.push_back({GuildRow::SiegeRow, id, 0,
                       it == w.sieges.end() ? std::string() : Sieges::ToJson(it->second).dump()});
    }
    // The marks are cleared once the rows are built, so a second call straight after adds nothing.
    // From here on the caller holds the sole record of what had changed.
    w.dirtyBhs.clear();
    w.dirtyRelations.clear();
    w.dirtyPorts.clear();
    w.dirtySieges.clear();
}

GuildWorld FromRows(const std::vector<GuildRow>& rows) {
    GuildWorld w;
    for (const GuildRow& r : rows) switch (r.kind) {
            case GuildRow::Bh:
                // The id inside the text must match the row's key. This also drops a brotherhood
                // that FromJson failed to read, since its id was set to 0.
                if (Brotherhood b = Brotherhoods::FromJson(r.text); b.id > 0 && b.id == r.a)
                    w.bhs[b.id] = std::move(b);
                break;
            case GuildRow::Rel:
                w.relations[{static_cast<int>(r.a), static_cast<int>(r.b)}] =
                    Diplomacy::RelationFromJson(r.text);
                break;
            case GuildRow::Port:
                if (HeldPort p = Sieges::HeldFromJson(r.text); p.port == r.a) w.ports[p.port] = p;
                break;
            case GuildRow::SiegeRow:
                // A siege is kept under its port, which must match the row's key, and it needs a
                // besieging brotherhood.
                if (Siege s = Sieges::SiegeFromJson(r.text); s.port == r.a && s.bh > 0)
                    w.sieges[s.port] = std::move(s);
                break;
        }
    // Runs after the loop because rows may come in any order. The checks below need the full set
    // of brotherhoods too: made earlier, they would strip a port from a holder whose row had yet
    // to be read.
    w.Reindex();
    // A member's brotherhood gone, or a holder: nothing points at what is not there.
    for (auto& [id, p] : w.ports)
        if (p.owner && !w.bhs.count(p.owner)) p.owner = 0;
    // A siege can't go on without its besieger and is dropped whole, while a port above merely
    // loses its owner and stays.
    std::erase_if(w.sieges, [&](const auto& s) { return !w.bhs.count(s.second.bh); });
    return w;
}

}  // namespace Guild

}  // namespace server
