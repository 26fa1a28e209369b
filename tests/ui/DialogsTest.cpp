/*
 * Tests the message-box and folder-dialog entry points in two ways. One way uses RecordingDialogs,
 * which becomes CurrentDialogs while it is alive, logs each request and answers from a queue. The
 * other drives the program's real Qt dialogs through OnNextModal callbacks that inspect and answer
 * each modal once it appears. A recorder puts the previous service back when it goes out of scope,
 * so recorders nest. After Application::Terminate neither way asks the user: OkCancel boxes return
 * mrCancel, YesNo boxes mrNo, and folder requests an empty string. The recorder marks such a
 * request suppressed and leaves its queue untouched.
 */
#include "UiTestFixture.h"

#include "support/RecordingDialogs.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class DialogsTest : public UiTest {};

// Answers are taken in queue order: the first box gets mrCancel and the second mrOk. The third box
// finds the queue empty and still returns mrOk for an Ok-only box.
TEST_F(DialogsTest, RecorderKeepsEveryBoxAndAnswersFromItsScript) {
    RecordingDialogs dialogs;
    dialogs.QueueAnswer(mrCancel);
    dialogs.QueueAnswer(mrOk);
    EXPECT_EQ(MessageBox(BoxKind::Confirmation, "Obrisati sve artikle?", BoxButtons::OkCancel), mrCancel);
    EXPECT_EQ(MessageBox(BoxKind::Warning, "w", BoxButtons::OkCancel), mrOk);
    EXPECT_EQ(MessageBox(BoxKind::Information, "PIB je zadat!", BoxButtons::Ok), mrOk);
    ASSERT_EQ(dialogs.Boxes().size(), 3u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Obrisati sve artikle?");
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(dialogs.Boxes()[2].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[2].buttons, BoxButtons::Ok);
    EXPECT_FALSE(dialogs.Boxes()[2].suppressed);
}

TEST_F(DialogsTest, RecordersNestAndPutThePreviousServiceBack) {
    // The service in place before any recorder exists, so the last check proves both scopes
    // unwound completely.
    Dialogs* program = &CurrentDialogs();
    {
        RecordingDialogs outer;
        {
            RecordingDialogs inner;
            EXPECT_EQ(&CurrentDialogs(), &inner);
            MessageBox(BoxKind::Error, "inner", BoxButtons::Ok);
            // inner's box went only to inner; outer saw nothing while inner was current.
            EXPECT_TRUE(outer.Boxes().empty());
        }
        EXPECT_EQ(&CurrentDialogs(), &outer);
        MessageBox(BoxKind::Error, "outer", BoxButtons::Ok);
        EXPECT_EQ(outer.Boxes().size(), 1u);
    }
    EXPECT_EQ(&CurrentDialogs(), program);
}

// The end request wins over the queued mrOk: the box is logged as suppressed and answered
// mrCancel. The mrOk stays queued, so after the reset the next box consumes it.
TEST_F(DialogsTest, RecorderAfterTheEndRequestAnswersCancelAndKeepsItsScript) {
    RecordingDialogs dialogs;
    dialogs.QueueAnswer(mrOk);
    Application::Terminate();
    EXPECT_EQ(MessageBox(BoxKind::Confirmation, "q", BoxButtons::OkCancel), mrCancel);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.Boxes()[0].suppressed);
    ResetApplicationForTests();
    EXPECT_EQ(MessageBox(BoxKind::Confirmation, "q", BoxButtons::OkCancel), mrOk);
}

// One row maps a BoxKind to the icon the real box must carry.
struct KindIcon {
    BoxKind kind;
    QMessageBox::Icon icon;
};

// Prints the kind as its number so that a failing row can be identified.
void PrintTo(const KindIcon& row, std::ostream* out) {
    *out << "kind " << static_cast<int>(row.kind);
}

class ProgramBoxIcons : public DialogsTest, public ::testing::WithParamInterface<KindIcon> {};

