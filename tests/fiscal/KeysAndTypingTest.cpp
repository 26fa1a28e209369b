/*
 * Checks two behaviors the fiscal windows share: Escape closes each one as a cancel without any
 * box, and each edit whose text goes to the printer drops characters the printer's code page
 * cannot hold, whether typed or inserted. Cases reach the windows through their globals only when
 * the test runs, because the globals are set by FiscalTest::SetUp, after the cases are built.
 */
#include "FiscalFixture.h"

#include "support/ModalTestHelper.h"

namespace {

struct WindowCase {
    const char* name;
    // A lambda rather than a pointer, since the global is still null when the cases are built.
    std::function<TForm*()> window;
};

// Prints a case by its name so a failure names the window.
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeCloses : public FiscalTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EscapeCloses, TheWindow) {
    TForm* window = GetParam().window();
    bool wasShown = false;
    // wasShown is true only if the modal reached is this very window; a null modal gets no key
    // press.
    OnNextModal([&](QWidget* modal) {
        wasShown = modal == window;
        if (modal != nullptr)
            PressKey(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(window->ShowModal(), mrCancel);
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, EscapeCloses,
                         ::testing::Values(WindowCase{"Pib", [] { return FormPib; }},
                                           WindowCase{"Ibfm", [] { return FormIbfmFPNumber; }},
                                           WindowCase{"Vreme", [] { return FormVreme; }},
                                           WindowCase{"Zaglavlja", [] { return FormZaglavlja; }},
                                           WindowCase{"Porezi", [] { return FormPorezi; }},
                                           WindowCase{"Fiskalizacija", [] { return FormFiskalizacija; }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
    const char* name;
    std::function<QLineEdit*()> edit;
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class TypedText : public FiscalTest, public ::testing::WithParamInterface<EditCase> {};

// What the technician types goes to the printer in its code page: a character it cannot hold
// is refused at the edit, typed or pasted, and never becomes another byte.
TEST_P(TypedText, KeepsOnlyCharactersThePrinterCanTake) {
    // Clears first so the expected text depends only on what is typed here.
    QLineEdit* edit = GetParam().edit();
    edit->clear();
    // Of the five characters ő and 中 are dropped, and "1", "2" and "€" kept.
    TypeText(edit, QString::fromUtf8("1ő2中€"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("12€"));
    // An insert holding any character the printer cannot take adds nothing at all: "3ő" does not
    // even add the 3.
    edit->insert(QString::fromUtf8("3ő"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("12€"));
    // Ђ is kept, so a Cyrillic letter is accepted beside €.
    edit->insert(QString::fromUtf8("Ђ"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("12€Ђ"));
}

INSTANTIATE_TEST_SUITE_P(Edits, TypedText,
                         ::testing::Values(EditCase{"Pib", [] { return FormPib->LEditPib->Edit(); }},
                                           EditCase{"Ibfm",
                                                    [] { return FormIbfmFPNumber->LEditIbfm->Edit(); }},
                                           EditCase{"HeaderLine", [] { return FormZaglavlja->EditH3; }},
                                           EditCase{"FooterLine", [] { return FormZaglavlja->EditH9; }},
                                           EditCase{"Rate", [] { return FormPorezi->RateEdit(5)->Edit(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
