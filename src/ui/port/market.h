#pragma once
// The market tab of the port window: the port's goods with their prices, stock and what the hold
// carries, and the buttons that buy and sell them. The server decides every trade: the buttons send
// what they say (through the host, which notes the trade waiting for its answer), and the next port
// state shows the outcome; a refusal reaches the news list, never this tab.
#include "net/records/port_records.h"
#include "ui/port/port_window.h"

class MarketScreen : public PortTab {
  public:
    // The columns, buttons and gaps of a wide row: a row narrower than their sum takes three lines a good.
    static constexpr float GoodsCols = 374, GoodsBtns = 194, GoodsGaps = 40;
    static constexpr float GoodsNeeds = GoodsCols + GoodsBtns + GoodsGaps;  // 608

    void Draw(ScreenContext& c) override { DrawGoods(c); }
    // The goods of the port state, wide or three lines a good by rowW.
    void DrawGoods(ScreenContext& c);
    // "−всё", "−10", "−1", "+1", "+10" for one good.
    static void DrawTradeButtons(ScreenContext& c, const GoodRow& good);
};
