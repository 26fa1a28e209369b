#pragma once

#include "base/Exception.h"

#include <string>
#include <string_view>
#include <vector>

// A part of a file name that comes from the printer (the fiscal-memory digits, the tax number),
// made harmless: path separators, control bytes, a leading dot and every ".." become "_", so the
// file stays in the directory it is meant for and has no surprising name.
std::string SafeFileNamePart(std::string_view part);

// Why a file could not be written, as the technician reads it: Serbian for the failures a
// folder or a disk usually gives (no right to write, a read-only disk, a full disk, a missing
// folder, ...), the system's own text for the rest.
std::string FileErrorText(int error);

// A file that could not be written: the message names the file with its full path and says why
// in Serbian; the system's error number stays for a caller that words it otherwise.
class FileWriteError : public Exception {
public:
    FileWriteError(const std::string& fileName, int error);
    const std::string& FileName() const { return fileName_; }
    int Error() const { return error_; }

private:
    std::string fileName_;
    int error_;
};

// Whether a file can be made in directory (empty: the current one): 0 when it can, else the
// system's error number. It is tried for real, by creating a temporary file there and removing
// it: access() says yes to root in a folder it cannot write (a read-only disk, a folder of the
// system) and knows nothing of a full disk.
int FolderWriteError(const std::string& directory);

// The directory a file name points into: the part up to its last '/', or empty for a bare name
// (the current directory).
std::string DirectoryOf(const std::string& fileName);

// Why a file cannot be made in directory, for FolderWriteError's error: as FileErrorText, but a
// folder that is there and still says it is missing (the kernel's /proc) is said to take no files.
std::string FolderErrorText(const std::string& directory, int error);
// True when the folder is there and FolderWriteError's error says it is missing.
bool FolderTakesNoFiles(const std::string& directory, int error);

// Writes the lines, each ended by CR LF, with their bytes unchanged. The text goes to a new file
// in the same directory first and then replaces the old one in one step, so a failed write
// leaves the earlier file whole. Raises FileWriteError when the file cannot be written.
void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines);
