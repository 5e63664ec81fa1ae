// The warehouse tab of the port window (tab 4), from the warehouse's own message: building one,
// expanding it, goods moved between hold and warehouse, and guns taken off the ship and put back.
// Its request goes out whenever the tab opens; until the answer comes it says it is waiting.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/ship_records.h"
#include "ui/port/port_layout.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

// Draws one of two bodies, chosen by the message: the offer to build where no warehouse exists,
// otherwise its stock. Nothing is changed locally on a press, so amounts and buttons follow the
// last message until another replaces it.
class StoreScreen : public PortTab {
  public:
    void OnOpen(ScreenContext& c) override { c.out.Store(StoreOp_State, 0, 0); }

    void Draw(ScreenContext& c) override {
        if (!c.dock.storeState) {
            // Repeats the opening request whenever port::Waiting returns true. Without the return
            // below, an absent message would be dereferenced.
            if (port::Waiting("Состояние склада ещё не пришло")) c.out.Store(StoreOp_State, 0, 0);
            return;
        }
        const StoreMsg& s = *c.dock.storeState;
        if (!s.exists)
            DrawNone(c, s);
        else
            DrawStore(c, s);
    }

  private:
    void DrawNone(ScreenContext& c, const StoreMsg& s) {
        char buf[256];
        gui::Label(port::Format(buf, "Склада в этом порту нет. Построено {} из {}.", s.built, s.max),
                   {.wrap = true});
        gui::Label(port::Format(buf, "Постройка — {} золота, вместимость {}.", s.price, s.firstCap),
                   {.wrap = true});
        {
            port::FlowRow row(rowW);
            // Two separate conditions: canBuild covers the limit on warehouses, explained by the
            // line below when it fails, and the price is checked against the gold in this same
            // message. Gold equal to the price is enough.
            if (row.Button("Построить склад", {.width = 180}, s.canBuild && s.gold >= s.price))
                c.out.Store(StoreOp_Build, 0, 0);
        }
        if (!s.canBuild) gui::Label("    больше складов держать нельзя");
    }

    void DrawStore(ScreenContext& c, const StoreMsg& s) {
        char buf[256];
        // The hold's figures are optional in the message, so they must be tested before use;
        // without them the line shows the warehouse alone.
        if (s.hold)
            gui::Label(port::Format(buf, "Склад {} уровня: {} из {}      Трюм: {} из {}", s.level, s.used,
                                    s.cap, s.hold->used, s.hold->cap),
                       {.wrap = true});
        else
            gui::Label(port::Format(buf, "Склад {} уровня: {} из {}", s.level, s.used, s.cap));
        // No upgrade in the message means no expansion is offered, and the button is left out.
        // When it is there, the press sends the same StoreOp_Build as the first building in
        // DrawNone.
        if (s.upgrade) {
            {
                port::FlowRow row(rowW);
                if (row.Button(
                        port::Format(buf, "Расширить до {} — {} золота", s.upgrade->cap, s.upgrade->price),
                        {.width = 300}, s.gold >= s.upgrade->price))
                    c.out.Store(StoreOp_Build, 0, 0);
            }
            gui::Space(6);
        }
        // The list covers hold and warehouse together, one row per good with both amounts, so an
        // empty or absent list means there is nothing to show for either.
        if (!s.goods || s.goods->empty()) {
            gui::Label("Пусто и в трюме, и на складе");
        } else {
            for (const StoreGood& g : *s.goods) {
                // The packet carries the good in 16 bits: another id cut to them would move another good.
                const bool sendable = port::Fits16(g.id);
                port::FlowRow row(rowW);
                row.Label(g.name, {.width = 150});
                row.Label(port::Format(buf, "на складе {}", g.stored), {.width = 110});
                row.Label(port::Format(buf, "в трюме {}", g.held), {.width = 100});
                // Putting needs something in the hold, taking needs something in the warehouse.
                // With 5 held and 0 stored, the two buttons that put are enabled and the two that
                // take are not. An id that does not fit disables all four.
                const bool held = sendable && g.held > 0, stored = sendable && g.stored > 0;
                if (row.Button("положить всё", {.width = 110}, held))
                    c.out.Store(StoreOp_Put, g.id, port::Count16(g.held));
                // The signs are seen from the warehouse: plus moves goods from the hold into it,
                // minus takes them back aboard.
                if (row.Button("+10", {.width = 44}, held)) c.out.Store(StoreOp_Put, g.id, 10);
                if (row.Button("−10", {.width = 44}, stored)) c.out.Store(StoreOp_Take, g.id, 10);
                if (row.Button("забрать всё", {.width = 110}, stored))
                    c.out.Store(StoreOp_Take, g.id, port::Count16(g.stored));
            }
        }
        gui::Space(8);
        if (s.onShip) {
            const StoreOnShip& on = *s.onShip;
            port::FlowRow row(rowW);
            row.Label(port::Format(buf, "На корабле: {} — {} из {}", on.name, on.guns, on.slots),
                      {.width = 320});
            // Guns are named by type, and 0 goes where goods send their amount. The button needs
            // at least one gun mounted as well as a type that fits the packet.
            if (row.Button("Снять орудия", {.width = 140}, port::Fits16(on.type) && on.guns > 0))
                c.out.Store(StoreOp_PutGuns, on.type, 0);
        }
        // The guns kept ashore are optional too; without the list no rows are drawn.
        if (s.guns)
            for (const StoreGun& g : *s.guns) {
                port::FlowRow row(rowW);
                row.Label(port::Format(buf, "{} — {} шт.", g.name, g.stored), {.width = 320});
                if (row.Button("Поставить на корабль", {.width = 180}, port::Fits16(g.type)))
                    c.out.Store(StoreOp_TakeGuns, g.type, 0);
            }
    }
};

}  // namespace

std::unique_ptr<PortTab> StoreTab() {
    return std::make_unique<StoreScreen>();
}
