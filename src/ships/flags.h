#pragma once
// Flags: the colours a captain may fly, chosen in the governor's flag locker.
#include <array>
#include <string>

class Flags {
  public:
    static constexpr int Own = 0;    // the colours of the nation served
    static constexpr int Trade = 1;  // the merchant pennant
    static constexpr int None = 2;   // no colours
    static constexpr int Kinds = 3;
    static constexpr int TradeFlag = 7;     // the nation index whose flag is the merchant pennant
    static constexpr int Pirates = 5;       // the pirates' nation index
    static constexpr int PirateRep = -100;  // reputation with every nation after the black flag
    static const std::array<std::string, Kinds> Names;
    static const std::array<std::string, Kinds> Hints;
};
