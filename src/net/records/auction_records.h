#pragma once
// The auction message (opcode 32). Field names are the JSON keys; an absent array is none.
#include <optional>
#include <string>
#include <vector>

struct Lot {
    int id = 0;
    int kind = 0;
    std::string title;
    std::string detail;
    int price = 0;
    int side = 0;  // 1 = an order to buy, else a lot for sale
    std::string seller;
    bool mine = false;
};

struct AuctionCargo {
    int good = 0;
    std::string name;
    int qty = 0;
};

struct AuctionShip {
    int id = 0;
    int cls = 0;
    std::string name;
    std::string detail;
};

struct OrderGood {
    int good = 0;
    std::string name;
    int min = 0;
};

struct OrderGun {
    int cannon = 0;
    std::string name;
    int min = 0;
};

struct OrderShipRow {
    int cls = 0;
    std::string name;
    int min = 0;
};

struct AuctionMsg {
    std::string port;
    int gold = 0;
    int feePercent = 0;
    bool hasStore = false;
    std::optional<std::vector<Lot>> lots;
    std::optional<std::vector<AuctionCargo>> cargo;
    std::optional<std::vector<AuctionShip>> ships;
    std::optional<std::vector<OrderGood>> orderGoods;
    std::optional<std::vector<OrderGun>> orderGuns;
    std::optional<std::vector<OrderShipRow>> orderShips;
};
