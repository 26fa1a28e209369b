#pragma once

#include <string>
#include <string_view>
#include <vector>

// A part of a file name that comes from the printer (the fiscal-memory digits, the tax number),
// made harmless: path separators, control bytes, a leading dot and every ".." become "_", so the
// file stays in the directory it is meant for and has no surprising name.
std::string SafeFileNamePart(std::string_view part);

// Writes the lines, each ended by CR LF, with their bytes unchanged. The text goes to a new file
// in the same directory first and then replaces the old one in one step, so a failed write
// leaves the earlier file whole. Raises Exception with the reason when the file cannot be written.
void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines);
