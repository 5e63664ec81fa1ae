// The auction tab (tab 8): the floor, listing and ordering. Prices and quantities are typed; a
// bad or negative entry is sent as 0 and the server refuses what it must.
#include "ui/port/auction.h"

#include "net/commands.h"
#include "net/received_state.h"
#include "ui/port/port_layout.h"

namespace gui = plat::gui;

namespace {

constexpr gui::Color kOrder{1, 0.85f, 0.6f, 1};

// The cell widths of a lot's row as DrawLots draws them: kind, title, price, seller, button.
// LinesFor works out from them how many lines the row wraps to, so a width changed in one place
// must change in the other, or the height given to the list no longer fits the row.
constexpr float kLotCells[] = {54, 170, 90, 110, 100};
// Name, text and button, for the goods rows of DrawListing and for OrderLine; the same rule holds
// as for the lot cells.
constexpr float kGoodsCells[] = {170, 120, 110};

// The name, "не ниже " and the lowest price, and "Заказать": true when pressed.
template <typename Row>
bool OrderLine(float rowW, const Row& r) {
    char buf[64];
    const float h = port::LongList::RowH();
    port::FlowRow row(rowW);
    row.Fitted(r.name, {.width = 170, .height = h});
    row.Label(port::Format(buf, "не ниже {}", r.min), {.width = 120, .height = h});
    return row.Button("Заказать", {.width = 110, .height = h});
}

}  // namespace

// The position is the meaning: Draw picks the sub-tab by index, 0 for lots, 1 for listing and
// anything else for ordering.
const std::vector<std::string> AuctionScreen::AuctionTabs = {"Торг", "Выставить", "Заказать"};

std::unique_ptr<PortTab> AuctionTab() {
    return std::make_unique<AuctionScreen>();
}

void AuctionScreen::OnOpen(ScreenContext& c) {
    // A request for the state names no lot, quantity or price, hence the zeros. Until an answer is
    // there, Draw shows the waiting text.
    c.out.Auction(AuctionOp_State, 0, 0, 0);
}

void AuctionScreen::OnReset() {
    PortTab::OnReset();
    // The same values as the initialisers in the class; the two places have to stay equal for a
    // reset tab to match a new one.
    auctionTab = 0;
    lotQty = "10";
    lotPrice = "1000";
}

void AuctionScreen::Draw(ScreenContext& c) {
    if (!c.recv.auctionState) {
        // The function port::Waiting gets the class's own text of the same name; when it returns
        // true, the request is sent again.
        if (port::Waiting(Waiting)) c.out.Auction(AuctionOp_State, 0, 0, 0);
        return;
    }
    const AuctionMsg& a = *c.recv.auctionState;
    char buf[512];
    port::Para(
        port::Format(buf, "Торг в {}.   Сбор за лот {}% — вперёд и невозвратно", a.port, a.feePercent));
    // At most 360 wide: a row of 300 gives 300, one of 500 gives 360, and a width of zero or less
    // counts as unset and gives 360 too.
    auctionTab = gui::Toolbar(auctionTab, AuctionTabs, {.width = std::min(rowW > 0 ? rowW : 360.0f, 360.0f)});
    gui::Space(4);
    if (auctionTab == 0)
        DrawLots(c, a);
    else if (auctionTab == 1)
        DrawListing(c, a);
    else
        DrawOrdering(c, a);
}

void AuctionScreen::DrawLots(ScreenContext& c, const AuctionMsg& a) {
    if (!a.lots || a.lots->empty()) {
        port::Para("Здесь пока пусто. Торг местный — в соседнем порту свой.", ScreenUi::Dim);
        return;
    }
    char buf[512];
    const float h = port::LongList::RowH();
    // Worked out once, since the cell widths do not depend on the lot; what differs between lots
    // is the detail line, added in the loop.
    const int lines = port::FlowRow::LinesFor(rowW, kLotCells);
    port::LongList list(scroll.y, c.ui.Vh());
    for (const Lot& lot : *a.lots) {
        // The list is told the height of each lot, drawn or not, and a lot it turns down is
        // skipped before any of its text is formatted.
        if (!list.Next(port::LongList::Height(lines, lot.detail.empty() ? 0 : 1))) continue;
        const bool order = lot.side == 1;
        {
            port::FlowRow row(rowW);
            row.Label(order ? "заказ" : "лот",
                      {.width = 54, .height = h, .color = order ? kOrder : gui::Color{}});
            row.Fitted(lot.title, {.width = 170, .height = h});
            row.Label(port::Format(buf, "{} зол.", lot.price), {.width = 90, .height = h});
            row.Fitted(lot.seller, {.width = 110, .height = h, .color = ScreenUi::Dim});
            // Tested before the kind of lot, so the captain's own order gets the button that
            // withdraws it and not the one that fills it.
            if (lot.mine) {
                if (row.Button("Снять", {.width = 100, .height = h}))
                    c.out.Auction(AuctionOp_Cancel, lot.id, 0, 0);
            } else if (order) {
                // Filling an order needs a warehouse in this port, so without one the button is
                // disabled.
                if (row.Button("Исполнить", {.width = 100, .height = h}, a.hasStore))
                    c.out.Auction(AuctionOp_Fill, lot.id, 0, 0);
            } else if (row.Button("Купить", {.width = 100, .height = h}, a.gold >= lot.price)) {
                // Having exactly the price is enough: with 500 gold a lot at 500 can be bought,
                // one at 501 cannot. The command carries the lot's id and no price.
                c.out.Auction(AuctionOp_Buy, lot.id, 0, 0);
            }
        }
        // The detail on one line of its own, cut to the row.
        if (!lot.detail.empty()) {
            // A second buffer, because the text being fitted already lies in buf.
            char line[512];
            gui::Label(port::Fit(line, port::Format(buf, "    {}", lot.detail), rowW),
                       {.height = h, .color = ScreenUi::Dim});
        }
    }
}

