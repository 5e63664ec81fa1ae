// The protocol's tables: the layout rules at their edges, a few sizes, and the client's dispatcher
// against the server-to-client table.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/sea_client.h"
#include "support/sample_packets.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace protocol;

}  // namespace

TEST(Protocol, LayoutsAcceptExactlyTheirLengths) {
    const struct {
        const char* name;
        Layout layout;
        Bytes payload;
        bool fits;
    } cases[] = {
        {"fixed, exact", Fixed(3), {1, 2, 3}, true},
        {"fixed, short", Fixed(3), {1, 2}, false},
        {"fixed, long", Fixed(3), {1, 2, 3, 4}, false},
        {"fixed empty, empty", Fixed(0), {}, true},
        {"fixed empty, a byte", Fixed(0), {0}, false},
        {"optional, without", Optional(1, 1), {7}, true},
        {"optional, with", Optional(1, 1), {7, 2}, true},
        {"optional, none at all", Optional(1, 1), {}, false},
        {"optional, one too many", Optional(1, 1), {7, 2, 0}, false},
        {"text8, exact", Text8(), {2, 'a', 'b'}, true},
        {"text8, empty text", Text8(), {0}, true},
        {"text8, no length", Text8(), {}, false},
        {"text8, past the end", Text8(), {3, 'a', 'b'}, false},
        {"text8, trailing byte", Text8(), {1, 'a', 'b'}, false},
        {"text8 after a head", Text8(5), {4, 1, 0, 0, 0, 2, 'h', 'i'}, true},
        {"text8 after a head, head short", Text8(5), {4, 1, 0, 0}, false},
        {"text16, exact", Text16(1), {0, 2, 0, '{', '}'}, true},
        {"text16, high byte counts", Text16(), {2, 1, '{', '}'}, false},
        {"text16, half a length", Text16(1), {0, 2}, false},
        {"records8, none", Records8(1, 4), {0}, true},
        {"records8, two", Records8(1, 4), {2, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {"records8, one short", Records8(1, 4), {2, 1, 2, 3, 4, 5, 6, 7}, false},
        {"records8, no count", Records8(1, 4), {}, false},
        {"records16, one", Records16(3, 2), {9, 1, 0, 5, 5}, true},
        {"records16, count's high byte", Records16(3, 2), {9, 1, 1, 5, 5}, false},
        {"at least, more", AtLeast(2), {1, 2, 3}, true},
        {"at least, short", AtLeast(2), {1}, false},
        {"no message", Layout{}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Fits(c.layout, c.payload), c.fits) << c.name;
}

// The sizes of a few messages on the wire, opcode included.
TEST(Protocol, TablesGiveTheWireSizes) {
    const struct {
        const Table& table;
        uint8_t op;
        size_t packet;  // the shortest whole packet
    } cases[] = {
        {C2S, C2S_Input, 16},    {C2S, C2S_SetAmmo, 4},  {C2S, C2S_Auction, 10}, {C2S, C2S_Social, 7},
        {C2S, C2S_Governor, 2},  {S2C, S2C_Welcome, 29}, {S2C, S2C_Volley, 27},  {S2C, S2C_Sink, 15},
        {S2C, S2C_Snapshot, 11}, {S2C, S2C_Docked, 3},   {S2C, S2C_Purse, 7},    {S2C, S2C_Tables, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(1 + Shortest(c.table[c.op].layout), c.packet) << int(c.op);
}

// Every server message of the table has its handler, and the dispatcher has none the table lacks
// (those go to the probe).
TEST(Protocol, TheDispatcherHandlesEveryServerMessageOfTheTable) {
    const SeaClient::HandlerTable& handlers = SeaClient::Handlers();
    for (int op = 0; op < 256; ++op) {
        const bool known = S2C[static_cast<size_t>(op)].layout.shape != Shape::None;
        EXPECT_EQ(handlers[static_cast<size_t>(op)] != nullptr, known) << op;
        EXPECT_EQ(!S2C[static_cast<size_t>(op)].label.empty(), known) << op;
    }
    EXPECT_EQ(std::size(S2CMessages), 37u);
}

// The client's sample of a server message, which its handler takes cleanly, has the table's layout.
TEST(Protocol, TheClientsSampleMessagesHaveTheTablesLayouts) {
    const auto samples = test::SamplePackets();
    ASSERT_GT(samples.size(), 20u);
    for (const auto& [name, bytes] : samples)
        EXPECT_TRUE(FitsPacket(S2C, bytes)) << name << ", " << bytes.size() << " bytes";
}
