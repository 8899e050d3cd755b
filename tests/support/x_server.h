// x_server.h - a virtual X server for the tests that show the demo on a
// display, and screenshots of its whole screen.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>

// The size of the virtual screen.
constexpr int kXScreenWidth = 1280, kXScreenHeight = 1024;

// One pixel of a screenshot, in 8-bit components.
struct TScreenPixel {
    int R, G, B;
    bool operator==(const TScreenPixel&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TScreenPixel& c);

// A virtual X server on a display number it picks itself, ended with the
// test process. It never resets: by default an X server resets when its
// last client leaves, and a client that connects during the reset is
// dropped, so a vexa starting while an xdotool poll ends would find no
// display and take the terminal.
class XServer {
  public:
    // Starts the server and waits until it serves its screen; false when
    // it does not within 30 s.
    bool Start();
    void Stop();
    std::string Display;  // ":N"
    pid_t Pid = -1;

  private:
    // One start of the server: false when it gives no display or serves none.
    bool StartOnce();
};

// Where a window is on the screen: its inside, without the border.
struct TGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
// The geometry of the window with the id `window` on the display in
// $DISPLAY, as xdotool tells it; all 0 when there is no such window.
TGeometry WindowGeometry(const std::string& window);

// The whole screen of the display in $DISPLAY as 8-bit RGB.
class Screenshot {
  public:
    Screenshot();
    bool Valid() const { return Pixels.size() == size_t{kXScreenWidth} * kXScreenHeight * 3; }
    TScreenPixel At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kXScreenWidth + x) * 3;
        return {static_cast<uint8_t>(Pixels[i]), static_cast<uint8_t>(Pixels[i + 1]),
                static_cast<uint8_t>(Pixels[i + 2])};
    }
    std::string Pixels;
};
