// terminal_query.cpp - the start-up query of the terminal and the
// parsing of its answers.
#include "frontends/terminal_query.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "frontends/terminal_tty.h"
#include "hosts/host.h"

namespace {

// Chooses the terminal encoding at start-up: a first guess from the environment, refined by one
// combined query whose answers arrive on descriptor 0 mixed with keystrokes. AskTerminal gathers
// the bytes in one buffer and ReadTerminalReplies separates answers from keys. The keys stay in
// QueryKeys until GiveBackQueryKeys pushes them back, so AskTerminal has to run first. The
// attributes request stands last in the query, so that its answer can end the wait.
const char kQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
constexpr int64_t kQueryWaitNs = 200000000;
// A parameter grows only while below this, so it ends at 99999 * 10 + 9 = 999999 at most and
// cannot overflow an int.
constexpr int kBeyond = 100000;  // a number beyond every bound of a real terminal
char QueryKeys[64];
size_t QueryKeyCount = 0;
std::atomic<bool> KeysGivenBack{false};

}  // namespace

TTerminalEncoding AskTerminal(bool& keysRead) {
    keysRead = false;
    TTerminalEncoding e = {
        TerminalHasChafa() ? TTerminalPicture::Symbols : TTerminalPicture::HalfBlocks,
        TerminalColoursFor(std::getenv("COLORTERM"), std::getenv("TERM")), 0, 0};
    // Without raw input the answers would be echoed and wait for Enter.
    if (!TerminalHasChafa() || !InputIsRaw()) return e;
    // One deadline covers both sending the query and reading the answers.
    const int64_t deadline = MonotonicNs() + kQueryWaitNs;
    if (!WriteTerminalUntil(kQuery, sizeof kQuery - 1, deadline)) return e;
    char got[512];
    size_t n = 0;
    while (n < sizeof got) {
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) break;
        pollfd p = {0, POLLIN, 0};
        // Rounded up: with 0.3 ms left the division gives 0, and a poll of 0 ms would end the wait
        // early.
        const int ready = poll(&p, 1, static_cast<int>(left / 1000000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t count = read(0, got + n, sizeof got - n);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        n += static_cast<size_t>(count);
        // Parsed again from the start after each read, since an answer may be split between two
        // reads; capacity 0 stores no keys yet.
        if (ReadTerminalReplies(got, n, QueryKeys, 0).Answered) break;
    }
    const TTerminalReplies replies = ReadTerminalReplies(got, n, QueryKeys, sizeof QueryKeys);
    QueryKeyCount = replies.Keys;
    keysRead = QueryKeyCount > 0;
    TerminalCellPixels(e.CellWidth, e.CellHeight);
    // The system's own cell size wins; the terminal's answer only fills in when that is unknown.
    if (e.CellWidth == 0) {
        e.CellWidth = replies.CellWidth;
        e.CellHeight = replies.CellHeight;
    }
    if (replies.Kitty)
        e.Picture = TTerminalPicture::Kitty;
    else if (replies.Sixel)
        e.Picture = TTerminalPicture::Sixel;
    return e;
}

void GiveBackQueryKeys() {
    // The exchange lets one caller through, so the keys cannot be pushed back twice.
    if (KeysGivenBack.exchange(true)) return;
    for (size_t i = 0; i < QueryKeyCount; ++i) ioctl(0, TIOCSTI, &QueryKeys[i]);
}

TTerminalReplies ReadTerminalReplies(const char* bytes, size_t count, char* keys, size_t capacity) {
    TTerminalReplies replies{};
    // Once `keys` is full further bytes are dropped, and Keys never exceeds `capacity`.
    auto key = [&](char c) {
        if (replies.Keys < capacity) keys[replies.Keys++] = c;
    };
    size_t i = 0;
    while (i < count) {
        if (bytes[i] != '\x1b' || i + 1 >= count) {
            key(bytes[i++]);
            continue;
        }
        if (bytes[i + 1] == '[') {
            // A CSI sequence: parameters, then a final byte.
            size_t j = i + 2;
            while (j < count && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
            if (j >= count) {
                // Only the ESC is taken here; the bytes after it are scanned again and become keys
                // in turn.
                key(bytes[i++]);  // cut short: not a reply
                continue;
            }
            int params[16] = {}, n = 0;
            bool number = false;
            for (size_t k = i + 2; k < j; ++k) {
                if (bytes[k] >= '0' && bytes[k] <= '9') {
                    // Held at kBeyond: any longer number is beyond every bound.
                    if (n < 16 && params[n] < kBeyond)
                        params[n] = params[n] * 10 + (bytes[k] - '0');
                    number = true;
                } else if (bytes[k] == ';') {
                    if (n < 16) ++n;
                }
            }
            // Until here n is the index of the current parameter, now it is their count: "6;16;8"
            // leaves 2, then 3. It can reach 17, hence the separate bound of 16 below.
            if (number || n > 0) ++n;
            const bool question = j > i + 2 && bytes[i + 2] == '?';
            if (question && bytes[j] == 'c') {  // DA1: the terminal's attributes
                replies.Answered = true;
                // Starts at 1 because the first parameter is the terminal's class: "?62;4c" sets
                // Sixel through params[1].
                for (int k = 1; k < n && k < 16; ++k) replies.Sixel |= params[k] == 4;
            } else if (!question && bytes[j] == 't' && n == 3 && params[0] == 6) {
                // CSI 6 ; height ; width t, taken only when a real cell
                if (IsRealCell(params[2], params[1])) {
                    replies.CellHeight = params[1];
                    replies.CellWidth = params[2];
                }
            } else {
                for (size_t k = i; k <= j; ++k) key(bytes[k]);  // a key's sequence
            }
            i = j + 1;
        } else if (bytes[i + 1] == '_') {
            // An APC string to ST: kitty's answer to the graphics query.
            size_t j = i + 2;
            while (j + 1 < count && !(bytes[j] == '\x1b' && bytes[j + 1] == '\\')) ++j;
            if (j + 1 >= count) {
                key(bytes[i++]);
                continue;
            }
            const std::string_view text(bytes + i + 2, j - i - 2);
            // An answer without OK is still consumed, so it never ends up among the keys.
            if (text.starts_with("Gi=31;OK") ||
                (text.starts_with("G") && text.find("i=31") != std::string_view::npos &&
                 text.find(";OK") != std::string_view::npos))
                replies.Kitty = true;
            i = j + 2;
        } else {
            // ESC before any other byte, as Alt with a letter sends it: the ESC is a key, and the
            // next byte is examined afresh.
            key(bytes[i++]);
        }
    }
    return replies;
}
