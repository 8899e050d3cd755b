// wait_retrace_test.cpp - WaitRetrace against a scripted input status
// register: it reads port 0x3DA until the vertical-retrace bit (bit 3) is
// clear, then until it is set, and returns at that read, whatever the other
// bits say. The binary links the graphics library with machine services of
// its own (the emulated VGA's register follows the real clock).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gfx/framebuffer.h"
#include "core/machine/machine.h"

namespace {

// The statuses the reads get, in turn; past their end the bit alternates,
// so that a wait which reads too much still ends (and fails the count).
std::vector<uint8_t> Script;
size_t Reads = 0;
bool OtherPort = false;

}  // namespace

uint8_t PortIn(uint16_t port) {
    OtherPort |= port != kPortInputStatus;
    const size_t k = Reads++;
    return k < Script.size() ? Script[k] : static_cast<uint8_t>(k % 2 ? 0x08 : 0x00);
}
void PortOut(uint16_t, uint8_t) {}
void VideoModeSet(uint8_t) {}
uint8_t* ScreenMemory() {
    static uint8_t screen[kScreenBytes];
    return screen;
}

namespace {

TEST(WaitRetraceTest, ReturnsAtTheStartOfTheNextRetrace) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Statuses;
        size_t Reads;
    };
    const TCase cases[] = {
        {"in the display period", {0x00, 0x00, 0x08}, 3},
        {"at once after the display period", {0x00, 0x08}, 2},
        {"inside a retrace: its end, then the next start", {0x08, 0x08, 0x00, 0x00, 0x08}, 5},
        {"bit 3 alone counts", {0xF7, 0xF7, 0x08}, 3},
        {"bit 3 alone counts, set among others", {0x09, 0x01, 0xFF}, 3},
    };
    for (const TCase& c : cases) {
        Script = c.Statuses;
        Reads = 0;
        OtherPort = false;
        WaitRetrace();
        EXPECT_EQ(Reads, c.Reads) << c.Name;
        EXPECT_FALSE(OtherPort) << c.Name;
    }
}

}  // namespace
