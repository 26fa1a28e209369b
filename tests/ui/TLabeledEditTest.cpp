/*
 * Tests of TLabeledEdit, a caption paired with a line edit. The max length clips text, and 0 means
 * no limit. The label sits above the edit by default and to the left on request. Focus and
 * read-only pass through to the inner edit.
 */
#include "UiTestFixture.h"

#include "ui/TLabeledEdit.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace {

class TLabeledEditTest : public UiTest {
protected:
    TLabeledEdit edit;
};

TEST_F(TLabeledEditTest, MaxLengthZeroMeansNoLimit) {
    const QString long40(40, QChar('7'));
    edit.SetMaxLength(6);
    EXPECT_EQ(edit.MaxLength(), 6);
    // Seven digits against a limit of 6 keep the first six.
    edit.SetText("1234567");
    EXPECT_EQ(edit.Text(), "123456");
    edit.SetMaxLength(0);
    EXPECT_EQ(edit.MaxLength(), 0);
    edit.SetText(long40);
    EXPECT_EQ(edit.Text(), long40);
}

TEST_F(TLabeledEditTest, LabelSitsAboveOrToTheLeft) {
    edit.SetCaption("Od (DDMMYY)");
    edit.resize(200, 60);
    edit.show();
    EXPECT_LT(edit.Label()->geometry().bottom(), edit.Edit()->geometry().top());
    edit.SetLabelPosition(TLabeledEdit::LabelPosition::Left);
    // Applies the new layout now, so the geometries below already reflect it.
    edit.layout()->activate();
    EXPECT_LT(edit.Label()->geometry().right(), edit.Edit()->geometry().left());
    EXPECT_EQ(edit.Position(), TLabeledEdit::LabelPosition::Left);
    EXPECT_EQ(edit.Caption(), "Od (DDMMYY)");
}

TEST_F(TLabeledEditTest, FocusGoesToTheEdit) {
    edit.show();
    edit.setFocus();
    EXPECT_EQ(edit.window()->focusWidget(), edit.Edit());
}

TEST_F(TLabeledEditTest, ReadOnlyReachesTheEdit) {
    edit.SetReadOnly(true);
    EXPECT_TRUE(edit.Edit()->isReadOnly());
    EXPECT_TRUE(edit.ReadOnly());
}

} // namespace
