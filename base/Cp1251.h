#pragma once

#include <string>
#include <string_view>

// Windows-1251, the code page of every text the printer sends or prints.
//
// Each of the 256 bytes has exactly one character: the one byte the code page leaves unassigned, 0x98,
// stands for U+0098. So any printer bytes survive a trip through a widget and back unchanged.

// The character of one byte.
char32_t Cp1251CodePoint(unsigned char byte);

// The byte of one character; false when the code page has none (byte is then left alone).
bool Cp1251Byte(char32_t codePoint, char& byte);

std::string Cp1251ToUtf8(std::string_view bytes);

// False when utf8 is not well-formed UTF-8 or holds a character without a byte; out is then left
// unchanged. A character that cannot be held never turns into some other byte such as '?'.
bool Utf8ToCp1251(std::string_view utf8, std::string& out);
