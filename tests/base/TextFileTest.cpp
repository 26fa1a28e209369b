#include "base/TextFile.h"

#include "base/Exception.h"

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

TEST_F(TextFileTest, AFailedWriteLeavesTheEarlierFileWholeAndSaysWhy) {
    const auto file = dir / "keep.txt";
    WriteTextFile(file.string(), {"earlier"});
    if (::geteuid() == 0) {
        // Root writes into read-only directories; a directory in the file's place fails for everyone.
        fs::create_directories(dir / "sub" / "blocked.txt");
        EXPECT_THROW(WriteTextFile((dir / "sub" / "blocked.txt").string(), {"x"}), Exception);
        EXPECT_TRUE(fs::is_directory(dir / "sub" / "blocked.txt"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    } else {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        try {
            WriteTextFile(file.string(), {"later"});
            FAIL() << "wrote into a read-only directory";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Cannot create file \"" + file.string() + "\"."), std::string::npos);
        }
    }
    EXPECT_EQ(Contents(file), "earlier\r\n");
}

TEST_F(TextFileTest, AMissingDirectoryIsAClearError) {
    try {
        WriteTextFile((dir / "none" / "x.txt").string(), {"x"});
        FAIL() << "wrote into a missing directory";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir / "none" / "x.txt").string() +
                                   "\". No such file or directory");
    }
}

} // namespace
