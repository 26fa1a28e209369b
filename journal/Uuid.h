#pragma once

#include <string>
#include <string_view>

// The ids a row of the record carries wherever it travels: 36 characters, lowercase,
// 8-4-4-4-12 hexadecimal digits.

// A random (version 4) UUID from the kernel's random source; empty only when the kernel gives
// no random bytes at all.
std::string NewUuid();
// A UUID made from a row's own values (version 8, of their SHA-256): a row written before rows
// had ids gets the same one in every copy of its file, wherever it is given.
std::string DerivedUuid(std::string_view values);
// Whether text is a UUID as these make it.
bool IsUuid(std::string_view text);
