/*
 * Writes text files by replacement and words failures in Serbian for the technician, with English
 * available. WriteTextFile looks at the name with lstat through CheckTarget and writes into a
 * mkstemp file in the same directory. It syncs that file, checks the name again, copies the old
 * mode and, where allowed, owner, and then renames it over the name. Every failure after mkstemp
 * closes and unlinks the temporary before FileWriteError is thrown. FolderWriteError probes a
 * directory with the same kind of temporary file.
 */
#include "base/TextFile.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string SafeFileNamePart(std::string_view part) {
    std::string safe(part);
    for (size_t i = 0; i < safe.size(); ++i) {
        const auto c = static_cast<unsigned char>(safe[i]);
        // Bytes from 0x80 up are kept, so Cyrillic letters in Windows-1251 survive.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            safe[i] = '_';
    }
    // Each replacement removes both dots, so the search resumes at the same index. For example,
    // "a....b" becomes "a____b", and "..." becomes "__.".
    for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots))
        safe.replace(dots, 2, "__");
    // This catches the single leading dot that the ".." pass leaves, for example in ".x".
    if (!safe.empty() && safe[0] == '.')
        safe[0] = '_';
    return safe;
}

std::string FileErrorText(int error) {
    switch (error) {
    case EACCES:
        return "nemate pravo upisa";
    case EPERM:
        return "operacija nije dozvoljena";
    case EROFS:
        return "disk je samo za citanje";
    case ENOSPC:
        return "nema mesta na disku";
    case EDQUOT:
        return "popunjena je kvota na disku";
    case ENOENT:
        return "direktorijum ne postoji";
    case ENOTDIR:
        return "deo putanje nije direktorijum";
    case EISDIR:
        return "na tom mestu je direktorijum";
    case ENAMETOOLONG:
        return "ime fajla je predugo";
    default:
        return std::strerror(error);
    }
}

namespace {

std::string FullPath(const std::string& fileName) {
    std::error_code failed;
    const auto full = std::filesystem::absolute(fileName, failed);
    // The name is used as given when no absolute path can be formed. lexically_normal drops "."
    // and ".." components without touching the disk.
    return failed || full.empty() ? fileName : full.lexically_normal().string();
}

} // namespace

FileWriteError::FileWriteError(const std::string& fileName, int error)
    : Exception("File " + FullPath(fileName) + " nije upisan: " + FileErrorText(error) + "."),
      fileName_(fileName), error_(error) {}

namespace {

int NearestError(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return EISDIR;
    case FileKind::SymbolicLink:
        return ELOOP;
    default:
        return EEXIST;
    }
}

} // namespace

FileWriteError::FileWriteError(const std::string& fileName, FileKind kind)
    : Exception("File " + FullPath(fileName) + " nije upisan: " + FileKindText(kind) + "."),
      fileName_(fileName), error_(NearestError(kind)), kind_(kind) {}

std::string FileWriteError::EnglishReason() const {
    // kind_ stays Absent after the errno constructor, which is how the two cases are told apart.
    return kind_ != FileKind::Absent ? FileKindEnglish(kind_) : std::strerror(error_);
}

std::string FileKindText(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return FileErrorText(EISDIR);
    case FileKind::CharacterDevice:
        return "na tom mestu je znakovni uredjaj, a ne obican fajl";
    case FileKind::BlockDevice:
        return "na tom mestu je blok uredjaj, a ne obican fajl";
    case FileKind::Fifo:
        return "na tom mestu je imenovana cev (FIFO), a ne obican fajl";
    case FileKind::Socket:
        return "na tom mestu je soket, a ne obican fajl";
    case FileKind::SymbolicLink:
        return "na tom mestu je simbolicka veza, a ne obican fajl";
    default:
        return "na tom mestu nije obican fajl";
    }
}

std::string FileKindEnglish(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return "it is a directory, not a regular file";
    case FileKind::CharacterDevice:
        return "it is a character device, not a regular file";
    case FileKind::BlockDevice:
        return "it is a block device, not a regular file";
    case FileKind::Fifo:
        return "it is a FIFO, not a regular file";
    case FileKind::Socket:
        return "it is a socket, not a regular file";
    case FileKind::SymbolicLink:
        return "it is a symbolic link, not a regular file";
    default:
        return "it is not a regular file";
    }
}

