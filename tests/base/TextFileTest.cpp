#include "base/TextFile.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("danovik-textfile-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST(SafeFileNamePart, PrinterBytesCannotLeaveTheDirectory) {
    const std::pair<std::string, std::string> cases[] = {
        {"123456", "123456"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {std::string("12\x01\n\x7F"
                     "4",
                     6),
         "12___4"},
        {".hidden", "_hidden"},
        {"1.5", "1.5"},
        {"...", "__."},
        {"\xC0\xC3", "\xC0\xC3"},
        {"", ""},
    };
    for (const auto& [part, safe] : cases)
        EXPECT_EQ(SafeFileNamePart(part), safe) << part;
}

TEST_F(TextFileTest, LinesEndWithCrLfAndBytesStayUnchanged) {
    const auto file = dir / "AG001234_PLU.txt";
    WriteTextFile(file.string(), {"IBFM\t001234", std::string("\xC0\xC3\x80", 3), ""});
    EXPECT_EQ(Contents(file), std::string("IBFM\t001234\r\n\xC0\xC3\x80\r\n\r\n"));
}

TEST_F(TextFileTest, ASecondWriteReplacesTheFirstAndLeavesNoTemporaryFile) {
    const auto file = dir / "out.txt";
    WriteTextFile(file.string(), {"first", "more"});
    WriteTextFile(file.string(), {"second"});
    EXPECT_EQ(Contents(file), "second\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The old file is replaced, never rewritten in place: a second name for the earlier file (a hard
// link) still shows the earlier text, which a file truncated and written again would not.
TEST_F(TextFileTest, TheNewTextReplacesTheOldFileRatherThanOverwritingIt) {
    const auto file = dir / "AG001234_FMDump.txt";
    WriteTextFile(file.string(), {"earlier"});
    fs::create_hard_link(file, dir / "kept");
    WriteTextFile(file.string(), {"later"});
    EXPECT_EQ(Contents(file), "later\r\n");
    EXPECT_EQ(Contents(dir / "kept"), "earlier\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(TextFileTest, AFailedWriteLeavesTheEarlierFileWholeAndSaysWhyInSerbian) {
    const auto file = dir / "keep.txt";
    WriteTextFile(file.string(), {"earlier"});
    if (::geteuid() == 0) {
        // Root writes into read-only directories; a directory in the file's place fails for everyone.
        fs::create_directories(dir / "sub" / "blocked.txt");
        const auto blocked = dir / "sub" / "blocked.txt";
        try {
            WriteTextFile(blocked.string(), {"x"});
            FAIL() << "wrote over a directory";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Message(),
                      "File " + blocked.string() + " nije upisan: na tom mestu je direktorijum.");
            EXPECT_EQ(e.Error(), EISDIR);
        }
        EXPECT_TRUE(fs::is_directory(blocked));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    } else {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        try {
            WriteTextFile(file.string(), {"later"});
            FAIL() << "wrote into a read-only directory";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Message(), "File " + file.string() + " nije upisan: nemate pravo upisa.");
            EXPECT_EQ(e.Error(), EACCES);
        }
    }
    EXPECT_EQ(Contents(file), "earlier\r\n");
}

TEST_F(TextFileTest, AMissingDirectoryOrAFileOnThePathIsAClearError) {
    std::ofstream(dir / "plain") << "x";
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "none" / "x.txt", "direktorijum ne postoji"},
        {dir / "plain" / "x.txt", "deo putanje nije direktorijum"},
    };
    for (const auto& [file, why] : cases) {
        try {
            WriteTextFile(file.string(), {"x"});
            ADD_FAILURE() << "wrote " << file;
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Message(), "File " + file.string() + " nije upisan: " + why + ".");
        }
    }
}

