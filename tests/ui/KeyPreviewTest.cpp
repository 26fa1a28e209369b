/*
 * Tests key preview on ProbeForm. The form's onKeyDown and onKeyPress handlers see each key before
 * the focused control, and can rewrite a key or consume it by setting it to zero. The form logs
 * the keys those handlers see in keysDown and pressed. WithFormOpen shows the form modally, runs
 * the keys from the OnNextModal callback once the edit has focus, and then closes the form, so
 * each check runs after ShowModal returns. A RecordingDialogs member catches the error boxes that
 * throwing handlers raise.
 */
#include "ProbeForm.h"
#include "UiTestFixture.h"

#include "base/Exception.h"
#include "support/RecordingDialogs.h"

#include <QPushButton>

namespace {

class KeyPreviewTest : public UiTest {
protected:
    // Shows the form, runs keys against it once it is up, and closes it.
    void WithFormOpen(const std::function<void()>& keys) {
        // Capturing by reference is sound here because the callback runs during the ShowModal call
        // below, while keys is still in scope.
        OnNextModal([&](QWidget* modal) {
            ASSERT_EQ(modal, &form);
            ASSERT_EQ(form.ActiveControl(), form.edit);
            keys();
            form.Close();
        });
        form.ShowModal();
    }

    ProbeForm form;
    RecordingDialogs dialogs;
};

TEST_F(KeyPreviewTest, FormSeesEachKeyBeforeTheEdit) {
    std::string editBefore;
    form.onKeyPress = [&](char&) { editBefore += form.edit->text().toStdString() + "|"; };
    WithFormOpen([&] { TypeText(&form, "ab7"); });
    EXPECT_EQ(form.pressed, "ab7");
    // Each preview sees the edit's text before that key is applied: empty, then "a", then "ab".
    EXPECT_EQ(editBefore, "|a|ab|");
    EXPECT_EQ(form.edit->text(), "ab7");
}

TEST_F(KeyPreviewTest, ConsumedKeyNeverReachesTheEdit) {
    form.onKeyPress = [](char& key) {
        // Zero means consumed: digits pass, and every other key is dropped from the edit but still
        // logged in pressed.
        if (key < '0' || key > '9')
            key = 0;
    };
    WithFormOpen([&] { TypeText(&form, "1a2-b3"); });
    EXPECT_EQ(form.edit->text(), "123");
    EXPECT_EQ(form.pressed, "1a2-b3");
}

TEST_F(KeyPreviewTest, ChangedCharacterIsWhatTheEditGets) {
    form.onKeyPress = [](char& key) {
        if (key == 'a')
            key = 'B';
    };
    WithFormOpen([&] { TypeText(&form, "xa"); });
    EXPECT_EQ(form.edit->text(), "xB");
}

TEST_F(KeyPreviewTest, ControlKeysArriveAsTheirCharacters) {
    WithFormOpen([&] {
        TypeText(&form, "12");
        PressKey(&form, Qt::Key_Backspace);
        PressKey(&form, Qt::Key_Return);
        PressKey(&form, Qt::Key_Enter);
        PressKey(&form, Qt::Key_Escape);
    });
    // Backspace arrives as \b and deletes the 2; Return and keypad Enter both arrive as \r, and
    // Esc as \x1b.
    EXPECT_EQ(form.pressed, std::string("12\b\r\r\x1b"));
    EXPECT_EQ(form.edit->text(), "1");
}

TEST_F(KeyPreviewTest, KeyDownComesFirstAndConsumingItStopsTheKeyPress) {
    // Zeroing X in onKeyDown stops its key press as well, so 'x' reaches neither pressed nor the
    // edit; F5 has no character and shows up only in keysDown.
    form.onKeyDown = [](int& qtKey) {
        if (qtKey == Qt::Key_X)
            qtKey = 0;
    };
    WithFormOpen([&] {
        TypeText(&form, "yx");
        PressKey(&form, Qt::Key_F5);
    });
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_Y, Qt::Key_X, Qt::Key_F5}));
    EXPECT_EQ(form.pressed, "y");
    EXPECT_EQ(form.edit->text(), "y");
}

TEST_F(KeyPreviewTest, AKeyTheEditIgnoresIsPreviewedOnlyOnce) {
    // F5 and Esc are ignored by the edit and travel on to the form itself.
    WithFormOpen([&] {
        PressKey(&form, Qt::Key_F5);
        PressKey(&form, Qt::Key_Escape);
    });
    // Each key appears in keysDown once even though it passes from the edit on to the form; F5
    // adds no character to pressed.
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_F5, Qt::Key_Escape}));
    EXPECT_EQ(form.pressed, "\x1b");
}

TEST_F(KeyPreviewTest, EscAndEnterDoNothingByThemselves) {
    // Return does not click the default button and Esc does not close the form: the form stays
    // visible, and the result is mrCancel rather than the button's mrOk.
    auto* defaultButton = new QPushButton("OK", &form);
    defaultButton->setDefault(true);
    QObject::connect(defaultButton, &QPushButton::clicked, &form, [&] { form.SetModalResult(mrOk); });
    bool stillOpen = false;
    WithFormOpen([&] {
        PressKey(&form, Qt::Key_Return);
        PressKey(&form, Qt::Key_Escape);
        stillOpen = form.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(form.ModalResult(), mrCancel);
}

TEST_F(KeyPreviewTest, AFormThatEscClosesClosesBeforeAnyHandlerSeesTheKey) {
    // With SetEscapeCloses, Esc closes the form before onKeyDown runs, so the handler that would
    // consume it never sees it: keysDown holds only A, and the form closes once.
    form.SetEscapeCloses(true);
    form.onKeyDown = [](int& qtKey) {
        if (qtKey == Qt::Key_Escape)
            qtKey = 0; // would keep the form open, were it asked
    };
    OnNextModal([&](QWidget*) {
        TypeText(&form, "a");
        PressKey(&form, Qt::Key_Escape);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.keysDown, (std::vector<int>{Qt::Key_A}));
    EXPECT_EQ(form.pressed, "a");
    EXPECT_EQ(form.closes, 1);
}

TEST_F(KeyPreviewTest, ControlsAddedLaterArePreviewedToo) {
    // The edit is created after the form and inside a nested widget, yet its 'q' is still
    // filtered.
    auto* holder = new QWidget(&form);
    form.layout()->addWidget(holder);
    auto* later = new QLineEdit(holder);
    form.onKeyPress = [](char& key) {
        if (key == 'q')
            key = 0;
    };
    WithFormOpen([&] {
        later->setFocus();
        TypeText(&form, "pq");
    });
    EXPECT_EQ(form.pressed, "pq");
    EXPECT_EQ(later->text(), "p");
}

TEST_F(KeyPreviewTest, AThrowingHandlerShowsTheErrorAndSwallowsTheKey) {
    // The exception becomes a single error box in the recorder; the '9' never reaches the edit,
    // and the form stays open.
    form.onKeyPress = [](char& key) {
        if (key == '9')
            throw Exception("Unable to open com port");
    };
    bool stillOpen = false;
    WithFormOpen([&] {
        TypeText(&form, "19");
        stillOpen = form.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(form.edit->text(), "1");
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Unable to open com port");
}

TEST_F(KeyPreviewTest, EscHandledByTheFormClosesIt) {
    // 27 is Esc's character code; calling Close from inside the handler ends ShowModal with
    // mrCancel.
    form.onKeyPress = [&](char& key) {
        if (key == 27)
            form.Close();
    };
    OnNextModal([&](QWidget*) { PressKey(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.closes, 1);
}

} // namespace