WriteTarget LookAtTarget(const std::string& fileName) {
    WriteTarget target;
    struct stat st {};
    // lstat does not follow a link, so a symbolic link at the name is reported as itself.
    if (::lstat(fileName.c_str(), &st) != 0) {
        // A name still free; or a folder that is missing, no folder or closed to the caller, which
        // making the file there names as the folder's fault.
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
            target.Error = errno;
        return target;
    }
    // 07777 keeps the permission, set-id and sticky bits and drops the type bits, so fchmod can
    // take Mode as it is.
    target.Mode = st.st_mode & 07777;
    target.Owner = st.st_uid;
    target.Group = st.st_gid;
    if (S_ISREG(st.st_mode))
        target.Kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        target.Kind = FileKind::Directory;
    else if (S_ISCHR(st.st_mode))
        target.Kind = FileKind::CharacterDevice;
    else if (S_ISBLK(st.st_mode))
        target.Kind = FileKind::BlockDevice;
    else if (S_ISFIFO(st.st_mode))
        target.Kind = FileKind::Fifo;
    else if (S_ISSOCK(st.st_mode))
        target.Kind = FileKind::Socket;
    else if (S_ISLNK(st.st_mode))
        target.Kind = FileKind::SymbolicLink;
    else
        target.Kind = FileKind::Other;
    return target;
}

WriteTarget CheckTarget(const std::string& fileName) {
    const WriteTarget target = LookAtTarget(fileName);
    // A system error is reported before the kind, since Kind is still Absent when lstat failed.
    if (target.Error != 0)
        throw FileWriteError(fileName, target.Error);
    if (!target.Writable())
        throw FileWriteError(fileName, target.Kind);
    return target;
}

std::string DirectoryOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    // The slash is kept: "out/a.txt" gives "out/", and "/x" gives "/".
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

namespace {

// The name of a file of the program's own in directory, which no file it writes ever has.
std::string TemporaryName(const std::string& directory) {
    std::string name = directory;
    // A directory given without its slash gets one. An empty directory yields a bare name in the
    // current directory.
    if (!name.empty() && name.back() != '/')
        name += '/';
    // mkstemp replaces the six X's and creates the file exclusively, so each call gets a new name.
    return name + ".danovik-XXXXXX";
}

[[noreturn]] void CannotWrite(const std::string& fileName, int error) {
    throw FileWriteError(fileName, error);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text; the loop resumes at done and retries after EINTR.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 also ends the loop, so it cannot spin. The caller uses EIO when errno is
        // 0.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void KeepOwner(int fd, const WriteTarget& target) {
    // fchown is skipped when the effective user and group already match the old file's.
    if (target.Owner == ::geteuid() && target.Group == ::getegid())
        return;
    // Only root may give a file away; for anyone else the new file stays the caller's.
    [[maybe_unused]] const int given = ::fchown(fd, target.Owner, target.Group);
}

} // namespace

void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    // CR LF follows every line, the last included; an empty vector gives an empty file.
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    // Looked at before anything is made, so that a name that cannot be written leaves no trace.
    WriteTarget target = CheckTarget(fileName);
    std::string temp = TemporaryName(DirectoryOf(fileName));
    // mkstemp rewrites the X's in temp itself, so temp then holds the path that unlink and rename
    // use.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        CannotWrite(fileName, errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    };
    if (!WriteAll(fd, text) || ::fsync(fd) != 0)
        fail(errno ? errno : EIO);
    // Looked at again just before the replace: the write may have taken a while, and rename()
    // would put the file over a device, a FIFO or a link that appeared there meanwhile.
    try {
        target = CheckTarget(fileName);
    } catch (const FileWriteError&) {
        ::close(fd);
        ::unlink(temp.c_str());
        // The rethrow keeps the error CheckTarget raised, with its kind or its errno.
        throw;
    }
    // A file kept private stays private, and one root writes for a technician stays theirs.
    if (target.Kind == FileKind::Regular) {
        KeepOwner(fd, target);
        ::fchmod(fd, target.Mode);
    } else {
        // mkstemp makes the file private; the files a technician keeps are ordinary documents.
        ::fchmod(fd, 0644);
    }
    // close is checked because a write error can surface only at close.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    }
    // Before a successful rename the old file is untouched; a failure removes only the temporary.
    if (::rename(temp.c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    }
}

int FolderWriteError(const std::string& directory) {
    // The probe uses the same name pattern and mkstemp call as WriteTextFile, so it fails for the
    // same reasons a real write would.
    std::string probe = TemporaryName(directory);
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    // The probe file is closed and removed at once; 0 means a file can be made.
    return 0;
}

bool FolderTakesNoFiles(const std::string& directory, int error) {
    std::error_code failed;
    // An empty directory means the current one, ".". The error_code keeps is_directory from
    // throwing.
    return error == ENOENT && std::filesystem::is_directory(directory.empty() ? "." : directory, failed);
}

std::string FolderErrorText(const std::string& directory, int error) {
    return FolderTakesNoFiles(directory, error) ? "direktorijum ne prima fajlove" : FileErrorText(error);
}