TEST_F(TextFileTest, ABareNameIsNamedWithTheFullPathOfTheCurrentDirectory) {
    const auto previous = fs::current_path();
    fs::create_directories(dir / "AG.txt");
    fs::current_path(dir);
    try {
        WriteTextFile("AG.txt", {"x"});
        ADD_FAILURE() << "wrote over a directory";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.Message(),
                  "File " + (dir / "AG.txt").string() + " nije upisan: na tom mestu je direktorijum.");
        EXPECT_EQ(e.FileName(), "AG.txt");
    }
    fs::current_path(previous);
}

// What may stand at a name besides a regular file, made in dir; the name of the kind as
// fs::file_type tells it, to see after the write that it is still there as it was.
struct NodeCase {
    const char* name;
    FileKind kind;
    fs::file_type type;
    std::string why;
};

const NodeCase NodeCases[] = {
    {"folder", FileKind::Directory, fs::file_type::directory, "na tom mestu je direktorijum"},
    {"null", FileKind::CharacterDevice, fs::file_type::character,
     "na tom mestu je znakovni uredjaj, a ne obican fajl"},
    {"fifo", FileKind::Fifo, fs::file_type::fifo, "na tom mestu je imenovana cev (FIFO), a ne obican fajl"},
    {"socket", FileKind::Socket, fs::file_type::socket, "na tom mestu je soket, a ne obican fajl"},
    {"link", FileKind::SymbolicLink, fs::file_type::symlink,
     "na tom mestu je simbolicka veza, a ne obican fajl"},
    {"dangling", FileKind::SymbolicLink, fs::file_type::symlink,
     "na tom mestu je simbolicka veza, a ne obican fajl"},
};

