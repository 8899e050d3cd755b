// output_file_windows.cpp - the recorder's writes on Windows (Win32 handles,
// always bytes as they are), held from the endings of the process (the
// console handler's break key and close: hosts/windows/endings.h), and
// taken back when they cannot be completed. A file written whole goes to a
// new name beside it and replaces the old one with MoveFileExW.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "hosts/windows/endings.h"
#include "hosts/windows/files.h"
#include "record/output_file.h"
#include "record/output_file_parts.h"

namespace {

// errno of a failed Win32 call. Another program's open of the file (a
// sharing violation) is EBUSY, which OutputErrorText says as that.
int ErrnoFromWin32(DWORD error) {
    // Codes not listed here fall to EIO, so a failed call leaves errno nonzero whatever the last
    // error was.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return EIO;
    }
}

// Sets errno from the last Win32 error; false.
bool Failed() {
    // The last error belongs to the thread and a later Win32 call may replace it, so this has to
    // run straight after the call that failed.
    errno = ErrnoFromWin32(GetLastError());
    return false;
}

// True when another program has `path` open without sharing it: Windows
// refuses its replacement as "access denied", and an open for deletion
// that shares everything says why.
bool HeldOpenElsewhere(const std::wstring& path) {
    // DELETE is asked for as an access right only; nothing is removed. Since this open shares
    // everything, a sharing violation can only come from the way the other program opened the
    // file.
    const HANDLE h =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Win32 handles carry 32 significant bits, so one survives the trip through int and back by sign
// extension. INVALID_HANDLE_VALUE becomes -1, which TRecordingFile reads as closed.
HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
int FromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

// The UTF-16 name, or false with errno ENOENT.
bool Wide(const char* path, std::wstring& wide) {
    wide = HostWideName(path);
    if (!wide.empty()) return true;
    errno = ENOENT;
    return false;
}

// Writes all `size` bytes at `offset`, or at the file position when it is
// negative; false on failure.
bool WriteAll(HANDLE h, const uint8_t* data, size_t size, int64_t offset) {
    while (size > 0) {
        // WriteFile counts in 32 bits, so a large buffer goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three calls of 1, 1 and 0.5.
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        OVERLAPPED at{};
        if (offset >= 0) {
            // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh
            // 1.
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        }
        DWORD n = 0;
        if (!WriteFile(h, data, piece, &n, offset >= 0 ? &at : nullptr)) return Failed();
        // A write that succeeds with no bytes would repeat this loop for ever, so it is reported
        // as a full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
        if (offset >= 0) offset += n;
    }
    return true;
}

// Cuts the file at `end`.
bool CutAt(HANDLE h, uint64_t end) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(end);
    // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first. Neither call
    // sets errno here, unlike in WriteAll.
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

}  // namespace

TEndingsHeld::TEndingsHeld() { HostHoldEndings(); }

TEndingsHeld::~TEndingsHeld() {
    // This runs after a function such as WriteWholeFile has set errno for its caller, so the
    // release must not change it.
    const int error = errno;
    HostReleaseEndings();
    errno = error;
}

const char* OutputErrorText(int error) {
    // ErrnoFromWin32 gives EBUSY for both sharing and lock violations, and strerror's words for it
    // would not mention another program.
    if (error == EBUSY) return "another program has the file open (a sharing violation)";
    return std::strerror(error);
}

bool WriteToDescriptor(int fd, const void* data, size_t size) {
    // Here `fd` is a C runtime descriptor and has to be translated, while the `fd` of
    // OutputWriteAt is already a handle's value.
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1) {
        errno = EBADF;
        return false;
    }
    return WriteAll(reinterpret_cast<HANDLE>(h), static_cast<const uint8_t*>(data), size, -1);
}

