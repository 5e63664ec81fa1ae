#pragma once
// The outbox: every client-to-server command as one builder that writes its exact bytes and hands
// them to one sink with a label for the logs. Screens send through it and nothing else, so a screen
// test records what a screen sends by giving the outbox a recording sink.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class Outbox {
  public:
    using Packet = std::span<const uint8_t>;
    using Sink = std::function<void(Packet, const std::string&)>;

    Outbox() = default;
    explicit Outbox(Sink sink) : sink_(std::move(sink)) {}
    void SetSink(Sink sink) { sink_ = std::move(sink); }

    // Hands the packet to the sink; without one it is dropped.
    void Send(Packet packet, const std::string& what) const;

    void Request(uint8_t op);  // a one-byte request with its label
    // False, nothing sent, for a quantity of 0 or a good id beyond 16 bits.
    bool Trade(int good, int qty);
    void Repair();
    void CapitalRepair();
    void SpendSkill(int skill);
    void MoveCrew(int fleetId, int count);
    void PortCmd(uint8_t op, int id, const std::string& what);  // switch, order, claim a hull
    void Bank(int amount);
    void Make(uint8_t op, int what, int count, const std::string& label);  // craft, cast guns or ammo
    void BuyAmmo(int type, int count);
    void SetAmmo(int type);
    void BuyCannon(int type, bool rearm);
    void Store(int op, int a, int n);
    void Tavern(int op, int arg);
    void Auction(int op, int a, int n, int price);
    void Governor(int op);
    void GovernorArg(int op, int arg);
    void Production(int op, int arg);
    void Diplomacy(int op, int targetId);
    void Daily(int op);
    void Social(int op, int32_t targetId, const std::string& text);
    void Siege(int sub, const std::string& json);
    void Bh(int sub, const std::string& json);
    // A text command: the trimmed text cut to at most limit bytes at a character boundary.
    void Text(uint8_t op, std::string_view text, size_t limit, const std::string& what);

  private:
    Sink sink_;
};
