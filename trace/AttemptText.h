#pragma once
// An attempt as text: the line the monitor shows, the relay prints and a saved trace holds, and
// its bytes in hexadecimal.

#include "trace/TraceAttempt.h"

#include <string>

namespace trace {

// Printable bytes as they are; a byte below 0x20 or above 0x7E, and the backslash, as \xHH.
std::string Escaped(const std::string& bytes);
// "01 24 20 3E ..." for the bytes.
std::string Hex(const std::string& bytes);
// The result code with its message: "0 OK", "3 Stampac se ne javlja - ...", "? nepoznat".
std::string ResultText(const Attempt& attempt);
// The six status bytes in hexadecimal and the names of the bits that are set.
std::string StatusText(const Attempt& attempt);
// What met the attempt beside its reply: NAK, SYN, stray bytes, the port's failure.
std::string NotesText(const Attempt& attempt);
// "hh:mm:ss.mmm" of the attempt's start, local time, given the wall clock's offset to the
// trace's monotonic clock.
std::string TimeText(long long us, long long wallOffsetUs);
// The command's number and name.
std::string CommandText(int command);

// One line with every column, separated by two blanks:
// time, SEQ, command, request data, reply data, status, result, duration, notes.
std::string AttemptLine(const Attempt& attempt, long long wallOffsetUs);
// The bytes of both directions, one line a piece: "+12.345 ms  >  01 24 ..." or "<".
std::string PiecesText(const Attempt& attempt);

} // namespace trace
