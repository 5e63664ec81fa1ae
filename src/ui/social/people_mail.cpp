// The people window's mail tab: friend requests, friends, conversations with the open one's letters,
// notices, and the letter being written. The whole tab is one long list, so a conversation of
// hundreds of letters costs what its visible part costs.
#include <algorithm>
#include <cmath>

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"
#include "ui/social/people.h"
#include "ui/social/social_frame.h"

namespace gui = plat::gui;

namespace {

constexpr float kRequestCells[] = {200, 100, 100};
constexpr float kDialogCells[] = {160, 340, 100};
constexpr float kNoticeCells[] = {520, 90};
constexpr float kSectionGap = 6;  // between the sections, over the layout's own gap

// A wide cell on a narrow window: no wider than a line of the row after its indent.
float Cell(float w, float rowW) {
    return std::max(std::min(w, rowW - 12), 40.0f);
}

// A letter as it is shown: indented by four blanks.
template <size_t N>
std::string_view Letter(char (&buf)[N], const MailMsgRow& m) {
    return port::Format(buf, "    {}", m.text);
}

// The next row of the list: a section's heading with the gap before it.
void Heading(port::LongList& list, std::string_view text, bool first) {
    const float h = port::LongList::RowH() + (first ? 0 : kSectionGap);
    if (list.Next(h))
        gui::Label(text, {.height = h, .color = ScreenUi::Gold, .anchor = plat::Anchor::LowerLeft});
}

uint64_t Mix(uint64_t h, std::string_view s) {
    for (const char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 0x100000001B3ull;
    return (h ^ 0xFF) * 0x100000001B3ull;
}

}  // namespace

const std::vector<uint16_t>& PeopleScreen::MessageLines(const Dialog& d, float width) {
    // Keyed by everything the wrapping depends on; hashing the texts is far cheaper than wrapping them.
    uint64_t key = 0xCBF29CE484222325ull;
    key = (key ^ static_cast<uint32_t>(d.id)) * 0x100000001B3ull;
    key = (key ^ static_cast<uint32_t>(std::lround(width * 16))) * 0x100000001B3ull;
    key = (key ^ static_cast<uint32_t>(std::lround(gui::Scale() * 64))) * 0x100000001B3ull;
    const size_t n = d.messages ? d.messages->size() : 0;
    for (size_t i = 0; i < n; ++i) key = Mix(key, (*d.messages)[i].text);
    if (key == wraps_.key && wraps_.lines.size() == n) return wraps_.lines;
    wraps_.key = key;
    wraps_.lines.resize(n);
    char buf[1024];
    const float line = gui::LineHeight();
    for (size_t i = 0; i < n; ++i) {
        const float h = gui::CalcWrappedSize(Letter(buf, (*d.messages)[i]), width).y;
        wraps_.lines[i] = static_cast<uint16_t>(std::clamp(std::lround(h / line), 1L, 200L));
    }
    return wraps_.lines;
}

void PeopleScreen::DrawMail(ScreenContext& c, const SocialMsg& s, float rowW) {
    const float h = port::LongList::RowH();
    const float line = gui::LineHeight();
    char buf[1024];
    bool first = true;
    {
        port::LongList list(peopleScroll.y, c.ui.Vh());

        if (s.requests && !s.requests->empty()) {
            Heading(list, "Зовут в друзья:", first);
            first = false;
            const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kRequestCells));
            for (const FriendRow& f : *s.requests) {
                if (!list.Next(rowH)) continue;
                port::FlowRow row(rowW);
                row.Fitted(f.nick, {.width = 200, .height = h});
                if (row.Button("Принять", {.width = 100, .height = h}))
                    c.out.Social(SocialOp_FriendAccept, f.id, "");
                if (row.Button("Отказать", {.width = 100, .height = h}))
                    c.out.Social(SocialOp_FriendRemove, f.id, "");
            }
        }
        if (s.friends && !s.friends->empty()) {
            Heading(list, "Друзья:", first);
            first = false;
            const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kRequestCells));
            for (const FriendRow& f : *s.friends) {
                if (!list.Next(rowH)) continue;
                port::FlowRow row(rowW);
                row.Fitted(
                    f.waiting ? port::Format(buf, "{} (ждём ответа)", f.nick) : std::string_view(f.nick),
                    {.width = 200, .height = h});
                if (row.Button("Написать", {.width = 100, .height = h})) talkWith = f.id;
                if (row.Button("Убрать", {.width = 100, .height = h}))
                    c.out.Social(SocialOp_FriendRemove, f.id, "");
            }
        }
        if (s.dialogs && !s.dialogs->empty()) {
            Heading(list, "Переписка:", first);
            first = false;
            const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kDialogCells));
            int toggled = -2;  // acted on after the list: the open conversation's letters follow its row
            for (const Dialog& d : *s.dialogs) {
                const bool isOpen = d.id == talkWith;
                if (list.Next(rowH)) {
                    port::FlowRow row(rowW);
                    row.Fitted(d.unread > 0 ? port::Format(buf, "{}  ({})", d.nick, d.unread)
                                            : std::string_view(d.nick),
                               {.width = 160, .height = h});
                    row.Fitted(d.preview, {.width = 340, .height = h, .color = ScreenUi::Dim});
                    if (row.Button(isOpen ? "Свернуть" : "Открыть", {.width = 100, .height = h}))
                        toggled = isOpen ? -1 : d.id;
                }
                if (!isOpen || !d.messages) continue;
                const std::vector<uint16_t>& lines = MessageLines(d, rowW);
                for (size_t i = 0; i < d.messages->size(); ++i) {
                    const MailMsgRow& m = (*d.messages)[i];
                    const float mh = std::ceil(static_cast<float>(lines[i]) * line);
                    if (!list.Next(mh)) continue;
                    // The player's own letters to the right in white, the other side's to the left, dimmed.
                    gui::Label(Letter(buf, m),
                               {.width = rowW,
                                .height = mh,
                                .color = m.mine ? gui::Color{1, 1, 1, 1} : ScreenUi::Dim,
                                .anchor = m.mine ? plat::Anchor::UpperRight : plat::Anchor::UpperLeft,
                                .wrap = true});
                }
            }
            if (toggled != -2) talkWith = toggled;
        }
        if (s.notices && !s.notices->empty()) {
            Heading(list, "Вестник:", first);
            first = false;
            const float cells[] = {Cell(kNoticeCells[0], rowW), kNoticeCells[1]};
            const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, cells));
            for (const Notice& n : *s.notices) {
                if (!list.Next(rowH)) continue;
                port::FlowRow row(rowW);
                row.Fitted(n.read ? port::Format(buf, "    {}", n.text) : port::Format(buf, "  • {}", n.text),
                           {.width = Cell(520, rowW), .height = h});
                if (row.Button("Убрать", {.width = 90, .height = h}))
                    c.out.Social(SocialOp_MailDelete, n.id, "");
            }
        }
    }
    if (first) gui::Label("Писем нет", {.color = ScreenUi::Dim});
    // A captain chosen from the rating or the friends may have no conversation yet: the field is
    // there all the same.
    if (talkWith < 0) return;
    gui::Space(8);
    port::FlowRow row(rowW);
    row.Label("Письмо", {.width = 60});
    row.Field(mailText, static_cast<int>(MailLimit), Cell(420, rowW), "mailText");
    social::HoldTo(mailText, MailLimit);
    if (row.Button("Отправить", {.width = 110})) {
        c.out.Social(SocialOp_MailSend, talkWith, mailText);
        mailText.clear();
    }
}
