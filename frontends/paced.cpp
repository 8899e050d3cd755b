// paced.cpp - the paced front end: the headless clock and key count, a
// presenting front end's view and key check, and a wait at the key check
// until the next frame's time; or, unpaced, no wait.
#include "frontends/paced.h"

#include <atomic>
#include <ctime>

#include "frontends/headless.h"
#include "hosts/host.h"

namespace {

// The longest sleep of a wait: the presenter's refreshes and key check
// come at least this often.
constexpr int64_t kSliceNs = 1000000;

const TFrontEnd* Headless = nullptr;
const TFrontEnd* Presenter = nullptr;
uint32_t FpsHundredths = 7000;
bool Pacing = true;
TFrontEnd Paced;
bool Started = false;
int64_t StartNs = 0;
TPacedLateness Lateness;
std::atomic<bool> Resumed{false};

// The wall time at which frame `k` is drawn: k / (FpsHundredths / 100) s
// after the start.
// k * 10^11 / FpsHundredths in 64 bits on every processor: the whole
// periods of the rate (k / FpsHundredths of them, 10^11 ns each) and the
// rest, whose product stays below 10^8 * 10^11 < 2^64.
int64_t FrameTimeNs(uint32_t k) {
    constexpr uint64_t kPeriodNs = 100000000000ULL;
    const uint64_t ns =
        k / FpsHundredths * kPeriodNs + k % FpsHundredths * kPeriodNs / FpsHundredths;
    return StartNs + static_cast<int64_t>(ns);
}

void ModeSet(uint8_t mode) {
    // The view first, so that the headless end's work at mode 3 (the
    // recorder's messages) finds the terminal given back.
    if (Presenter->ModeSet) Presenter->ModeSet(mode);
    if (mode == 0x13 && !Started) {
        Started = true;
        StartNs = MonotonicNs();
    }
    if (Headless->ModeSet) Headless->ModeSet(mode);
}

bool PacedKeyWaiting() {
    // The headless key check takes the frame just shown (the recordings)
    // and says whether the run has its frames.
    const bool done = Headless->KeyWaiting();
    if (!Pacing) return Presenter->KeyWaiting() || done;
    const uint32_t next = HeadlessFramesShown();  // the frame drawn next
    Lateness.Frames = next;
    int64_t now = MonotonicNs();
    if (Resumed.exchange(false)) {
        // Back from a stop: the frames go on from here, not all late.
        StartNs += now - FrameTimeNs(next - 1);
    }
    const int64_t due = FrameTimeNs(next);
    if (!done && now > due) {
        ++Lateness.Late;
        if (now - due > Lateness.MostLateNs) Lateness.MostLateNs = now - due;
    }
    for (;;) {
        if (Presenter->KeyWaiting()) return true;
        now = MonotonicNs();
        if (now >= due) return done;
        const int64_t wait = due - now < kSliceNs ? due - now : kSliceNs;
        const timespec t = {0, static_cast<long>(wait)};
        nanosleep(&t, nullptr);
    }
}

void Restore() {
    if (Presenter->Restore) Presenter->Restore();
    if (Headless->Restore) Headless->Restore();
}

void PacedConsoleSetUp() {
    if (Presenter->ConsoleSetUp) Presenter->ConsoleSetUp();
    if (Headless->ConsoleSetUp) Headless->ConsoleSetUp();
}

void Resume() {
    Resumed.store(true);
    if (Presenter->Resume) Presenter->Resume();
}

}  // namespace

const TFrontEnd* PacedFrontEnd(const TFrontEnd* headless, const TFrontEnd* presenter,
                               uint32_t fpsHundredths) {
    Pacing = true;
    Headless = headless;
    Presenter = presenter;
    FpsHundredths = fpsHundredths;
    Started = false;
    Lateness = {};
    Paced = {.ModeSet = ModeSet,
             .KeyWaiting = PacedKeyWaiting,
             .ReadClock = Headless->ReadClock,
             .Poll = Presenter->Poll,
             .Restore = Restore,
             .ConsoleSetUp = PacedConsoleSetUp,
             .Suspend = Presenter->Suspend,
             .Resume = Resume};
    return &Paced;
}

const TFrontEnd* PresentedFrontEnd(const TFrontEnd* headless, const TFrontEnd* presenter) {
    const TFrontEnd* presented = PacedFrontEnd(headless, presenter, 7000);
    Pacing = false;
    return presented;
}

TPacedLateness PacedLateness() { return Lateness; }
