// runtime_error.cpp - the run-time error report.
#include "core/report/runtime_error.h"

#include "core/machine/machine.h"

namespace {

// Each Put helper writes at p without a terminating zero and returns the position after its last
// character, so calls chain; the caller provides the room.
char* PutText(char* p, const char* text) {
    while (*text) *p++ = *text++;
    return p;
}

char* PutHex8(char* p, uint32_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kDigits[(v >> shift) & 15];
    return p;
}

// Digits come out lowest first and are copied back in reverse: 205 is gathered as 5, 0, 2. The do
// loop runs once even for 0, which prints "0".
char* PutDecimal(char* p, uint16_t v) {
    char digits[6];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v = static_cast<uint16_t>(v / 10);
    } while (v != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

}  // namespace

int FormatRunTimeReport(char* out, uint16_t code, const uint32_t* addresses, int count,
                        bool toDevice) {
    const uint32_t site = count > 0 ? addresses[0] : 0;
    char* p = PutText(out, "Runtime error ");
    p = PutDecimal(p, code);
    p = PutText(p, " at 0x");
    p = PutHex8(p, site);
    p = PutText(p, "\r\n");
    // The chain: the fault site again, then each enclosing call's return.
    const int limit = toDevice ? kChainLinesDevice : kChainLinesFile;
    // At least one chain line is written, with address 0 when count is 0; 300 addresses give 9
    // lines on a device, 257 otherwise.
    const int lines = count < 1 ? 1 : (count < limit ? count : limit);
    for (int i = 0; i < lines; ++i) {
        p = PutText(p, "  0x");
        p = PutHex8(p, count > 0 ? addresses[i] : 0);
        p = PutText(p, "\r\n");
    }
    p = PutText(p, "\r\n");
    return static_cast<int>(p - out);
}

void RunTimeErrorAt(uint16_t code, const uint32_t* addresses, int count) {
    static char report[kMaxReportBytes];
    const int n = FormatRunTimeReport(report, code, addresses, count, StdoutIsDevice());
    WriteStdout(report, static_cast<uint32_t>(n));
    // The exit status keeps the low byte only: 205 stays 205, 256 would become 0.
    ExitProcess(static_cast<uint8_t>(code & 0xFF));
}

void RunTimeError(uint16_t code) {
    uint32_t addresses[kMaxReportAddresses];
    // Must be called directly from here: the list starts with the return into this function's
    // caller, which becomes the reported site.
    const int count = CodeAddresses(addresses, kMaxReportAddresses);
    RunTimeErrorAt(code, addresses, count);
}

// Codes other than 19 and 21 pass through unchanged, 0 included.
uint16_t FileErrorNumber(uint16_t osError) {
    if (osError == 19) return kErrorDiskWriteProtected;
    if (osError == 21) return kErrorDriveNotReady;
    return osError;
}
