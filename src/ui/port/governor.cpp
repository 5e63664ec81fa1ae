// The governor's residence (tab 9) and its flag locker.
//
//   FlagLocker ....... the three flags, their hint, the black flag and its confirmation
//   GovernorScreen ... the standing, the service, the brotherhood, the crown's contracts
#include "ui/port/governor.h"

#include <cmath>

#include "net/commands.h"
#include "net/received_state.h"
#include "ships/flags.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

namespace {

// Draws the governor's tab from the last received govState message and turns button presses into
// commands. Opening the tab requests that message, and until one is there Draw shows a waiting
// line whose button asks again. The flag locker is drawn first, whether or not the port has a
// governor; standing, service and contracts follow only where there is one. The one thing the tab
// itself keeps between passes is the locker's pirateAsked, which OnReset clears.
constexpr gui::Color kChosen{1, 1, 1, 1};
constexpr gui::Color kOther{0.72f, 0.7f, 0.66f, 1};

// A percentage with at most one decimal: 5 → "5", 2.5 → "2.5", 0.04 → "0".
std::string_view Percent(char (&buf)[32], float v) {
    // Rounding to tenths comes before the choice of form, so 4.96 becomes 5.0 and prints as "5",
    // not "5.0".
    const double r = std::nearbyint(static_cast<double>(v) * 10) / 10;
    // NaN and infinity must leave here: converting them to long long below would be undefined.
    if (!std::isfinite(r)) return port::Format(buf, "{}", v);
    if (r == std::trunc(r)) return port::Format(buf, "{}", static_cast<long long>(r));
    return port::Format(buf, "{:.1f}", r);
}

}  // namespace

std::unique_ptr<PortTab> GovernorTab() {
    return std::make_unique<GovernorScreen>();
}

// ---- the flag locker ---------------------------------------------------------------------------------

std::string_view FlagLocker::Caption(char (&buf)[256], const GovFlag& f, int i) {
    // i must be a valid index of Flags::Names, since the fallback reads that table unchecked. A
    // record with a shorter names list takes only the missing names from the table.
    const size_t k = static_cast<size_t>(i);
    const std::string_view name =
        f.names && k < f.names->size() ? std::string_view((*f.names)[k]) : std::string_view(Flags::Names[k]);
    const std::string_view mark = i == f.kind ? "▸ " : "";
    if (i == Flags::Own && !f.own.empty()) return port::Format(buf, "{}{} ({})", mark, name, f.own);
    return port::Format(buf, "{}{}", mark, name);
}

std::string_view FlagLocker::Hint(const GovFlag& f) {
    // The range is checked before the cast: a kind of -1 would become a huge index and the
    // fallback would read outside Flags::Hints.
    if (f.kind < 0 || f.kind >= Flags::Kinds) return {};
    const size_t k = static_cast<size_t>(f.kind);
    if (f.hints && k < f.hints->size()) return (*f.hints)[k];
    return Flags::Hints[k];
}

void FlagLocker::Draw(ScreenContext& c, const std::optional<GovFlag>& flag, float rowW) {
    if (!flag) return;
    const GovFlag& f = *flag;
    char buf[256];
    {
        // The braces close the row before the paragraphs below, which would otherwise land in its
        // horizontal group. The indent of 64 is the label's 60 plus the gap of 4, so wrapped flags
        // line up under the first one.
        port::FlowRow row(rowW, 64);
        row.Label("Флаг", {.width = 60});
        for (int i = 0; i < Flags::Kinds; ++i) {
            gui::ButtonStyle style;
            // The highlight follows the record's kind, not the press.
            style.textColor = i == f.kind ? kChosen : kOther;
            if (row.Button(Caption(buf, f, i), {.width = 190, .style = &style}))
                c.out.GovernorArg(GovOp_SetFlag, i);
        }
    }
    const std::string_view hint = Hint(f);
    if (!hint.empty()) port::Para(port::Format(buf, "      {}", hint), ScreenUi::Dim);
    if (f.kind == Flags::Trade || f.kind == Flags::None)
        port::Para("      чужие цвета держатся до вашего первого залпа", ScreenUi::Dim);

    if (f.pirate) {
        gui::Space(6);
        port::Para("Вы под чёрным флагом. Пираты вас не тронут, державы — тронут.", ScreenUi::Warn);
        return;
    }
    if (!f.mayPirate) return;
    gui::Space(6);
    // The first press only opens the question; the command can be sent no earlier than the next
    // pass, from the second button.
    if (!pirateAsked) {
        if (gui::Button("Поднять чёрный флаг", {.width = 230})) pirateAsked = true;
        port::Para(
            port::Format(buf, "      {} отношений со ВСЕМИ державами; пираты станут своими", f.pirateRep),
            ScreenUi::Dim);
        return;
    }
    port::Para("Это разрыв со всеми державами сразу. Обратной кнопки нет:", ScreenUi::Warn);
    port::Para("отношения придётся набирать заново, охотой и поручениями.", ScreenUi::Warn);
    port::FlowRow row(rowW);
    if (row.Button("Да, поднять", {.width = 150})) {
        // The question closes as the command goes out, so repeating it means confirming again.
        pirateAsked = false;
        c.out.Governor(GovOp_Pirate);
    }
    if (row.Button("Передумал", {.width = 150})) pirateAsked = false;
}

