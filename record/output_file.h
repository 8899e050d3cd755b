// output_file.h - the recorder's files on disk, readable whatever ends the
// process: the break key, SIGTERM or SIGHUP, the run-time error report, a
// full disk.
//
// Nothing is written with the endings let through: the signals that end the
// process are held back for the length of every write, and taken when it is
// complete. A file written at once goes to a new name beside it and is
// renamed into place when whole; a recording that grows (the raw frames,
// the GIF) grows a piece at a time, and a piece that cannot be written whole
// is taken back, so the file holds the pieces before it.
//
// Every call that fails leaves errno set to the reason. This is the POSIX
// side (output_file.cpp); output_file_windows.cpp is Windows' (Win32
// handles, the console's endings held off instead of signals).
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Holds back the signals that end the process while it lives (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF); one that came meanwhile is taken when it
// goes. A SIGPIPE or SIGXFSZ that a failed write raised itself is dropped:
// the failure is reported instead.
class TEndingsHeld {
  public:
    TEndingsHeld();
    ~TEndingsHeld();
    TEndingsHeld(const TEndingsHeld&) = delete;
    TEndingsHeld& operator=(const TEndingsHeld&) = delete;

  private:
#ifdef _WIN32
    int Saved = 0;  // unused: the hold is the host's (hosts/windows/endings.h)
#else
    sigset_t Saved;
#endif
};

// The most bytes WriteWholeFile adds to a path for the new file beside it.
constexpr size_t kBesideNameBytes = 20;

// Writes `size` bytes as the file `path`, whole or not at all: into a new
// file beside it (the same folder), renamed over `path` once complete, with
// the endings held. A path that names something other than a regular file
// (a device, a pipe, a link) is written in place. False on failure, and
// nothing new is left behind.
bool WriteWholeFile(const char* path, const void* data, size_t size);

// Writes all `size` bytes to the open descriptor `fd` at its position (a
// short write goes on, an interrupted one is taken again); false on failure.
bool WriteToDescriptor(int fd, const void* data, size_t size);

// What errno's `error` means, for a message: strerror's text, and on
// Windows a file that another program holds open (a sharing violation) said
// so.
const char* OutputErrorText(int error);

// Reads at most `max` bytes of the regular file `path`, opened without
// waiting (a FIFO or a device never holds the run): null and `got` on
// success, else the reason ("not a regular file", or OutputErrorText's).
const char* ReadRegularFile(const char* path, void* data, size_t max, size_t& got);

// `path` with its links, "." and ".." resolved as far as it exists, the
// rest (a file or folders still to be made) added as given.
std::string ResolvedPath(const char* path);

// A key equal for every path to one file: the existing file's identity (its
// device and inode, or volume and index on Windows), else the resolved
// folder and the name.
std::string FileIdentity(const char* path);

// Makes the folder `path` and any of its parents that are missing (as
// mkdir -p does); true when it is there.
bool MakeFolders(const char* path);

// A recording that grows a piece at a time: each piece is written with the
// endings held, and one that cannot be written whole is taken back.
class TRecordingFile {
  public:
    ~TRecordingFile() { Close(); }
    // Creates `path`, or empties it; false on failure.
    bool Create(const char* path);
    bool IsOpen() const { return Fd >= 0; }
    // A regular file, where pieces can be taken back and bytes replaced; a
    // pipe or a device only ever gets bytes added.
    bool Regular() const { return IsRegular; }
    // Adds a piece. With `overLast`, its first byte takes the place of the
    // file's last one (a GIF's trailer): the rest goes after the old end
    // first, then that byte, so that at every moment the file holds the
    // pieces before it complete. False on failure, with the file as it was
    // before the piece; a regular file that holds no piece yet is removed.
    bool Append(const void* data, size_t size, bool overLast = false);
    // Closes the file; false on failure.
    bool Close();

  private:
    int Fd = -1;
    bool IsRegular = false;
    uint64_t End = 0;  // the bytes of the pieces written
    uint8_t Last = 0;  // the last of them
    std::string Path;  // for the removal of a file without pieces
};
