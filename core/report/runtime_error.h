// runtime_error.h - the run-time error report.
//
// RunTimeError(code) ends the run: it writes the report (error number and
// the code addresses of the active calls) to standard output and ends the
// process with the error number as its exit status. FormatRunTimeReport
// builds the report's text and is what the tests look at.
#pragma once

#include <cstdint>

// Error numbers of the report.
constexpr uint16_t kErrorBreak = 0;  // Ctrl-Break
constexpr uint16_t kErrorFileNotFound = 2;
constexpr uint16_t kErrorPathNotFound = 3;
constexpr uint16_t kErrorTooManyFiles = 4;
constexpr uint16_t kErrorAccessDenied = 5;
constexpr uint16_t kErrorMalformedNumber = 106;     // malformed number or end of file
constexpr uint16_t kErrorDiskWriteProtected = 150;  // operating-system error 19
constexpr uint16_t kErrorDriveNotReady = 152;       // operating-system error 21
constexpr uint16_t kErrorDivisionByZero = 200;
constexpr uint16_t kErrorIndexRange = 201;  // a model index outside 0..269
constexpr uint16_t kErrorOverflow = 205;
constexpr uint16_t kErrorInvalidOperation = 216;  // also a processor fault

// Most code addresses a report carries: the fault site and 257 chain lines.
constexpr int kMaxReportAddresses = 258;
// Chain lines ("  0x...") on a character device, and otherwise.
constexpr int kChainLinesDevice = 9;
constexpr int kChainLinesFile = 257;
// Room for the longest report.
constexpr int kMaxReportBytes = 40 + kChainLinesFile * 14 + 2;

// Writes the report into `out` (without a terminating zero) and returns its
// length. addresses[0] is where the failure was detected, addresses[1..]
// the return addresses of the enclosing calls, innermost first.
int FormatRunTimeReport(char* out, uint16_t code, const uint32_t* addresses, int count,
                        bool toDevice);

// Ends the run with the report for `code`, the code address being the place
// this was called from. Does not return.
[[noreturn]] void RunTimeError(uint16_t code);

// The same with the code addresses given (a fault or the break key caught by
// the host). Does not return.
[[noreturn]] void RunTimeErrorAt(uint16_t code, const uint32_t* addresses, int count);

// Maps an operating-system error of a file operation to its error number.
uint16_t FileErrorNumber(uint16_t osError);