// Makes the node of the case at path; false when this machine does not let it be made.
bool MakeNode(const NodeCase& c, const fs::path& path, int& listening) {
    const std::string name = c.name;
    if (name == "folder")
        return fs::create_directory(path);
    if (name == "null")
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (name == "fifo")
        return ::mkfifo(path.c_str(), 0644) == 0;
    if (name == "socket") {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.string().size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        return ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (name == "link") {
        std::ofstream(path.parent_path() / "pointed.txt") << "kept";
        fs::create_symlink("pointed.txt", path);
        return true;
    }
    fs::create_symlink("nowhere.txt", path);
    return true;
}

// Only a regular file is ever replaced: whatever else stands at the name stays as it was, the
// file a link points to is not written, and no temporary file is left behind.
TEST_F(TextFileTest, OnlyARegularFileIsEverReplaced) {
    for (const NodeCase& c : NodeCases) {
        const auto path = dir / c.name;
        int listening = -1;
        if (!MakeNode(c, path, listening)) {
            // Only a device node needs a right (root's) that a build machine may not give.
            if (c.kind != FileKind::CharacterDevice)
                ADD_FAILURE() << c.name << " cannot be made here: " << std::strerror(errno);
            continue;
        }
        EXPECT_EQ(LookAtTarget(path.string()).Kind, c.kind) << c.name;
        EXPECT_FALSE(LookAtTarget(path.string()).Writable()) << c.name;
        try {
            WriteTextFile(path.string(), {"x"});
            ADD_FAILURE() << "wrote over the " << c.name;
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Message(), "File " + path.string() + " nije upisan: " + c.why + ".");
            EXPECT_EQ(e.Kind(), c.kind);
        }
        EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.name;
        if (listening >= 0)
            ::close(listening);
    }
    EXPECT_EQ(Contents(dir / "pointed.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".danovik-", 0), 0u) << entry.path();
}

// A name the file system cannot take is said to be too long, and nothing is made.
TEST_F(TextFileTest, ANameTooLongIsRefusedAndLeavesNothing) {
    const std::string names[] = {(dir / std::string(304, 'a')).string(),
                                 (dir / std::string(300, 'b') / "x.txt").string()};
    for (const std::string& name : names) {
        EXPECT_EQ(LookAtTarget(name).Error, ENAMETOOLONG);
        try {
            WriteTextFile(name, {"x"});
            ADD_FAILURE() << "wrote " << name;
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Error(), ENAMETOOLONG);
            EXPECT_NE(e.Message().find("nije upisan: ime fajla je predugo."), std::string::npos)
                << e.Message();
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

// The replace carries the old file's permission bits over: a private file stays private, one
// the group may write stays so. A new file is an ordinary document.
TEST_F(TextFileTest, AnExistingFileKeepsItsPermissionBits) {
    for (const fs::perms mode :
         {fs::perms::owner_read | fs::perms::owner_write,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write,
          fs::perms::owner_read}) {
        const auto file = dir / "kept.txt";
        std::ofstream(file) << "earlier";
        fs::permissions(file, mode);
        WriteTextFile(file.string(), {"later"});
        EXPECT_EQ(Contents(file), "later\r\n");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, mode) << static_cast<int>(mode);
        fs::remove(file);
    }
    WriteTextFile((dir / "new.txt").string(), {"x"});
    EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// Root writing over a technician's file leaves it the technician's.
TEST_F(TextFileTest, RootWritingOverAnotherUsersFileLeavesItTheirs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const auto file = dir / "theirs.txt";
    std::ofstream(file) << "earlier";
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    WriteTextFile(file.string(), {"later"});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Contents(file), "later\r\n");
}

TEST(FileErrorText, TheUsualFailuresInSerbianTheRestInTheSystemsWords) {
    const std::pair<int, std::string> cases[] = {
        {EACCES, "nemate pravo upisa"},      {EPERM, "operacija nije dozvoljena"},
        {EROFS, "disk je samo za citanje"},  {ENOSPC, "nema mesta na disku"},
        {ENOENT, "direktorijum ne postoji"}, {ENOTDIR, "deo putanje nije direktorijum"},
        {EIO, std::strerror(EIO)},           {ENAMETOOLONG, "ime fajla je predugo"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(FileErrorText(error), text) << error;
}

// The check makes a file for real and leaves nothing behind; it fails where a write would fail,
// also for root, which access() would let through.
TEST_F(TextFileTest, TheFolderCheckTriesAFileForRealAndLeavesNothing) {
    EXPECT_EQ(FolderWriteError(dir.string()), 0);
    EXPECT_EQ(FolderWriteError(dir.string() + "/"), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);

    std::ofstream(dir / "plain") << "x";
    EXPECT_EQ(FolderWriteError((dir / "plain").string()), ENOTDIR);
    EXPECT_EQ(FolderWriteError((dir / "plain" / "sub").string()), ENOTDIR);
    EXPECT_EQ(FolderWriteError((dir / "none").string()), ENOENT);
    // The kernel's folders take no files, whoever asks.
    EXPECT_NE(FolderWriteError("/proc"), 0);

    const auto previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(FolderWriteError(""), 0);
    fs::current_path(previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A folder that is there but answers as if missing is not called missing.
TEST_F(TextFileTest, AFolderThatIsThereIsNeverSaidToBeMissing) {
    EXPECT_EQ(FolderErrorText("/proc", FolderWriteError("/proc")), "direktorijum ne prima fajlove");
    EXPECT_EQ(FolderErrorText((dir / "none").string(), ENOENT), "direktorijum ne postoji");
    EXPECT_EQ(FolderErrorText(dir.string(), EACCES), "nemate pravo upisa");
    std::ofstream(dir / "plain") << "x";
    EXPECT_EQ(FolderErrorText((dir / "plain").string(), ENOTDIR), "deo putanje nije direktorijum");
}

TEST_F(TextFileTest, AReadOnlyFolderFailsTheCheckForAPlainUser) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder without the write right";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(FolderWriteError(dir.string()), EACCES);
}

TEST(DirectoryOf, ThePartUpToTheLastSlash) {
    EXPECT_EQ(DirectoryOf("AG.txt"), "");
    EXPECT_EQ(DirectoryOf("out/AG.txt"), "out/");
    EXPECT_EQ(DirectoryOf("/a/b/AG.txt"), "/a/b/");
    EXPECT_EQ(DirectoryOf("/AG.txt"), "/");
}

} // namespace
