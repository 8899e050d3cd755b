// files.cpp - DOS-style file services and standard output over Win32
// handles: the standard handles made sure of at start-up, the model file
// opened read-only (always as bytes: no text mode turns its line ends or
// stops at byte 0x1A), Win32 errors as DOS error numbers.
#include "hosts/windows/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "core/demo/model.h"
#include "core/machine/machine.h"
#include "core/report/runtime_error.h"
#include "hosts/host.h"
#include "pc/frontend.h"

std::wstring HostWideName(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

uint16_t DosErrorFromWin32(uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return kErrorFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_CANT_RESOLVE_FILENAME: return kErrorPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES: return kErrorTooManyFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return kErrorAccessDenied;
        case ERROR_INVALID_HANDLE: return 6;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return 8;
        case ERROR_INVALID_DRIVE: return 15;
        case ERROR_WRITE_PROTECT: return 19;
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE: return 21;
        case ERROR_CRC: return 23;
        case ERROR_SECTOR_NOT_FOUND: return 27;
        case ERROR_READ_FAULT: return 30;
        default: return 31;  // general failure
    }
}

void HostOpenStandardFiles() {
    // Handles 0, 1 and 2 are always there, as on DOS, and write bytes as
    // they are: a missing one is the null device, and the C runtime's
    // descriptors are binary.
    const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        const HANDLE h = GetStdHandle(ids[fd]);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) {
            const HANDLE null =
                CreateFileW(L"NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (null != INVALID_HANDLE_VALUE) SetStdHandle(ids[fd], null);
        }
        _setmode(fd, _O_BINARY);
    }
}

void HostFindModel() {
    const std::wstring model = HostWideName(kModelFileName);
    if (GetFileAttributesW(model.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    std::wstring folder(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size()));
    if (n == 0 || n >= folder.size()) return;
    folder.resize(n);
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return;
    folder.resize(slash + 1);
    if (GetFileAttributesW((folder + model).c_str()) != INVALID_FILE_ATTRIBUTES)
        SetCurrentDirectoryW(folder.c_str());
}

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    const std::wstring wide = HostWideName(name);
    if (wide.empty()) return kErrorFileNotFound;
    // Shared with every other opener, as DOS's compatibility mode; a folder
    // cannot be opened this way (access denied), nor does a pipe's open
    // wait for a writer.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError());
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
        CloseHandle(h);
        return kErrorAccessDenied;  // a pipe: not a file DOS could open
    }
    // Handles fit in 32 bits, even in a 64-bit process.
    handle = static_cast<TFileHandle>(reinterpret_cast<intptr_t>(h));
    return 0;
}

uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got) {
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)), buffer, count, &n,
                  nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE)
            return DosErrorFromWin32(error);
        n = 0;
    }
    got = n;
    return 0;
}

uint16_t FileClose(TFileHandle handle) {
    return CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)))
               ? 0
               : DosErrorFromWin32(GetLastError());
}

void WriteStdout(const char* bytes, uint32_t count) {
    RestoreFrontEnd();  // a front end gives the console back first
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(out, bytes, count, &n, nullptr) || n == 0) return;
        bytes += n;
        count -= n;
    }
}
