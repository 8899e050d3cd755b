// files.cpp - DOS-style file services and standard output over POSIX calls
// (on a POSIX host and in WebAssembly): the standard files made sure of at
// start-up, the model file opened read-only, host errors as DOS error
// numbers.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/machine/machine.h"
#include "core/report/runtime_error.h"
#include "pc/frontend.h"

#include "hosts/host.h"

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

namespace {

// The DOS error number of a failed file operation's errno. The model's
// name has no folder in it, so a missing file is always "file not found".
uint16_t DosErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kErrorPathNotFound;
        case EMFILE:
        case ENFILE: return kErrorTooManyFiles;
        case EACCES:
        case EPERM:
        case EISDIR: return kErrorAccessDenied;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EROFS: return 19;
        case ENXIO:
        case ENODEV: return 21;
#ifdef ENOMEDIUM
        case ENOMEDIUM: return 21;
#endif
        case EIO: return 30;
        default: return 31;
    }
}

// True for what DOS could not open as a file or a device: a folder, a
// FIFO, a socket, a block device.
bool NotAFile(mode_t mode) { return !S_ISREG(mode) && !S_ISCHR(mode); }

}  // namespace

void HostFindModel() {}

void HostOpenStandardFiles() {
    // Handles 0, 1 and 2 are always open, as on DOS: a closed one would be
    // the next file opened, and the report would be written into it.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    // What is there is looked at before it is opened (opening a FIFO waits
    // for a writer, a socket cannot be opened), and again once it is open,
    // without waiting: O_NONBLOCK. A terminal named as the file never
    // becomes the controlling one.
    struct stat st;
    if (stat(name, &st) == 0 && NotAFile(st.st_mode)) return kErrorAccessDenied;
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return DosErrorFromErrno(errno);
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return DosErrorFromErrno(error);
    }
    if (NotAFile(st.st_mode)) {
        close(fd);
        return kErrorAccessDenied;  // a folder, a FIFO, a socket or a block device
    }
    // A file or a character device is read as DOS reads it: each read
    // waits for what it gives.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        close(fd);
        return DosErrorFromErrno(error);
    }
    handle = fd;
    return 0;
}

uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got) {
    for (;;) {
        const ssize_t n = read(handle, buffer, count);
        if (n >= 0) {
            got = static_cast<uint32_t>(n);
            return 0;
        }
        if (errno != EINTR) return DosErrorFromErrno(errno);
    }
}

uint16_t FileClose(TFileHandle handle) { return close(handle) == 0 ? 0 : DosErrorFromErrno(errno); }

void WriteStdout(const char* bytes, uint32_t count) {
    RestoreFrontEnd();  // a terminal front end gives the terminal back first
    while (count > 0) {
        const ssize_t n = write(1, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
}