// The callback runs once the box is modal, and clicking Ok ends it so that MessageBox returns. The
// title must be the application name, and an Ok box has a single button.
TEST_P(ProgramBoxIcons, ShowsTextTitleIconAndOk) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    int buttons = 0;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox(GetParam().kind, "Vreme u Stampacu je:\n\nx", BoxButtons::Ok), mrOk);
    EXPECT_EQ(icon, GetParam().icon);
    EXPECT_EQ(title, QApplication::applicationName());
    EXPECT_EQ(text, "Vreme u Stampacu je:\n\nx");
    EXPECT_EQ(buttons, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramBoxIcons,
                         ::testing::Values(KindIcon{BoxKind::Error, QMessageBox::Critical},
                                           KindIcon{BoxKind::Warning, QMessageBox::Warning},
                                           KindIcon{BoxKind::Information, QMessageBox::Information},
                                           KindIcon{BoxKind::Confirmation, QMessageBox::Question}));

// answer acts on the open box; result is the modal result that MessageBox must return.
struct Answer {
    const char* name;
    std::function<void(QMessageBox*)> answer;
    int result;
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.name;
}

class ProgramBoxAnswers : public DialogsTest, public ::testing::WithParamInterface<Answer> {};

// Every way of leaving an OkCancel box other than its Ok button, including an end request made
// while it is open, must return mrCancel.
TEST_P(ProgramBoxAnswers, OkCancelBox) {
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Confirms that an OkCancel request builds a box with a Cancel button before the row tries
        // to click it.
        ASSERT_NE(box->button(QMessageBox::Cancel), nullptr);
        GetParam().answer(box);
    });
    EXPECT_EQ(MessageBox(BoxKind::Confirmation, "Da li ste sigurni?", BoxButtons::OkCancel),
              GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProgramBoxAnswers,
    ::testing::Values(Answer{"Ok", [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); }, mrOk},
                      Answer{"Cancel", [](QMessageBox* b) { b->button(QMessageBox::Cancel)->click(); },
                             mrCancel},
                      Answer{"Esc", [](QMessageBox* b) { PressKey(b, Qt::Key_Escape); }, mrCancel},
                      Answer{"CloseBox", [](QMessageBox* b) { b->close(); }, mrCancel},
                      Answer{"EndRequest", [](QMessageBox*) { Application::Terminate(); }, mrCancel}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

// Uses the same Answer rows, applied to a YesNo box.
class ProgramQuestionAnswers : public DialogsTest, public ::testing::WithParamInterface<Answer> {};

// A question before a permanent record: No is the default, so Enter and Esc both answer No.
TEST_P(ProgramQuestionAnswers, YesNoBox) {
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->buttons().size(), 2);
        // defaultButton returns a QPushButton*, so it is cast to compare with the QAbstractButton*
        // from button().
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        GetParam().answer(box);
    });
    EXPECT_EQ(MessageBox(BoxKind::Confirmation, "Trajni zapis?", BoxButtons::YesNo), GetParam().result);
}

