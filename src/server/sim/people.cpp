// The people: friends and friend requests, letters between two captains, and the notices the server
// writes. What one account can cost is bounded: a letter's length, letters a minute, letters kept per
// pair of captains, notices kept, friends and unanswered requests.
#include <fmt/format.h>

#include <algorithm>

#include "net/protocol.h"
#include "platform/utf8.h"
#include "server/sim/society.h"
#include "server/text_rules.h"

namespace server {

using json = nlohmann::json;

// Moves each of the six lists onto the end of the matching one here, keeping their order, so two
// rows for the same letter still come earlier state first. The source must be another object: each
// loop would otherwise grow the list it is walking.
void SocietyChanges::Append(SocietyChanges&& o) {
    const auto move = [](auto& to, auto& from) {
        for (auto& x : from) to.push_back(std::move(x));
    };
    move(friends, o.friends);
    move(requests, o.requests);
    move(letters, o.letters);
    move(lettersGone, o.lettersGone);
    move(notices, o.notices);
    move(noticesGone, o.noticesGone);
    // The rows left in the source are moved-from shells, so it is reset to empty and can collect
    // new changes.
    o = SocietyChanges{};
}

// Puts the smaller account id first, so 7 with 3 and 3 with 7 both give {3, 7} and one friendship
// or correspondence has one key. Requests don't go through this: their pair is {asker, asked}, and
// the order carries meaning.
AccountPair PairOf(int64_t a, int64_t b) {
    return a < b ? AccountPair{a, b} : AccountPair{b, a};
}

// Returns true when the captain is new or the record differs, and false when nothing had to
// change. try_emplace leaves an existing record alone, so the old nick can still be read below
// before it is replaced.
bool SocietyWorld::Know(int64_t account, const KnownCaptain& k) {
    auto [it, fresh] = captains.try_emplace(account, k);
    if (!fresh) {
        if (it->second == k) return false;
        if (it->second.nick != k.nick) {
            // The old name is released only while it still points at this account. If another
            // captain has registered the same key since, erasing it would make that captain
            // impossible to find by name.
            const auto old = byName.find(Career::NameKey(it->second.nick));
            if (old != byName.end() && old->second == account) byName.erase(old);
        }
        it->second = k;
    }
    byName[Career::NameKey(k.nick)] = account;
    return true;
}

// Expects a pair ordered by PairOf. The friendship is stored once in the set and once under each
// of the two accounts, and DropFriends has to undo all three.
void SocietyWorld::AddFriends(AccountPair p) {
    friends.insert(p);
    friendsOf[p.first].insert(p.second);
    friendsOf[p.second].insert(p.first);
}
// The erase from the main set decides the result: a pair that was not there returns false and
// leaves both indexes untouched, so callers record a change only for a real one.
bool SocietyWorld::DropFriends(AccountPair p) {
    if (!friends.erase(p)) return false;
    friendsOf[p.first].erase(p.second);
    friendsOf[p.second].erase(p.first);
    return true;
}
// Here the order of the pair matters: first is the one who asks, second the one who is asked, and
// each gets an entry in their own index.
void SocietyWorld::AddRequest(AccountPair p) {
    requests.insert(p);
    asking[p.first].insert(p.second);
    askedBy[p.second].insert(p.first);
}
bool SocietyWorld::DropRequest(AccountPair p) {
    if (!requests.erase(p)) return false;
    asking[p.first].erase(p.second);
    askedBy[p.second].erase(p.first);
    return true;
}
// Files the letter under its pair and makes the two accounts partners of each other. The counter
// always stays above the highest id seen: adding letter 41 while it stands at 10 moves it to 42,
// so letters added with stored ids don't collide with new ones.
void SocietyWorld::AddLetter(const Letter& l) {
    letters[l.id] = l;
    byPair[PairOf(l.from, l.to)].insert(l.id);
    partners[l.from].insert(l.to);
    partners[l.to].insert(l.from);
    nextLetter = std::max(nextLetter, l.id + 1);
}
void SocietyWorld::DropLetter(int64_t id) {
    const auto it = letters.find(id);
    if (it == letters.end()) return;
    // The pair is worked out before the letter is erased, since the sender and receiver are read
    // from it.
    const AccountPair p = PairOf(it->second.from, it->second.to);
    auto& ids = byPair[p];
    ids.erase(id);
    // With the last letter gone the two stop being partners. State depends on this: it takes the
    // last letter of every partner's list without checking for an empty one.
    if (ids.empty()) {
        byPair.erase(p);
        partners[p.first].erase(p.second);
        partners[p.second].erase(p.first);
    }
    letters.erase(it);
}
void SocietyWorld::AddNotice(const NoticeRow& n) {
    notices[n.id] = n;
    noticesOf[n.account].insert(n.id);
    nextNotice = std::max(nextNotice, n.id + 1);
}
void SocietyWorld::DropNotice(int64_t id) {
    const auto it = notices.find(id);
    if (it == notices.end()) return;
    // The account's set stays in the index even when it becomes empty. Notify holds a reference to
    // that set while it drops notices in a loop, so removing the entry here would leave that
    // reference dangling.
    noticesOf[it->second.account].erase(id);
    notices.erase(it);
}

namespace People {

namespace {

constexpr size_t kDialogsShown = 15;   // the newest conversations in a state
constexpr size_t kLettersShown = 10;   // the newest letters of each
constexpr size_t kStateBytes = 60000;  // a state message's text fits its uint16 length
constexpr size_t kPreviewChars = 40;

// An unknown account gives a shared empty string, so the returned reference is valid either way.
const std::string& NickOf(const SocietyWorld& w, int64_t id) {
    static const std::string none;
    const auto it = w.captains.find(id);
    return it == w.captains.end() ? none : it->second.nick;
}

// A text cut at a byte count by the sender may end inside a character: that piece goes.
std::string WholeCharacters(std::string text) {
    // Walks back over at most three continuation bytes (10xxxxxx) to find the byte that leads the
    // last character.
    size_t end = text.size(), start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && end - start < 3)
        --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        // The lead byte tells how long its character should be. A text ending in E2 82 has a lead
        // that needs three bytes but only two are there, so both go; a complete last character
        // stays.
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (need > 1 && end - (start - 1) < need) text.resize(start - 1);
    }
    return text;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The letters of a pair, oldest first (ids grow with time).
std::vector<Letter*> LettersOf(SocietyWorld& w, AccountPair pair) {
    // The pointers lead into the world's own letters, so callers can mark them read in place. A
    // pointer dies with its letter, so the list must be fetched again after DropLetter.
    std::vector<Letter*> out;
    if (const auto it = w.byPair.find(pair); it != w.byPair.end())
        for (const int64_t id : it->second) out.push_back(&w.letters.at(id));
    return out;
}

size_t CountOf(const std::map<int64_t, std::set<int64_t>>& index, int64_t who) {
    const auto it = index.find(who);
    return it == index.end() ? 0 : it->second.size();
}

// Looks up without creating an entry; an account missing from the index gets a shared empty set.
// The result is a view of the live index, not a copy.
const std::set<int64_t>& Of(const std::map<int64_t, std::set<int64_t>>& index, int64_t who) {
    static const std::set<int64_t> none;
    const auto it = index.find(who);
    return it == index.end() ? none : it->second;
}

SocietyReply AddFriend(SocietyWorld& w, SocietyChanges& ch, int64_t me, int64_t other, int64_t now) {
    if (other == me) return SocietyReply::Refuse("Дружить с самим собой незачем");
    if (!w.captains.count(other)) return SocietyReply::Refuse("Нет такого капитана");
    if (w.friends.count(PairOf(me, other))) return SocietyReply::Refuse("Вы уже друзья");
    // Only a request in this direction is a repeat. One the other way round means the other
    // captain asked first, and is handled below as consent.
    if (w.requests.count({me, other})) return SocietyReply::Refuse("Приглашение уже послано — ждём ответа");
    if (CountOf(w.friendsOf, me) >= FriendsMax)
        return SocietyReply::Refuse(fmt::format("Друзей не больше {}", FriendsMax));
    SocietyReply r = SocietyReply::Done();
    r.others.push_back(other);
    if (w.requests.count({other, me})) {
        // Asked by each other: friends at once.
        w.DropRequest({other, me});
        // If captain 5 asked 9 and now 9 adds 5, request {5, 9} is removed and friendship {5, 9}
        // recorded, without a separate Accept.
        ch.requests.push_back({{other, me}, false});
        w.AddFriends(PairOf(me, other));
        ch.friends.push_back({PairOf(me, other), true});
        Notify(w, ch, other, fmt::format("{} теперь ваш друг", NickOf(w, me)), now);
        return r;
    }
    // The limits on unanswered requests come after the mutual case, because that case removes a
    // request instead of adding one and should not be refused for a full list.
    if (CountOf(w.asking, me) >= AskingMax)
        return SocietyReply::Refuse(fmt::format("Неотвеченных приглашений не больше {}", AskingMax));
    if (CountOf(w.askedBy, other) >= AskedMax)
        return SocietyReply::Refuse("Этого капитана и так зовут в друзья слишком многие — подождите");
    w.AddRequest({me, other});
    ch.requests.push_back({{me, other}, true});
    Notify(w, ch, other, fmt::format("{} зовёт вас в друзья", NickOf(w, me)), now);
    return r;
}

SocietyReply Accept(SocietyWorld& w, SocietyChanges& ch, int64_t me, int64_t other, int64_t now) {
    if (!w.requests.count({other, me}))
        return SocietyReply::Refuse("Приглашения нет: его уже приняли или отозвали");
    // Checked before the request is dropped, so a captain with a full list keeps the invitation
    // and can accept it after removing a friend.
    if (CountOf(w.friendsOf, me) >= FriendsMax)
        return SocietyReply::Refuse(fmt::format("Друзей не больше {}", FriendsMax));
    w.DropRequest({other, me});
    ch.requests.push_back({{other, me}, false});
    w.AddFriends(PairOf(me, other));
    ch.friends.push_back({PairOf(me, other), true});
    Notify(w, ch, other, fmt::format("{} принял вас в друзья", NickOf(w, me)), now);
    SocietyReply r = SocietyReply::Done();
    r.others.push_back(other);
    return r;
}

// A friend removed, a request refused, or one's own request taken back.
SocietyReply Remove(SocietyWorld& w, SocietyChanges& ch, int64_t me, int64_t other) {
    bool any = false;
    if (w.DropFriends(PairOf(me, other))) {
        ch.friends.push_back({PairOf(me, other), false});
        any = true;
    }
    // A request may stand in either direction, so both are tried: {me, other} takes back one's
    // own, {other, me} turns down theirs. Only the rows that existed are recorded as removed.
    for (const AccountPair& req : {AccountPair{me, other}, AccountPair{other, me}})
        if (w.DropRequest(req)) {
            ch.requests.push_back({req, false});
            any = true;
        }
    if (!any) return SocietyReply::Refuse("Этого капитана нет ни в друзьях, ни в приглашениях");
    SocietyReply r = SocietyReply::Done();
    r.others.push_back(other);
    return r;
}

SocietyReply Send(SocietyWorld& w, SocietyChanges& ch, SentTimes& sent, int64_t me, int64_t to,
                  const std::string& raw, int64_t now) {
    if (to == me) return SocietyReply::Refuse("Писать самому себе незачем");
    if (!w.captains.count(to)) return SocietyReply::Refuse("Нет такого капитана");
    // The limit is in bytes and applies to the raw text, before anything is cut from it, so a
    // Cyrillic letter uses up two.
    if (raw.size() > LetterBytes)
        return SocietyReply::Refuse(fmt::format("Письмо длиннее {} байт", LetterBytes));
    // Trimming comes last so that the emptiness test below judges the text as it would be stored.
    const std::string text = Trimmed(TextRules::StripControls(WholeCharacters(raw)));
    if (text.empty()) return SocietyReply::Refuse("Пустое письмо не отправить");
    // Holds the times of this sender's accepted letters, oldest in front. At now = 100 the entries
    // up to 40 leave the window and 41 still counts.
    auto& times = sent[me];
    while (!times.empty() && times.front() <= now - 60) times.pop_front();
    if (static_cast<int>(times.size()) >= LettersPerMinute)
        return SocietyReply::Refuse(
            fmt::format("Не так часто: не больше {} писем в минуту", LettersPerMinute));
    const auto letters = LettersOf(w, PairOf(me, to));
    if (letters.size() >= LettersPerPair) {
        // The oldest letter already read makes room; when none is, the other has yet to read them.
        const auto read =
            std::find_if(letters.begin(), letters.end(), [](const Letter* l) { return l->read; });
        if (read == letters.end())
            return SocietyReply::Refuse(fmt::format(
                "В переписке {} непрочитанных писем — дождитесь, пока их прочтут", LettersPerPair));
        // The id is copied first because DropLetter destroys the letter behind the pointer. The
        // list in hand is stale from here on, which is why the loop further down asks LettersOf
        // again.
        const int64_t gone = (*read)->id;
        w.DropLetter(gone);
        ch.lettersGone.push_back(gone);
    }
    // Counted only after the last possible refusal, so a refused letter doesn't use up the
    // minute's allowance.
    times.push_back(now);
    // Writing back is reading what the other wrote.
    for (Letter* l : LettersOf(w, PairOf(me, to)))
        if (l->from == to && !l->read) {
            l->read = true;
            ch.letters.push_back(*l);
        }
    // Takes the next free id; AddLetter then moves the counter past it. Ids that grow with time
    // are what keep each pair's letters in order.
    const Letter l{w.nextLetter, me, to, text, now, false};
    w.AddLetter(l);
    ch.letters.push_back(l);
    SocietyReply r = SocietyReply::Done();
    r.others.push_back(to);
    return r;
}

// Marks only what the other captain wrote. With nothing unread, or no letters at all, it still
// succeeds and records no change.
SocietyReply MarkRead(SocietyWorld& w, SocietyChanges& ch, int64_t me, int64_t other) {
    for (Letter* l : LettersOf(w, PairOf(me, other)))
        if (l->from == other && !l->read) {
            l->read = true;
            ch.letters.push_back(*l);
        }
    return SocietyReply::Done();
}

SocietyReply DeleteNotice(SocietyWorld& w, SocietyChanges& ch, int64_t me, int64_t id) {
    const auto it = w.notices.find(id);
    // A notice of another account gets the same answer as one that doesn't exist, so nobody can
    // delete another captain's notices by id.
    if (it == w.notices.end() || it->second.account != me) return SocietyReply::Refuse("Такой вести нет");
    w.DropNotice(id);
    ch.noticesGone.push_back(id);
    return SocietyReply::Done();
}

}  // namespace

// Sends one operation to its handler. The target is an account for the friend and letter
// operations but a notice id for SocialOp_MailDelete. SocialOp_State changes nothing here: the
// reply's contents come from State.
SocietyReply Do(SocietyWorld& w, SocietyChanges& ch, SentTimes& sent, int64_t me, int op, int64_t target,
                const std::string& text, int64_t now) {
    switch (op) {
        case SocialOp_State:
            return SocietyReply::Done();
        case SocialOp_FriendAdd:
            return AddFriend(w, ch, me, target, now);
        case SocialOp_FriendAccept:
            return Accept(w, ch, me, target, now);
        case SocialOp_FriendRemove:
            return Remove(w, ch, me, target);
        case SocialOp_MailSend:
            return Send(w, ch, sent, me, target, text, now);
        case SocialOp_MailRead:
            return MarkRead(w, ch, me, target);
        case SocialOp_MailDelete:
            return DeleteNotice(w, ch, me, target);
        default:
            return SocietyReply::Refuse("Почта не знает такого дела");
    }
}

void Notify(SocietyWorld& w, SocietyChanges& ch, int64_t account, std::string text, int64_t now) {
    const std::set<int64_t>& mine = Of(w.noticesOf, account);
    while (mine.size() >= NoticesKept) {
        // The set is ordered by id and ids grow, so its first element is the oldest notice. Room
        // is made before the new one is added, so the account never ends above NoticesKept.
        const int64_t oldest = *mine.begin();
        w.DropNotice(oldest);
        ch.noticesGone.push_back(oldest);
    }
    const NoticeRow n{w.nextNotice, account, TextRules::StripControls(text), now, false};
    w.AddNotice(n);
    ch.notices.push_back(n);
}

bool HasAny(const SocietyWorld& w, int64_t me) {
    return CountOf(w.noticesOf, me) + CountOf(w.partners, me) + CountOf(w.asking, me) +
               CountOf(w.askedBy, me) + CountOf(w.friendsOf, me) >
           0;
}

json State(SocietyWorld& w, SocietyChanges& ch, int64_t me, bool markShown) {
    // The conversations, newest first, each with its newest letters oldest first.
    std::map<int64_t, std::vector<Letter*>> byOther;
    for (const int64_t other : Of(w.partners, me)) byOther[other] = LettersOf(w, PairOf(me, other));
    std::vector<std::pair<int64_t, int64_t>> order;  // last letter id, other
    for (const auto& [other, ls] : byOther) order.push_back({ls.back()->id, other});
    // Sorting through reverse iterators puts the highest last-letter id first, so the most
    // recently active conversation leads.
    std::sort(order.rbegin(), order.rend());
    // Counts across all conversations and letters, including those too old to be shown, and does
    // so before any are marked read below.
    int unreadAll = 0;
    for (const auto& [other, ls] : byOther)
        for (const Letter* l : ls) unreadAll += (l->to == me && !l->read) ? 1 : 0;
    json dialogs = json::array();
    for (size_t k = 0; k < order.size() && k < kDialogsShown; ++k) {
        const int64_t other = order[k].second;
        auto& ls = byOther[other];
        json messages = json::array();
        int unread = 0;
        // Starts so that only the newest letters remain: of 24 letters, indexes 14 to 23 are
        // shown.
        for (size_t i = ls.size() > kLettersShown ? ls.size() - kLettersShown : 0; i < ls.size(); ++i) {
            Letter& l = *ls[i];
            // The row is built before the flag changes, so a letter shown for the first time still
            // goes out as unread and only the next state says read.
            messages.push_back(
                {{"id", l.id}, {"mine", l.from == me}, {"text", l.text}, {"at", l.at}, {"read", l.read}});
            if (l.to == me && !l.read) {
                ++unread;
                if (markShown) {
                    l.read = true;
                    ch.letters.push_back(l);
                }
            }
        }
        dialogs.push_back({{"id", other},
                           {"nick", NickOf(w, other)},
                           {"messages", messages},
                           {"unread", unread},
                           {"preview", plat::utf8::Shorten(ls.back()->text, kPreviewChars)}});
    }
    json notices = json::array();
    const std::set<int64_t>& mine = Of(w.noticesOf, me);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        NoticeRow& n = w.notices.at(*it);
        notices.push_back({{"id", n.id}, {"text", n.text}, {"at", n.at}, {"read", n.read}});
        if (markShown && !n.read) {
            n.read = true;
            ch.notices.push_back(n);
        }
    }
    json friends = json::array(), requests = json::array();
    for (const int64_t other : Of(w.friendsOf, me))
        friends.push_back({{"id", other}, {"nick", NickOf(w, other)}, {"waiting", false}});
    // One's own unanswered requests are listed among the friends with waiting set, while requests
    // from others get a list of their own.
    for (const int64_t other : Of(w.asking, me))
        friends.push_back({{"id", other}, {"nick", NickOf(w, other)}, {"waiting", true}});
    for (const int64_t other : Of(w.askedBy, me))
        requests.push_back({{"id", other}, {"nick", NickOf(w, other)}, {"waiting", false}});
    // Conversations are in newest-first order here, so the loop below, which removes from the end,
    // gives up the oldest. It stops once the text fits or no conversation is left.
    json j = {{"dialogs", dialogs},
              {"notices", notices},
              {"friends", friends},
              {"requests", requests},
              {"unread", unreadAll}};
    // Never past what the message's length can say: the oldest conversations shown go first.
    while (j.dump().size() > kStateBytes && !j["dialogs"].empty())
        j["dialogs"].erase(j["dialogs"].size() - 1);
    return j;
}

}  // namespace People

}  // namespace server
