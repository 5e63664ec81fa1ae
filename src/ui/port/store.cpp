// The warehouse tab of the port window (tab 4), from the warehouse's own message: building one,
// expanding it, goods moved between hold and warehouse, and guns taken off the ship and put back.
// Its request goes out whenever the tab opens; until the answer comes it says it is waiting.
#include <memory>

#include "game/own_state.h"
#include "net/commands.h"
#include "net/records/ship_records.h"
#include "ui/port/port_text.h"
#include "ui/port/port_window.h"

namespace gui = plat::gui;

namespace {

class StoreScreen : public PortTab {
  public:
    void OnOpen(ScreenContext& c) override { c.out.Store(StoreOp_State, 0, 0); }

    void Draw(ScreenContext& c) override {
        if (!c.dock.storeState) {
            gui::Label("Состояние склада ещё не пришло", {.color = ScreenUi::Dim});
            PortRow row(rowW);
            if (row.Button(true, "Спросить", 120)) c.out.Store(StoreOp_State, 0, 0);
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
        gui::Label(PortFormat(buf, "Склада в этом порту нет. Построено {} из {}.", s.built, s.max),
                   {.wrap = true});
        gui::Label(PortFormat(buf, "Постройка — {} золота, вместимость {}.", s.price, s.firstCap),
                   {.wrap = true});
        {
            PortRow row(rowW);
            if (row.Button(s.canBuild && s.gold >= s.price, "Построить склад", 180))
                c.out.Store(StoreOp_Build, 0, 0);
        }
        if (!s.canBuild) gui::Label("    больше складов держать нельзя");
    }

    void DrawStore(ScreenContext& c, const StoreMsg& s) {
        char buf[256];
        if (s.hold)
            gui::Label(PortFormat(buf, "Склад {} уровня: {} из {}      Трюм: {} из {}", s.level, s.used,
                                  s.cap, s.hold->used, s.hold->cap),
                       {.wrap = true});
        else
            gui::Label(PortFormat(buf, "Склад {} уровня: {} из {}", s.level, s.used, s.cap));
        if (s.upgrade) {
            {
                PortRow row(rowW);
                if (row.Button(
                        s.gold >= s.upgrade->price,
                        PortFormat(buf, "Расширить до {} — {} золота", s.upgrade->cap, s.upgrade->price),
                        300))
                    c.out.Store(StoreOp_Build, 0, 0);
            }
            gui::Space(6);
        }
        if (!s.goods || s.goods->empty()) {
            gui::Label("Пусто и в трюме, и на складе");
        } else {
            for (const StoreGood& g : *s.goods) {
                // The packet carries the good in 16 bits: another id cut to them would move another good.
                const bool sendable = Fits16(g.id);
                PortRow row(rowW);
                row.Label(g.name, 150);
                row.Label(PortFormat(buf, "на складе {}", g.stored), 110);
                row.Label(PortFormat(buf, "в трюме {}", g.held), 100);
                const bool held = sendable && g.held > 0, stored = sendable && g.stored > 0;
                if (row.Button(held, "положить всё", 110)) c.out.Store(StoreOp_Put, g.id, Count16(g.held));
                if (row.Button(held, "+10", 44)) c.out.Store(StoreOp_Put, g.id, 10);
                if (row.Button(stored, "−10", 44)) c.out.Store(StoreOp_Take, g.id, 10);
                if (row.Button(stored, "забрать всё", 110))
                    c.out.Store(StoreOp_Take, g.id, Count16(g.stored));
            }
        }
        gui::Space(8);
        if (s.onShip) {
            const StoreOnShip& on = *s.onShip;
            PortRow row(rowW);
            row.Label(PortFormat(buf, "На корабле: {} — {} из {}", on.name, on.guns, on.slots), 320);
            if (row.Button(Fits16(on.type) && on.guns > 0, "Снять орудия", 140))
                c.out.Store(StoreOp_PutGuns, on.type, 0);
        }
        if (s.guns)
            for (const StoreGun& g : *s.guns) {
                PortRow row(rowW);
                row.Label(PortFormat(buf, "{} — {} шт.", g.name, g.stored), 320);
                if (row.Button(Fits16(g.type), "Поставить на корабль", 180))
                    c.out.Store(StoreOp_TakeGuns, g.type, 0);
            }
    }
};

}  // namespace

std::unique_ptr<PortTab> StoreTab() {
    return std::make_unique<StoreScreen>();
}
