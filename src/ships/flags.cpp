// The flag kinds and their texts.
#include "ships/flags.h"

// Indexed by Own, Trade and None, so both lists must keep the order of those constants.
const std::array<std::string, Flags::Kinds> Flags::Names = {"Свой", "Торговый", "Нейтральный"};
const std::array<std::string, Flags::Kinds> Flags::Hints = {
    "кому служите, того и цвета", "купеческий вымпел — патрули не задирают торговцев",
    "ничьи цвета: вас не относят ни к кому"};
