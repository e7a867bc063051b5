// upload_test.cpp - sample data into card memory, 16 bytes at a time.
#include <numeric>

#include "tests/gus/gus_fixture.h"

namespace kvt {
namespace {

struct Upload {
    std::vector<uint16_t> addresses;  // 16-bit address writes
    std::vector<uint8_t> highBytes;   // one per chunk
    std::vector<uint8_t> bytes;       // DRAM data
};

Upload decode(const std::vector<PortAccess>& log) {
    Upload u;
    for (size_t i = 0; i < log.size(); ++i) {
        const PortAccess& a = log[i];
        if (a.port == kBase + 0x104) u.addresses.push_back(a.value);
        if (a.port == kBase + 0x107) u.bytes.push_back(static_cast<uint8_t>(a.value));
        if (a.port == kBase + 0x103 && a.value == 0x44 && i + 1 < log.size())
            u.highBytes.push_back(static_cast<uint8_t>(log[i + 1].value));
    }
    return u;
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return data;
}

TEST_F(GusTest, UploadWritesWholeChunksOnly) {
    struct Case {
        uint32_t length;
        size_t chunks;
    };
    for (Case c : {Case{12592, 787}, Case{12600, 787}, Case{15, 0}, Case{16, 1}}) {
        machine_.clear_log();
        std::vector<uint8_t> data = pattern(c.length);
        gus_upload(card(), data.data(), c.length);
        Upload u = decode(machine_.accesses());
        EXPECT_EQ(u.highBytes.size(), c.chunks) << c.length << " bytes";
        ASSERT_EQ(u.bytes.size(), c.chunks * 16) << c.length << " bytes";
        EXPECT_TRUE(std::equal(u.bytes.begin(), u.bytes.end(), data.begin()));
        std::vector<uint16_t> counting(c.chunks * 16);
        std::iota(counting.begin(), counting.end(), uint16_t{0});
        EXPECT_EQ(u.addresses, counting) << c.length << " bytes";
    }
}

TEST_F(GusTest, UploadChunkSelectsHighAddressOnceThenWritesAddressBeforeEveryByte) {
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    gus_upload(card(), data, sizeof data);
    CardLog log = expect().write8(0x44, 0x00).out(0x103, 0x43);
    std::vector<std::string> expected = log.lines();
    for (int i = 0; i < 16; ++i) {
        char line[2][24];
        std::snprintf(line[0], sizeof line[0], "out16 0x324 0x%04X", i);
        std::snprintf(line[1], sizeof line[1], "out8 0x327 0x%02X", data[i]);
        expected.push_back(line[0]);
        expected.push_back(line[1]);
    }
    EXPECT_EQ(machine_.log(), expected);
}

TEST_F(GusTest, UploadCarriesTheHighAddressPast64KiB) {
    std::vector<uint8_t> data = pattern(0x10000 + 32);
    gus_upload(card(), data.data(), static_cast<uint32_t>(data.size()));
    Upload u = decode(machine_.accesses());
    ASSERT_EQ(u.highBytes.size(), 4098u);
    EXPECT_EQ(u.highBytes[4095], 0x00);
    EXPECT_EQ(u.highBytes[4096], 0x01);
    EXPECT_EQ(u.addresses[0x10000], 0x0000);  // low 16 bits start again
    EXPECT_TRUE(std::equal(u.bytes.begin(), u.bytes.end(), data.begin()));
}

TEST_F(GusTest, UploadHoldsInterruptsOffWithinAChunkOnly) {
    // Every card access of a chunk, its register selects and high address included, is
    // made with interrupts off: a handler that selects another register would misdirect it.
    std::vector<bool> flagAtCardAccess;
    machine_.on_access([&](const PortAccess& a) {
        if (a.port >= kBase + 0x100 && a.port <= kBase + 0x10F)
            flagAtCardAccess.push_back(machine_.interrupts_enabled());
    });
    // Each access takes time, so the BIOS's timer interrupt falls due during the upload; it
    // can be taken only between chunks.
    machine_.set_access_cost(64);
    std::vector<uint8_t> data = pattern(4096);
    gus_upload(card(), data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_EQ(flagAtCardAccess.size(), 256u * 35);
    EXPECT_EQ(std::count(flagAtCardAccess.begin(), flagAtCardAccess.end(), true), 0);
    EXPECT_TRUE(machine_.interrupts_enabled());
    EXPECT_GT(machine_.bios_timer_calls(), 0u);
    EXPECT_EQ(machine_.bios_timer_calls(), machine_.now() / 65536);
}

}  // namespace
}  // namespace kvt
