#include "base/TextFile.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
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

TEST(FileErrorText, TheUsualFailuresInSerbianTheRestInTheSystemsWords) {
    const std::pair<int, std::string> cases[] = {
        {EACCES, "nemate pravo upisa"},      {EPERM, "operacija nije dozvoljena"},
        {EROFS, "disk je samo za citanje"},  {ENOSPC, "nema mesta na disku"},
        {ENOENT, "direktorijum ne postoji"}, {ENOTDIR, "deo putanje nije direktorijum"},
        {EIO, std::strerror(EIO)},           {ENAMETOOLONG, std::strerror(ENAMETOOLONG)},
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
