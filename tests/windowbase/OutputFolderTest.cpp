#include "ui/UiTestFixture.h"

#include "OutputFolderFixture.h"
#include "commands/InTemporaryDirectory.h"
#include "support/RecordingDialogs.h"

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OutputFolderTest : public UiTest {
protected:
    RecordingDialogs dialogs;
    ForgetsChosenFolder forgets;
};

TEST_F(OutputFolderTest, AWritableStartFolderIsUsedWithoutAQuestion) {
    InTemporaryDirectory dir;
    EXPECT_TRUE(PrepareOutputFolder());
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(dialogs.FolderRequests().empty());
    EXPECT_TRUE(dir.Names().empty()) << "the check left its file behind";
    EXPECT_EQ(OutputFilePath("AG001234_PLU.txt"), "AG001234_PLU.txt");
    EXPECT_EQ(OutputFileText("AG001234_PLU.txt").toStdString(), (dir.Path() / "AG001234_PLU.txt").string());
    EXPECT_EQ(OutputFolderWords(), "u direktorijumu iz koga je startovan program");
}

// Cancel in the box, or no folder in the dialog: the work is not to start, and nothing changes.
TEST_F(OutputFolderTest, AnUnwritableStartFolderIsNamedWithTheReasonAndGivingUpStopsTheWork) {
    StartedFromUnwritableFolder started;
    dialogs.QueueAnswer(mrCancel);
    EXPECT_FALSE(PrepareOutputFolder());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_TRUE(dialogs.FolderRequests().empty());

    dialogs.Clear();
    EXPECT_FALSE(PrepareOutputFolder()); // OK, then the folder dialog is cancelled
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    ASSERT_EQ(dialogs.FolderRequests().size(), 1u);
    EXPECT_EQ(dialogs.FolderRequests()[0].title, "Izaberite direktorijum za file");
    EXPECT_EQ(OutputFilePath("AG.txt"), "AG.txt");
    EXPECT_EQ(OutputFolderWords(), "u direktorijumu iz koga je startovan program");
}

// A folder chosen that cannot be written either is named with its own reason and another is
// asked for; the one that can be written is kept for the rest of the run.
TEST_F(OutputFolderTest, AChosenFolderIsCheckedTooAndKeptForTheRun) {
    InTemporaryDirectory elsewhere;
    std::ofstream(elsewhere.Path() / "plain") << "x";
    const fs::path underAFile = elsewhere.Path() / "plain" / "sub";
    const fs::path good = elsewhere.Path() / "out";
    fs::create_directory(good);
    StartedFromUnwritableFolder started;
    dialogs.QueueFolder(QString::fromStdString(underAFile.string()));
    dialogs.QueueFolder(QString::fromStdString(good.string() + "/"));

    EXPECT_TRUE(PrepareOutputFolder());
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(),
              StartedFromUnwritableFolder::Refusal(underAFile.string(), "deo putanje nije direktorijum"));
    EXPECT_EQ(dialogs.FolderRequests().size(), 2u);
    EXPECT_TRUE(InTemporaryDirectory::Entries(good).empty()) << "the check left its file behind";
    EXPECT_EQ(OutputFilePath("AG001234_PLU.txt"), (good / "AG001234_PLU.txt").string());
    EXPECT_EQ(OutputFileText("AG001234_PLU.txt").toStdString(), (good / "AG001234_PLU.txt").string());
    EXPECT_EQ(OutputFolderWords().toStdString(), "u direktorijumu " + good.string());

    // The next file goes there without a question.
    dialogs.Clear();
    EXPECT_TRUE(PrepareOutputFolder());
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(dialogs.FolderRequests().empty());
}

// A folder without the write right stops a plain user; root writes there, so only a plain user's
// run can show it.
TEST_F(OutputFolderTest, AFolderWithoutTheWriteRightIsRefusedForAPlainUser) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder without the write right";
    InTemporaryDirectory dir;
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    dialogs.QueueAnswer(mrCancel);
    EXPECT_FALSE(PrepareOutputFolder());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              StartedFromUnwritableFolder::Refusal(dir.Path().string(), "nemate pravo upisa"));
}

} // namespace
