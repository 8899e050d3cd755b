// window_systems.cpp - the window systems that are there on a POSIX host:
// X where DISPLAY is set, Wayland where its socket is, and the console's
// own display only from a virtual console (over a remote shell the picture
// must not appear on the machine's monitor).
#include "frontends/window_systems.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True when WAYLAND_DISPLAY names a socket that is there, where the Wayland
// library looks for it: the name itself when absolute, else in
// XDG_RUNTIME_DIR. The library would say on standard error what it misses.
bool WaylandSocketThere() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    char path[sizeof(sockaddr_un::sun_path)];
    int n;
    if (name[0] == '/')
        n = std::snprintf(path, sizeof path, "%s", name);
    else if (folder && folder[0] == '/')
        n = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    else
        return false;
    struct stat st;
    return n > 0 && static_cast<size_t>(n) < sizeof path && stat(path, &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

}  // namespace

int WindowSystemsThere(const char* names[kMaxWindowSystems]) {
    const char* tty = ttyname(0);
    const bool onConsole =
        tty && std::strncmp(tty, "/dev/tty", 8) == 0 && tty[8] >= '0' && tty[8] <= '9';
    int count = 0;
    if (std::getenv("DISPLAY")) names[count++] = "x11";
    if (WaylandSocketThere()) names[count++] = "wayland";
    if (onConsole) names[count++] = "kmsdrm";
    return count;
}
