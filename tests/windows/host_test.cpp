// host_test.cpp - the Windows host's own behaviour: the floating-point
// state that the start-up leaves, files read and written as bytes, and
// Win32 errors as DOS error numbers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/machine/machine.h"
#include "hosts/windows/files.h"
#include "record/output_file.h"

namespace {

// Exercises the Windows host through its real system: the x87 control word after RuntimeSetUp,
// files written and read back, and failures seen as DOS numbers or errno. The file tests each
// build a TScratch, whose folder lives until the test's scope ends. ControlWord stores the current
// x87 control word to memory and changes nothing.
uint16_t ControlWord() {
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// A folder of the test's own under the temporary folder, removed with its
// files.
struct TScratch {
    std::string Dir;
    TScratch() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // GetTempPathA's result ends in a backslash, so none is added; the process ID keeps
        // simultaneous runs apart.
        Dir = std::string(base) + "vexa-host-test-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(Dir.c_str(), nullptr);
    }
    ~TScratch() {
        // RemoveDirectoryA removes only an empty folder, so a file name new to these tests must
        // join this list. Deleting a name that was not created fails harmlessly.
        for (const char* name : {"bytes", "held"}) DeleteFileA(Path(name).c_str());
        RemoveDirectoryA(Dir.c_str());
    }
    std::string Path(const char* name) const { return Dir + "\\" + name; }
};

TEST(WindowsHost, StartUpSetsTheX87ToExtendedPrecisionAndRoundToNearest) {
    // What CRT_fp8.o would leave: 53-bit precision, and round down.
    const uint16_t doublePrecisionDown = 0x067F;
    asm volatile("fldcw %0" : : "m"(doublePrecisionDown));
    RuntimeSetUp();
    EXPECT_EQ(ControlWord(), 0x037F);
    // 1/3 to the extended type's 64 bits, rounded to nearest.
    volatile long double one = 1, three = 3;
    // The volatile operands force the division to happen at run time, under the control word just
    // set.
    const long double third = one / three;
    uint64_t mantissa;
    uint16_t exponent;
    std::memcpy(&mantissa, &third, 8);
    std::memcpy(&exponent, reinterpret_cast<const char*>(&third) + 8, 2);
    // The bits of 1/3 repeat 1010, and the part cut off exceeds half a unit, so the last digit
    // rounds up from A to B. Rounding down would leave A.
    EXPECT_EQ(mantissa, 0xAAAAAAAAAAAAAAABull);
    // 1/3 is 1.33... times 2 to the -2, and the bias is 0x3FFF, giving 0x3FFD.
    EXPECT_EQ(exponent, 0x3FFD);
}

TEST(WindowsHost, FilesKeepEveryByteAsItIs) {
    TScratch scratch;
    const std::string path = scratch.Path("bytes");
    // Line ends, a lone CR, and DOS's end-of-file mark, then 1,024 bytes in all.
    std::string bytes = "\n\r\n\x1A\r";
    while (bytes.size() < 1024) bytes += static_cast<char>(bytes.size() & 0xFF);
    ASSERT_TRUE(WriteWholeFile(path.c_str(), bytes.data(), bytes.size()));
    TFileHandle handle;
    ASSERT_EQ(FileOpenRead(path.c_str(), handle), 0);
    std::string back(2048, '\0');
    uint32_t got = 0, total = 0;
    // The 1,024 bytes arrive in pieces of at most 100, and a read of 0 bytes with no error marks
    // the end.
    do {
        ASSERT_EQ(FileRead(handle, reinterpret_cast<uint8_t*>(back.data()) + total, 100, got), 0);
        total += got;
    } while (got > 0);
    EXPECT_EQ(FileClose(handle), 0);
    back.resize(total);
    EXPECT_EQ(back, bytes);
    char read[1025];
    size_t n = 0;
    EXPECT_EQ(ReadRegularFile(path.c_str(), read, sizeof read, n), nullptr);
    EXPECT_EQ(std::string(read, n), bytes);
}

TEST(WindowsHost, OpensOfWhatIsNoFileGiveDosErrors) {
    TScratch scratch;
    TFileHandle handle;
    EXPECT_EQ(FileOpenRead(scratch.Path("missing").c_str(), handle), 2);
    EXPECT_EQ(FileOpenRead(scratch.Dir.c_str(), handle), 5);
}

TEST(WindowsHost, Win32ErrorsAreDosErrorNumbers) {
    const struct {
        uint32_t Win32;
        uint16_t Dos;
    } kCases[] = {{2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},    {8, 8},  {14, 8},
                  {15, 15}, {19, 19}, {21, 21}, {30, 30}, {32, 5},   {33, 5}, {123, 3},
                  {161, 3}, {206, 3}, {267, 3}, {87, 31}, {1117, 31}};
    for (const auto& c : kCases)
        EXPECT_EQ(DosErrorFromWin32(c.Win32), c.Dos) << "Win32 error " << c.Win32;
}

TEST(WindowsHost, AFileHeldOpenByAnotherProgramIsSaidSo) {
    TScratch scratch;
    const std::string path = scratch.Path("held");
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "old", 3));
    const HANDLE held =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Cleared first so that EBUSY can only come from the write below.
    errno = 0;
    EXPECT_FALSE(WriteWholeFile(path.c_str(), "new", 3));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_STREQ(OutputErrorText(errno), "another program has the file open (a sharing violation)");
    // Must precede the scratch folder's removal, since the file cannot be deleted while this
    // unshared handle is open.
    CloseHandle(held);
}

}  // namespace