// ---- the residence -------------------------------------------------------------------------------------

void GovernorScreen::OnOpen(ScreenContext& c) {
    c.out.Governor(GovOp_State);
}

// Besides the base reset, a half-finished confirmation is dropped, so the irreversible button
// never waits there already open.
void GovernorScreen::OnReset() {
    PortTab::OnReset();
    locker.pirateAsked = false;
}

void GovernorScreen::Draw(ScreenContext& c) {
    if (!c.recv.govState) {
        if (port::Waiting(Waiting)) c.out.Governor(GovOp_State);
        return;
    }
    const GovernorMsg& g = *c.recv.govState;
    char buf[512], pct[32];
    if (!g.exists) {
        port::Para(g.why.empty() ? std::string_view("Губернатора здесь нет") : std::string_view(g.why),
                   ScreenUi::Dim);
        locker.Draw(c, g.flag, rowW);
        return;
    }
    locker.Draw(c, g.flag, rowW);
    gui::Space(10);
    port::Para(port::Format(buf, "{}. Отношение: {} — {}", g.nationName, g.rep, g.repLabel), ScreenUi::Gold);

    // Three cases: serving this governor, serving nobody (servingOther empty), or serving another
    // nation, which must be left first and so gets no enlist button.
    if (g.serving) {
        // Two lines: a wrap inside "2.5%" would break the number.
        port::Para(
            port::Format(buf, "Вы на службе. На рынке своей нации покупка дешевле на {}%, ", g.discount));
        // Percent's result points into pct, which has to be separate from buf because buf is being
        // written while that text is read.
        port::Para(port::Format(buf, "продажа дороже на {}%.", Percent(pct, g.sellBonus)));
        if (gui::Button("Сложить флаг", {.width = 170})) c.out.Governor(GovOp_Resign);
        if (g.bh && g.bh->mine) {
            gui::Space(4);
            // nationName may be absent for a brotherhood without a flag, so it is dereferenced
            // only after this test.
            if (g.bh->nationName)
                port::Para(port::Format(buf, "Братство [{}] {} — под флагом {}", g.bh->tag, g.bh->name,
                                        *g.bh->nationName));
            else
                port::Para(port::Format(buf, "Братство [{}] {} — без флага", g.bh->tag, g.bh->name));
            port::FlowRow row(rowW);
            if (row.Button("Привести братство", {.width = 180})) c.out.Governor(GovOp_EnlistBh);
            if (row.Button("Увести братство", {.width = 180})) c.out.Governor(GovOp_ResignBh);
        }
    } else if (g.servingOther.empty()) {
        port::Para(port::Format(buf, "Для службы нужно отношение {}, у вас {}.", g.need, g.rep));
        // The button stays visible but greyed below the needed standing; port::Button returns true
        // only when enabled, so no request leaves then.
        if (port::Button("Поступить на службу", {.width = 200}, g.canEnlist)) c.out.Governor(GovOp_Enlist);
        if (!g.canEnlist)
            port::Para("    отношение растёт охотой на пиратов и поручениями, но не торговлей",
                       ScreenUi::Dim);
    } else {
        port::Para(
            port::Format(buf, "Вы уже служите: {}. Сложите флаг, чтобы поступить сюда.", g.servingOther));
    }

    gui::Space(10);
    // A contract in hand hides an offer. With neither, only a captain in service is told that
    // there is none.
    if (g.contract) {
        const GovContract& k = *g.contract;
        port::Para(port::Format(buf, "Поручение короны: {}", k.title), ScreenUi::Gold);
        if (!k.detail.empty()) port::Para(port::Format(buf, "    {}", k.detail));
        port::Para(port::Format(buf, "    награда {}", k.reward));
        if (port::Button("Сдать", {.width = 120}, k.done)) c.out.Governor(GovOp_Deliver);
    } else if (g.offer) {
        port::Para(port::Format(buf, "Предлагают: {}", g.offer->title), ScreenUi::Gold);
        port::Para(port::Format(buf, "    награда {}", g.offer->reward));
        if (gui::Button("Взяться", {.width = 120})) c.out.Governor(GovOp_Take);
    } else if (g.serving) {
        port::Para("Поручений сейчас нет", ScreenUi::Dim);
    }
}
