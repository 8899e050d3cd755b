// files_posix.cpp - DOS-style file services and standard output over POSIX
// calls: the model file opened read-only, host errors as DOS error numbers.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/frontend.h"
#include "platform/host.h"
#include "platform/platform.h"

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

uint16_t DosErrorFromErrno(int error, const char* name) {
    switch (error) {
        case ENOENT: {
            // A missing directory on the way is "path not found".
            const char* slash = name ? std::strrchr(name, '/') : nullptr;
            if (slash && slash != name) {
                char dir[4096];
                size_t len = static_cast<size_t>(slash - name);
                if (len < sizeof dir) {
                    std::memcpy(dir, name, len);
                    dir[len] = 0;
                    struct stat st;
                    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
                }
            }
            return 2;
        }
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
        case EMFILE: case ENFILE: return 4;
        case EACCES: case EPERM: case EISDIR: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EROFS: return 19;
        case ENXIO: case ENODEV: return 21;
#ifdef ENOMEDIUM
        case ENOMEDIUM: return 21;
#endif
        case EIO: return 30;
        default: return 31;
    }
}

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno, name);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return 5;  // a directory in place of the file: access denied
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
        if (errno != EINTR) return DosErrorFromErrno(errno, nullptr);
    }
}

uint16_t FileClose(TFileHandle handle) {
    return close(handle) == 0 ? 0 : DosErrorFromErrno(errno, nullptr);
}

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

