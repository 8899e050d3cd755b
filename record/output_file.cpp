// output_file.cpp - the recorder's writes, held from the endings of the
// process, and taken back when they cannot be completed.
#include "record/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/output_file_parts.h"

namespace {

// The signals whose default, or whose handler on the POSIX host, ends the
// process.
const int kEndings[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGUSR1,
                        SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Drops the SIGPIPE (a pipe without a reader) or SIGXFSZ (past the file
// size limit) that a write failing with `error` raised while the endings
// were held, so that the failure is reported and does not end the process.
void DropOwnSignal(int error) {
    const int own = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
    sigset_t pending;
    if (own && sigpending(&pending) == 0 && sigismember(&pending, own) == 1) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, own);
        const timespec now = {0, 0};
        sigtimedwait(&one, nullptr, &now);
    }
    errno = error;
}

// Writes all `size` bytes at `offset`, or at the file position when it is
// negative; false on failure.
bool WriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n =
            offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            DropOwnSignal(errno);
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace

TEndingsHeld::TEndingsHeld() {
    sigset_t endings;
    sigemptyset(&endings);
    for (int s : kEndings) sigaddset(&endings, s);
    sigprocmask(SIG_BLOCK, &endings, &Saved);
}

TEndingsHeld::~TEndingsHeld() {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &Saved, nullptr);
    errno = error;
}

bool WriteToDescriptor(int fd, const void* data, size_t size) {
    return WriteAll(fd, static_cast<const uint8_t*>(data), size, -1);
}

bool WriteWholeFile(const char* path, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    TEndingsHeld held;
    struct stat st;
    const bool exists = lstat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = WriteAll(fd, bytes, size, -1);
        const int error = errno;
        if (close(fd) != 0 && written) return false;
        errno = error;
        return written;
    }
    // The new file: the path with ".tmp" and the process id, and "-N" if
    // that is taken (at most kBesideNameBytes more).
    std::string beside;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        beside = std::string(path) + ".tmp" + std::to_string(getpid());
        if (n > 0) beside.append(1, '-').append(std::to_string(n));
        fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (exists) fchmod(fd, st.st_mode & 07777);
    const bool written = WriteAll(fd, bytes, size, 0);
    const bool ok = close(fd) == 0 && written && rename(beside.c_str(), path) == 0;
    if (!ok) {
        const int error = errno;
        unlink(beside.c_str());
        errno = error;
    }
    return ok;
}

const char* OutputErrorText(int error) { return std::strerror(error); }

const char* ReadRegularFile(const char* path, void* data, size_t max, size_t& got) {
    // A look before the open too: Node.js's files (the WebAssembly build)
    // wait in the open of a FIFO whatever its flags.
    struct stat st;
    if (stat(path, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const auto failed = [fd](int error) {
        close(fd);
        return std::strerror(error);
    };
    if (fstat(fd, &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return "not a regular file";
    }
    got = 0;
    while (got < max) {
        const ssize_t n = read(fd, static_cast<uint8_t*>(data) + got, max - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return nullptr;
}

std::string ResolvedPath(const char* path) {
    char real[PATH_MAX];
    if (realpath(path, real)) return real;
    std::string whole(path);
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    const size_t slash = whole.rfind('/');
    if (slash == std::string::npos) return ResolvedPath(".") + "/" + whole;
    if (slash == 0) return whole;  // under the root, which is there
    const std::string folder = ResolvedPath(whole.substr(0, slash).c_str());
    return (folder == "/" ? "" : folder) + whole.substr(slash);
}

std::string FileIdentity(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return ResolvedPath(path);
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool MakeFolders(const char* path) {
    const std::string whole(path);
    for (size_t i = 1; i <= whole.size(); ++i) {
        if ((i < whole.size() && whole[i] != '/') || whole[i - 1] == '/') continue;
        if (mkdir(whole.substr(0, i).c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    if (stat(path, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool TRecordingFile::Create(const char* path) {
    Close();
    Fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Fd < 0) return false;
    struct stat st;
    IsRegular = fstat(Fd, &st) == 0 && S_ISREG(st.st_mode);
    End = 0;
    Path = path;
    return true;
}

bool OutputWriteAt(int fd, const uint8_t* data, size_t size, int64_t offset) {
    return WriteAll(fd, data, size, offset);
}

bool OutputCutAt(int fd, uint64_t end) { return ftruncate(fd, static_cast<off_t>(end)) == 0; }

void OutputCloseAndRemove(int fd, const char* path) {
    close(fd);
    unlink(path);
}

bool TRecordingFile::Close() {
    if (Fd < 0) return true;
    const int fd = Fd;
    Fd = -1;
    return close(fd) == 0;
}
