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

// What stands at a file's name. A symbolic link is itself, whatever it points to: the program
// neither writes through one nor replaces it.
enum class FileKind {
    Absent,
    Regular,
    Directory,
    CharacterDevice,
    BlockDevice,
    Fifo,
    Socket,
    SymbolicLink,
    Other
};

// What is at fileName before the program writes it. Error is the system's error number when the
// name itself cannot be taken (too long a name or component, a loop of links on the path); a
// folder that is missing, no folder or closed to the caller is left to the folder's own check.
struct WriteTarget {
    FileKind Kind = FileKind::Absent;
    int Error = 0;
    unsigned Mode = 0; // the permission bits, owner and group of what is there
    unsigned Owner = 0, Group = 0;
    // Only a name still free or a regular file is ever written: writing to a device, a FIFO or
    // a socket would send the text elsewhere (or wait for a reader for ever), and replacing one,
    // a folder or a link would destroy what the system or the user put there.
    bool Writable() const { return Error == 0 && (Kind == FileKind::Absent || Kind == FileKind::Regular); }
};
WriteTarget LookAtTarget(const std::string& fileName);

// Why a target of that kind is not written, in Serbian ("na tom mestu je ...").
std::string FileKindText(FileKind kind);
// The same in English, for the command line ("it is a FIFO, not a regular file").
std::string FileKindEnglish(FileKind kind);

// A file that could not be written: the message names the file with its full path and says why
// in Serbian; the system's error number, or the kind of what stands at the name, stays for a
// caller that words it otherwise.
class FileWriteError : public Exception {
public:
    FileWriteError(const std::string& fileName, int error);
    // Something that is no regular file stands at the name. Error() is then the nearest system
    // error: EISDIR for a folder, ELOOP for a link, EEXIST for the rest.
    FileWriteError(const std::string& fileName, FileKind kind);
    const std::string& FileName() const { return fileName_; }
    int Error() const { return error_; }
    FileKind Kind() const { return kind_; }
    // Why, in English: the kind's text, or the system's text of the error.
    std::string EnglishReason() const;

private:
    std::string fileName_;
    int error_;
    FileKind kind_ = FileKind::Absent;
};

// Raises FileWriteError unless the target may be written; returns what was found.
WriteTarget CheckTarget(const std::string& fileName);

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
// leaves the earlier file whole; the new file keeps the old one's permission bits (and its owner,
// where the system lets it). Raises FileWriteError when the file cannot be written, and when
// anything but a regular file stands at the name.
void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines);