bool WriteWholeFile(const char* path, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Declared before the other locals that need cleaning up, so the hold lasts through the rename
    // or the removal of the new file on every return.
    TEndingsHeld held;
    std::wstring wide;
    if (!Wide(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return false;
    }
    // A device (NUL, CON) is written in place.
    if (exists || wide == L"NUL" || wide == L"CON") {
        // This open finds out what the path is. OPEN_EXISTING leaves the contents alone, and a
        // failure is not reported: the steps below then decide.
        const HANDLE h =
            CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
            const bool written = WriteAll(h, bytes, size, -1);
            const int error = errno;
            CloseHandle(h);
            errno = error;
            return written;
        }
        // A disk file must be closed before the rename: this handle does not share deletion and
        // would itself block the replacement.
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // The new file: the path with ".tmp" and the process id, and "-N" if
    // that is taken (at most kBesideNameBytes more).
    std::wstring beside;
    HANDLE h = INVALID_HANDLE_VALUE;
    // For process 1234 the names tried are ".tmp1234", then ".tmp1234-1" up to ".tmp1234-99". The
    // longest addition is 4 + 10 digits + 3 = 17 characters, within kBesideNameBytes.
    for (int n = 0; h == INVALID_HANDLE_VALUE && n < 100; ++n) {
        beside = wide + L".tmp" + std::to_wstring(GetCurrentProcessId());
        if (n > 0) beside.append(1, L'-').append(std::to_wstring(n));
        // CREATE_NEW refuses a name that exists, so a file left there earlier is not overwritten.
        // Sharing nothing keeps other programs out until the bytes are complete.
        h = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return Failed();
    }
    // Reached with no handle only when all 100 names were taken, so the error is EEXIST.
    if (h == INVALID_HANDLE_VALUE) return Failed();
    const bool written = WriteAll(h, bytes, size, 0);
    int error = errno;
    // The close has to precede the move, as the handle shares nothing. A failed close counts as a
    // failed write, and the old file then stays in place.
    const bool closed = CloseHandle(h) != 0;
    if (written && closed &&
        MoveFileExW(beside.c_str(), wide.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (written) {
        // With the bytes written, the last error is that of the close or the move, whichever
        // failed. A failed write keeps the errno saved above instead.
        Failed();
        error = errno == EACCES && HeldOpenElsewhere(wide) ? EBUSY : errno;
    }
    // errno is set after the removal, so the caller sees why the file failed, not how the cleanup
    // went.
    DeleteFileW(beside.c_str());
    errno = error;
    return false;
}

bool MakeFolders(const char* path) {
    std::wstring whole;
    if (!Wide(path, whole)) return false;
    const auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
    // `i` is the length of a leading part, which is created where it ends before a separator or at
    // the end of the path. For "out//png", 3 makes "out", 4 is skipped because it ends in a
    // separator, and 8 makes the whole.
    for (size_t i = 1; i <= whole.size(); ++i) {
        if ((i < whole.size() && !separator(whole[i])) || separator(whole[i - 1])) continue;
        // A drive ("C:") is there already.
        if (i == 2 && whole[1] == L':') continue;
        if (!CreateDirectoryW(whole.substr(0, i).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return Failed();
    }
    // A plain file of that name also answers "already exists" above, so the end result is checked
    // to be a folder.
    const DWORD attributes = GetFileAttributesW(whole.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

const char* ReadRegularFile(const char* path, void* data, size_t max, size_t& got) {
    std::wstring wide;
    if (!Wide(path, wide)) return OutputErrorText(errno);
    // Sharing writes lets a file be read while another handle is still writing it.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened this way, so its attributes are what tell it from a file that
        // failed to open.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return "not a regular file";
        Failed();
        return OutputErrorText(errno);
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return "not a regular file";
    }
    // Set only once the file is open; earlier failures leave the caller's `got` untouched. A file
    // longer than `max` is no error, so `got == max` does not say whether more follows.
    got = 0;
    while (got < max) {
        const size_t left = max - got;
        DWORD n = 0;
        if (!ReadFile(h, static_cast<uint8_t*>(data) + got,
                      left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &n, nullptr)) {
            // Taken before the close, which could replace the last error.
            Failed();
            CloseHandle(h);
            return OutputErrorText(errno);
        }
        if (n == 0) break;
        got += n;
    }
    CloseHandle(h);
    return nullptr;
}

std::string ResolvedPath(const char* path) {
    std::wstring wide;
    if (!Wide(path, wide)) return path;
    std::wstring full(32768, L'\0');
    // This works on the text of the name, so the file need not exist. On success the count leaves
    // out the terminator; a count as large as the buffer means it did not fit.
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    for (wchar_t& c : full)
        if (c == L'\\') c = L'/';
    // Lower case and forward slashes make "C:\Out\A.gif" and "c:/out/a.GIF" the same string, as
    // FileIdentity needs when it falls back to this.
    CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
    // The first call only measures the UTF-8 length. The size is passed explicitly, so no
    // terminator is counted.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()), &utf8[0], bytes,
                        nullptr, nullptr);
    return utf8;
}

std::string FileIdentity(const char* path) {
    std::wstring wide;
    if (!Wide(path, wide)) return path;
    // Asking for attributes alone avoids sharing conflicts with other opens, and the backup flag
    // is what lets a folder be opened.
    const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ResolvedPath(path);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!known) return ResolvedPath(path);
    // The two index halves form one 64-bit number: high 2 and low 5 give 8589934597. Hard links to
    // one file get the same key.
    return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool TRecordingFile::Create(const char* path) {
    // A recording still open is closed first, so its handle is not lost; if the new file cannot be
    // created, the object stays closed.
    Close();
    std::wstring wide;
    if (!Wide(path, wide)) return false;
    // Others may read the recording as it grows, but not write, rename or delete it.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed();
    Fd = FromHandle(h);
    IsRegular = GetFileType(h) == FILE_TYPE_DISK;
    End = 0;
    Path = path;
    return true;
}

bool OutputWriteAt(int fd, const uint8_t* data, size_t size, int64_t offset) {
    return WriteAll(ToHandle(fd), data, size, offset);
}

bool OutputCutAt(int fd, uint64_t end) { return CutAt(ToHandle(fd), end); }

void OutputCloseAndRemove(int fd, const char* path) {
    // Closed first, because a handle from Create does not share deletion and the removal would
    // fail while it is open.
    CloseHandle(ToHandle(fd));
    const std::wstring wide = HostWideName(path);
    DeleteFileW(wide.c_str());
}

bool TRecordingFile::Close() {
    if (Fd < 0) return true;
    const HANDLE h = ToHandle(Fd);
    // Cleared before the close, so a failed close is not tried again by the destructor on a handle
    // value that may have been reused.
    Fd = -1;
    return CloseHandle(h) != 0 || Failed();
}
