// model_load_windows.cpp - the loader's process on Windows: a folder of
// GetTempPathW holding a copy of the model (a symlink needs a privilege),
// and the tool started again (GetModuleFileNameW, CreateProcessW) with the
// argument kLoaderArgument and an inherited file mapping that it shares
// with the tool. The child's exit status is the loader's error number, as
// the host's ExitProcess gives it.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine/machine.h"
#include "hosts/host.h"
#include "hosts/windows/files.h"
#include "tools/model/model_file.h"
#include "tools/model/model_load.h"

namespace {

// The child's first argument; the second is the mapping's handle.
const char kLoaderArgument[] = "--vexa-loader-process";

std::string Utf8Name(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

// Closes a handle at the end of its scope.
struct THandle {
    HANDLE Handle;
    explicit THandle(HANDLE handle) : Handle(handle) {}
    ~THandle() {
        if (Handle && Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Valid() const { return Handle && Handle != INVALID_HANDLE_VALUE; }
};

}  // namespace

TScratchFolder::TScratchFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) return;
    // The process's number and a counter make the name; a name that is
    // taken is tried again with the next.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = std::wstring(base, length) + L"vexa-make-model-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            Path = Utf8Name(name);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

TScratchFolder::~TScratchFolder() {
    if (Path.empty()) return;
    const std::wstring model = HostWideName(ModelPath().c_str());
    if (!DeleteFileW(model.c_str())) RemoveDirectoryW(model.c_str());
    RemoveDirectoryW(HostWideName(Path.c_str()).c_str());
}

// A folder becomes an empty folder of the name, and a file that cannot be
// copied (one that is missing, say) leaves no vexa.dmo: the loader reports
// what it finds, as it does through the symlink of a POSIX host.
bool PlaceModel(const TScratchFolder& folder, const std::string& target) {
    const std::wstring from = HostWideName(target.c_str()),
                       to = HostWideName(folder.ModelPath().c_str());
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        CreateDirectoryW(to.c_str(), nullptr);
    else
        CopyFileW(from.c_str(), to.c_str(), TRUE);
    return true;
}

int LoadIn(const std::string& folder, TMesh& mesh) {
    if (folder.empty()) return -1;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const THandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                             sizeof(TLoaded), nullptr));
    if (!mapping.Valid()) return -1;
    auto* loaded = static_cast<TLoaded*>(
        MapViewOfFile(mapping.Handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TLoaded)));
    if (!loaded) return -1;
    loaded->Stage = TLoaded::kNotStarted;
    // The report goes nowhere; the message is the parent's.
    const THandle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                   nullptr));
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    int status = -1;
    if (null.Valid() && length > 0 && length < 32768) {
        std::wstring command = L"\"" + std::wstring(self, length) + L"\" " +
                               HostWideName(kLoaderArgument) + L" " +
                               std::to_wstring(reinterpret_cast<uintptr_t>(mapping.Handle));
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = null.Handle;
        start.hStdOutput = null.Handle;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION child{};
        if (CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           HostWideName(folder.c_str()).c_str(), &start, &child)) {
            CloseHandle(child.hThread);
            DWORD exitCode = 0;
            // A regular file: the loader always comes to an end.
            const bool exited = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                                GetExitCodeProcess(child.hProcess, &exitCode);
            CloseHandle(child.hProcess);
            // An exit status of the host's ExitProcess is a byte; anything
            // else (an exception's code) is another ending.
            status =
                TakeLoaded(exited && exitCode <= 255, static_cast<int>(exitCode), *loaded, mesh);
        }
    }
    UnmapViewOfFile(loaded);
    return status;
}

void StartModelTool(int argc, char** argv) {
    HostOpenStandardFiles();
    if (argc != 3 || std::strcmp(argv[1], kLoaderArgument) != 0) return;
    const auto handle = reinterpret_cast<HANDLE>(std::strtoull(argv[2], nullptr, 10));
    auto* loaded =
        static_cast<TLoaded*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TLoaded)));
    if (!loaded) std::_Exit(1);
    // The floating-point units, the fault filter and the break key as vexa
    // sets them up before its load.
    RuntimeSetUp();
    LoadShared(*loaded);
    std::_Exit(0);
}
