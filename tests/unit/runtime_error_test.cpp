// The run-time error report: its lines, and the limits of the chain.
#include <gtest/gtest.h>

#include <string>

#include "core/report/runtime_error.h"

namespace {

// The text is gathered in a static buffer that the next call overwrites, so the result is a copy.
// Its length is the count FormatRunTimeReport returns, so a wrong count shows up as a differing
// string.
std::string Report(uint16_t code, const uint32_t* addresses, int count, bool device) {
    static char out[kMaxReportBytes];
    const int n = FormatRunTimeReport(out, code, addresses, count, device);
    return std::string(out, static_cast<size_t>(n));
}

TEST(RunTimeReport, LinesAreCrLfWithTheSiteTwiceThenTheChain) {
    const uint32_t a[] = {0x1A2B, 0xDEADBEEF, 0x10};
    EXPECT_EQ(Report(106, a, 3, false),
              "Runtime error 106 at 0x00001A2B\r\n"
              "  0x00001A2B\r\n"
              "  0xDEADBEEF\r\n"
              "  0x00000010\r\n"
              "\r\n");
    EXPECT_EQ(Report(0, a, 1, true), "Runtime error 0 at 0x00001A2B\r\n  0x00001A2B\r\n\r\n");
}

TEST(RunTimeReport, ChainHasAtMost9LinesOnADeviceAnd257Otherwise) {
    uint32_t a[400];
    for (int i = 0; i < 400; ++i) a[i] = static_cast<uint32_t>(i);
    auto chainLines = [](const std::string& r) {
        int n = 0;
        // The pattern starts at the line break before a chain line, so the heading's own address
        // is not counted. A match ends inside its line, and p + 1 then finds the break before the
        // next one.
        for (size_t p = r.find("\r\n  0x"); p != std::string::npos; p = r.find("\r\n  0x", p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(chainLines(Report(2, a, 400, true)), 9);
    EXPECT_EQ(chainLines(Report(2, a, 400, false)), 257);
    EXPECT_EQ(chainLines(Report(2, a, 5, true)), 5);
    // 65535 is the largest uint16_t and so the longest code; with the 257-line chain it makes the
    // size bound tight.
    EXPECT_LE(Report(65535, a, 400, false).size(), static_cast<size_t>(kMaxReportBytes));
}

TEST(RunTimeReport, OperatingSystemErrorsMapAsTheTableSays) {
    EXPECT_EQ(FileErrorNumber(2), 2);
    EXPECT_EQ(FileErrorNumber(5), 5);
    EXPECT_EQ(FileErrorNumber(19), 150);
    EXPECT_EQ(FileErrorNumber(21), 152);
    EXPECT_EQ(FileErrorNumber(30), 30);
}

}  // namespace
