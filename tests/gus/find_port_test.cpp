// find_port_test.cpp - the card's port from the ULTRASND environment variable.
#include "tests/gus/gus_fixture.h"

namespace kvt {
namespace {

TEST_F(GusTest, FindPortReadsThePortFieldOfTheFirstAcceptedString) {
    struct Case {
        std::initializer_list<std::string> environment;
        uint32_t port;
    };
    const Case cases[] = {
        {{"PATH=C:\\DOS", "BLASTER=A220", "ULTRASND=220,1,1,5,5"}, 0x220},
        {{"ULTRASND=260,1,1,11,11"}, 0x260},
        {{"ULTRASND=240,3,3,5,5", "ULTRASND=220,1,1,5,5"}, 0x240},  // the first one wins
        {{"ULTRASND=2X0,", "COMSPEC=C:\\COMMAND.COM"}, 0x280},      // any character is a digit
        {{"ultrasnd=220,1,1,5,5"}, 0},                              // case-sensitive
        {{"ULTRASND=220"}, 0},                                      // no comma after the port
        {{"ULTRASND=2"}, 0},                                        // ends before the digit
        {{"ULTRASND=320,1,1,5,5"}, 0},
        {{"ULTRASND=220 ,1,1,5,5"}, 0},
        {{"XULTRASND=220,1,1,5,5"}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        machine_.set_environment(c.environment);
        std::string shown;
        for (const std::string& s : c.environment) shown += s + ";";
        EXPECT_EQ(gus_find_port(), c.port) << shown;
    }
    EXPECT_TRUE(machine_.accesses().empty());
}

TEST_F(GusTest, FindPortDoesNotReadPastAShortString) {
    // "ULTRASND=2" ends right after the prefix; the next string starts with "0," which must
    // not be taken for its characters 11 and 12.
    machine_.set_environment_block(
        std::string("ULTRASND=2\0"
                    "0,\0\0",
                    15));
    EXPECT_EQ(gus_find_port(), 0u);
}

}  // namespace
}  // namespace kvt
