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
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            safe[i] = '_';
    }
    for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots))
        safe.replace(dots, 2, "__");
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
    default:
        return std::strerror(error);
    }
}

namespace {

std::string FullPath(const std::string& fileName) {
    std::error_code failed;
    const auto full = std::filesystem::absolute(fileName, failed);
    return failed || full.empty() ? fileName : full.lexically_normal().string();
}

} // namespace

FileWriteError::FileWriteError(const std::string& fileName, int error)
    : Exception("File " + FullPath(fileName) + " nije upisan: " + FileErrorText(error) + "."),
      fileName_(fileName), error_(error) {}

std::string DirectoryOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

namespace {

// The name of a file of the program's own in directory, which no file it writes ever has.
std::string TemporaryName(const std::string& directory) {
    std::string name = directory;
    if (!name.empty() && name.back() != '/')
        name += '/';
    return name + ".danovik-XXXXXX";
}

[[noreturn]] void CannotWrite(const std::string& fileName, int error) {
    throw FileWriteError(fileName, error);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    std::string temp = TemporaryName(DirectoryOf(fileName));
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        CannotWrite(fileName, errno);
    // mkstemp makes the file private; the files a technician keeps are ordinary documents.
    ::fchmod(fd, 0644);
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        const int error = errno ? errno : EIO;
        ::close(fd);
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        CannotWrite(fileName, error);
    }
}

int FolderWriteError(const std::string& directory) {
    std::string probe = TemporaryName(directory);
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

bool FolderTakesNoFiles(const std::string& directory, int error) {
    std::error_code failed;
    return error == ENOENT && std::filesystem::is_directory(directory.empty() ? "." : directory, failed);
}

std::string FolderErrorText(const std::string& directory, int error) {
    return FolderTakesNoFiles(directory, error) ? "direktorijum ne prima fajlove" : FileErrorText(error);
}