// Goods and ships are separate halves: without a warehouse, or with an empty one, the goods part
// shrinks to a notice, while the ships are still listed below it.
void AuctionScreen::DrawListing(ScreenContext& c, const AuctionMsg& a) {
    char buf[64];
    if (!a.hasStore) {
        port::Para("Склада здесь нет. Выставляют со склада этого порта, а не из трюма.", ScreenUi::Dim);
    } else if (!a.cargo || a.cargo->empty()) {
        port::Para("На складе пусто", ScreenUi::Dim);
    } else {
        {
            port::FlowRow row(rowW);
            row.Label("Сколько", {.width = 60});
            row.Field(lotQty, QtyLimit, 70, "lotQty");
            row.Label("Цена за лот", {.width = 90});
            row.Field(lotPrice, PriceLimit, 90, "lotPrice");
        }
        const float h = port::LongList::RowH();
        // Goods rows have no detail line, so one height serves them all.
        const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kGoodsCells));
        port::LongList list(scroll.y, c.ui.Vh());
        for (const AuctionCargo& g : *a.cargo) {
            if (!list.Next(rowH)) continue;
            port::FlowRow row(rowW);
            row.Fitted(g.name, {.width = 170, .height = h});
            row.Label(port::Format(buf, "на складе {}", g.qty), {.width = 120, .height = h});
            if (row.Button("Выставить", {.width = 110, .height = h}))
                c.out.Auction(AuctionOp_ListGoods, g.good, port::Amount(lotQty), port::Amount(lotPrice));
        }
    }
    gui::Space(8);
    gui::Label("Корабли в этом порту:", {.color = ScreenUi::Gold});
    if (!a.ships || a.ships->empty()) gui::Label("    нет", {.color = ScreenUi::Dim});
    if (a.ships)
        for (const AuctionShip& s : *a.ships) {
            // Ships do not go through a LongList: each is laid out on every pass, and its row may
            // take the height it needs.
            port::FlowRow row(rowW);
            row.Fitted(s.name, {.width = 170});
            row.Fitted(s.detail, {.width = 230, .color = ScreenUi::Dim});
            // The price last typed, even where its field is not shown.
            if (row.Button("Выставить", {.width = 110}))
                c.out.Auction(AuctionOp_ListShip, s.id, 0, port::Amount(lotPrice));
        }
}

void AuctionScreen::DrawOrdering(ScreenContext& c, const AuctionMsg& a) {
    {
        port::FlowRow row(rowW);
        row.Label("Сколько", {.width = 60});
        // The same strings and field names as in DrawListing, so a quantity or price typed on one
        // sub-tab appears on the other.
        row.Field(lotQty, QtyLimit, 70, "lotQty");
        row.Label("Плачу", {.width = 50});
        row.Field(lotPrice, PriceLimit, 90, "lotPrice");
        row.Label("вперёд, из своего золота", {.width = 200, .color = ScreenUi::Dim});
    }
    // The typed price is sent as it is: the lowest price accepted is only shown.
    if (a.orderGoods) {
        gui::Space(4);
        gui::Label("Товары:", {.color = ScreenUi::Gold});
        const float rowH = port::LongList::Height(port::FlowRow::LinesFor(rowW, kGoodsCells));
        port::LongList list(scroll.y, c.ui.Vh());
        // A row the list skips never reaches OrderLine, so it is neither drawn nor able to send an
        // order.
        for (const OrderGood& g : *a.orderGoods)
            if (list.Next(rowH) && OrderLine(rowW, g))
                c.out.Auction(AuctionOp_OrderGoods, g.good, port::Amount(lotQty), port::Amount(lotPrice));
    }
    // Each group stands alone: one that did not come with the message leaves out its heading as
    // well. Guns and ships are ordered with quantity 0, as the typed quantity applies to goods.
    if (a.orderGuns) {
        gui::Space(6);
        gui::Label("Орудия:", {.color = ScreenUi::Gold});
        for (const OrderGun& g : *a.orderGuns)
            if (OrderLine(rowW, g)) c.out.Auction(AuctionOp_OrderGun, g.cannon, 0, port::Amount(lotPrice));
    }
    if (a.orderShips) {
        gui::Space(6);
        gui::Label("Корабли:", {.color = ScreenUi::Gold});
        for (const OrderShipRow& s : *a.orderShips)
            if (OrderLine(rowW, s)) c.out.Auction(AuctionOp_OrderShip, s.cls, 0, port::Amount(lotPrice));
    }
}
