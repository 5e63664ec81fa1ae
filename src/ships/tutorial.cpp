/*
 * Keeps a captain's progress through an ordered list of lessons, each passed by a test on ctx. The
 * caller refreshes ctx and then calls Update, which moves step forward over the tests that hold.
 * Event flags such as firedVolley stay set until Restart, so separate volleys add up.
 */
#include "ships/tutorial.h"

#include <cmath>

// Row order matters: kFindStep = 3 and kSinkStep = 5 in tutorial_view.cpp are indices into this
// table.
const std::array<Tutorial::Step, 9> Tutorial::Steps = {{
    {"Поднимите паруса", "Стрелка вверх. Каждое нажатие — на ступень выше",
     [](const Ctx& c) { return c.sail > Furled; }, "Кнопка ▲ справа внизу. Каждое нажатие — на ступень выше"},
    {"Поверните штурвал", "Удерживайте ◀ или ▶. Помните: без хода парусник не разворачивается",
     [](const Ctx& c) { return std::abs(c.speed) > 12 && c.rudder != 0; }},
    {"Проложите курс к гавани",
     "Откройте карту (K) и нажмите «Идти» напротив порта. Корабль дойдёт сам и остановится",
     [](const Ctx& c) { return c.waypoint; },
     "Откройте «Карта» вверху и нажмите «Идти» напротив порта. Корабль дойдёт сам и остановится"},
    {"Найдите противника и подставьте ему БОРТ",
     "Пушки стоят по бортам. Зелёные секторы вокруг вас — зоны обстрела",
     [](const Ctx& c) { return c.firedVolley; },
     "Зелёные секторы — зоны обстрела. Борт выбирают «Л» и «П» под «ЗАЛП»"},
    {"Разверните корабль и ударьте ВТОРЫМ бортом",
     "Борта заряжаются по отдельности: пока один перезаряжается, разворачивайтесь и бейте другим",
     [](const Ctx& c) { return c.firedPort && c.firedStarboard; }},
    {"Потопите его", "Держитесь бортом к цели и не подставляйте нос — по нему попадают все",
     [](const Ctx& c) { return c.sank; }},
    {"Вернитесь в порт и пришвартуйтесь",
     "Подойдите к гавани и СБРОСЬТЕ ХОД — на полном ходу не пришвартоваться",
     [](const Ctx& c) { return c.dockedAt >= 0; }},
    {"Купите товар, который порт производит",
     "Зелёная подпись «производит» — здесь дёшево. Ищите порт, который его требует",
     [](const Ctx& c) { return c.bought; }},
    {"Продайте груз в другом порту", "Цена зависит от запаса: продадите много — цена просядет",
     [](const Ctx& c) { return c.sold; }},
}};

void Tutorial::Start() {
    if (step < 0) step = 0;
}

void Tutorial::Restart() {
    // Sail, speed, rudder and dockedAt stay, as UpdateTutorial overwrites them before each Update;
    // with sail at 2 the first lesson passes again at once.
    ctx.waypoint = ctx.firedVolley = ctx.firedPort = ctx.firedStarboard = false;
    ctx.sank = ctx.bought = ctx.sold = false;
    step = 0;
}

bool Tutorial::Finish() {
    // Read before step is overwritten; −1 gives false, yet the tutorial still ends, and a later
    // Start leaves it so.
    const bool started = step >= 0;
    step = Total();
    return started;
}

bool Tutorial::Update() {
    // Without this, a finished tutorial would return true on each call and UpdateTutorial would
    // resend its notice.
    if (!Running()) return false;
    while (Running() && Steps[static_cast<size_t>(step)].done(ctx)) ++step;
    return step >= Total();
}

void Tutorial::NoteVolley(int side) {
    ctx.firedVolley = true;
    if (side < 0) ctx.firedPort = true;
    if (side > 0) ctx.firedStarboard = true;
}