// Only the Yes button gives mrYes; Enter activates the default No, and Esc, closing or an end
// request all count as No.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProgramQuestionAnswers,
    ::testing::Values(Answer{"Yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, mrYes},
                      Answer{"No", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, mrNo},
                      Answer{"Esc", [](QMessageBox* b) { PressKey(b, Qt::Key_Escape); }, mrNo},
                      Answer{"Enter", [](QMessageBox* b) { PressKey(b, Qt::Key_Return); }, mrNo},
                      Answer{"CloseBox", [](QMessageBox* b) { b->close(); }, mrNo},
                      Answer{"EndRequest", [](QMessageBox*) { Application::Terminate(); }, mrNo}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

// Queue order again: mrNo then mrYes give false then true.
TEST_F(DialogsTest, AskYesNoIsTrueOnlyForYes) {
    RecordingDialogs dialogs;
    dialogs.QueueAnswer(mrNo);
    dialogs.QueueAnswer(mrYes);
    EXPECT_FALSE(AskYesNo("Trajni zapis?"));
    EXPECT_TRUE(AskYesNo("Trajni zapis?"));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    // Unscripted, the recorder goes on; after the request to end it stops, like the program's box.
    EXPECT_TRUE(AskYesNo("Trajni zapis?"));
    Application::Terminate();
    EXPECT_FALSE(AskYesNo("Trajni zapis?"));
}

// Counts message boxes that reach the screen.
class BoxCounter : public QObject {
public:
    // Incremented on each Show event of any QMessageBox in the application.
    int shown = 0;

protected:
    // Returns false so every event continues to its target; the filter only watches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr)
            ++shown;
        return false;
    }
};

// The counter sits on qApp, so it sees every widget's events. It proves the real box is never
// shown after Terminate, not only that it is answered.
TEST_F(DialogsTest, ProgramBoxShowsNothingAfterTheEndRequest) {
    BoxCounter counter;
    qApp->installEventFilter(&counter);
    Application::Terminate();
    EXPECT_EQ(MessageBox(BoxKind::Error, "Stampac se ne javlja", BoxButtons::Ok), mrCancel);
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.shown, 0);
}

// The program's folder dialog: a dialog of folders with the title asked for, starting where asked;
// the folder chosen comes back whole, a dialog given up on or the request to end give none.
TEST_F(DialogsTest, ProgramFolderDialogGivesTheFolderChosenOrNone) {
    // Two separate temporary folders, so the returned folder can be told apart from the start
    // folder.
    QTemporaryDir start, chosen;
    ASSERT_TRUE(start.isValid() && chosen.isValid());
    QString title, startedIn;
    bool foldersOnly = false;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // directory() is where the dialog opened, compared with start.path() as an absolute path.
        startedIn = dialog->directory().absolutePath();
        foldersOnly = dialog->fileMode() == QFileDialog::Directory;
        // As the technician does: the folder typed into the dialog's line, and Enter.
        auto* line = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(line, nullptr);
        line->setText(chosen.path());
        PressKey(line, Qt::Key_Return);
    });
    EXPECT_EQ(ChooseFolder("Izaberite direktorijum za file", start.path()), chosen.path());
    EXPECT_EQ(title, "Izaberite direktorijum za file");
    EXPECT_EQ(startedIn, start.path());
    EXPECT_TRUE(foldersOnly);

    // reject() is the give-up path, and ChooseFolder must turn it into an empty string.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    EXPECT_EQ(ChooseFolder("t", start.path()), QString());

    // No callback is queued for this call; the end request alone must produce the empty result.
    Application::Terminate();
    EXPECT_EQ(ChooseFolder("t", start.path()), QString());
}

// Folder requests are logged in their own list, apart from Boxes. Three calls give three entries:
// the second, unscripted, is answered empty, and the third is suppressed even though "/srv" is
// queued.
TEST_F(DialogsTest, RecorderKeepsEveryFolderRequestAndAnswersFromItsScript) {
    RecordingDialogs dialogs;
    dialogs.QueueFolder("/srv/izvestaji");
    EXPECT_EQ(ChooseFolder("Izaberite direktorijum za file", "/home/tehnicar"), "/srv/izvestaji");
    // Unscripted, the recorder gives up, as a technician who closes the dialog.
    EXPECT_EQ(ChooseFolder("t", "/"), QString());
    dialogs.QueueFolder("/srv");
    Application::Terminate();
    EXPECT_EQ(ChooseFolder("t", "/"), QString());
    ASSERT_EQ(dialogs.FolderRequests().size(), 3u);
    EXPECT_EQ(dialogs.FolderRequests()[0].title, "Izaberite direktorijum za file");
    EXPECT_EQ(dialogs.FolderRequests()[0].start, "/home/tehnicar");
    EXPECT_FALSE(dialogs.FolderRequests()[0].suppressed);
    EXPECT_TRUE(dialogs.FolderRequests()[2].suppressed);
    // Folder requests never appear among the boxes.
    EXPECT_TRUE(dialogs.Boxes().empty());
}

} // namespace
