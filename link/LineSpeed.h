#pragma once

// Line rates without a termios constant (14400, 56000, 128000, 256000 bit/s), through the Linux
// interface for arbitrary rates. Kept apart from the rest of the port: its kernel header cannot
// share a file with <termios.h>.

// Sets both directions of the open terminal fd to baud bit/s; false with errno set when the
// driver refuses.
bool SetArbitraryLineSpeed(int fd, int baud);

// The output rate the driver holds for fd, in bit/s; -1 with errno set when it cannot be read.
int CurrentLineSpeed(int fd);

// The whole of a line's settings as the driver holds them (the kernel's termios2): the flags, the
// control characters and both rates in bit/s, a rate without a termios constant (14400, 250000)
// included, which the classic termios cannot carry back.
struct KernelLineSettings {
    alignas(8) unsigned char Bytes[64];
};
// Reads them from the open terminal fd; false with errno set when the driver refuses.
bool ReadLineSettings(int fd, KernelLineSettings& settings);
// Puts them back at once; false with errno set when the driver refuses.
bool WriteLineSettings(int fd, const KernelLineSettings& settings);
