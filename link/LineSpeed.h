#pragma once

// Line rates without a termios constant (14400, 56000, 128000, 256000 bit/s), through the Linux
// interface for arbitrary rates. Kept apart from the rest of the port: its kernel header cannot
// share a file with <termios.h>.

// Sets both directions of the open terminal fd to baud bit/s; false with errno set when the
// driver refuses.
bool SetArbitraryLineSpeed(int fd, int baud);

// The output rate the driver holds for fd, in bit/s; -1 with errno set when it cannot be read.
int CurrentLineSpeed(int fd);
