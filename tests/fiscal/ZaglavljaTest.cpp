/*
 * Tests the header-lines window: ten edit boxes filled from the printer's ten lines on opening,
 * sent with Button36Click, read again with Button26Click and restored from memory with
 * ButtonMemClick. Typed holds the lines as the boxes show them and TypedBytes the bytes the
 * printer holds for the same lines. One pair thus serves both ways: a read must turn the bytes
 * into the texts, and a write the texts into the bytes.
 */
#include "FiscalFixture.h"

namespace {

class ZaglavljaTest : public FiscalTest {
protected:
    std::vector<QString> Boxes() {
        std::vector<QString> texts;
        // Indexes texts up to LineCount, so Type needs at least that many entries.
        for (int k = 0; k < TFormZaglavlja::LineCount; ++k)
            texts.push_back(zaglavlja->HeaderEdit(k)->text());
        return texts;
    }
    void Type(const std::vector<QString>& texts) {
        for (int k = 0; k < TFormZaglavlja::LineCount; ++k)
            zaglavlja->HeaderEdit(k)->setText(texts[k]);
    }
    std::array<std::string, 10> PrinterLines() {
        return printer.WithModel([](sim::PrinterModel& m) { return m.State().Lines; });
    }
};

// The first line fills the thirty characters a box takes; spaces and empty lines must go through
// unchanged.
const std::vector<QString> Typed = {QString(30, 'W'),
                                    "  NIJE CENTRIRANO ",
                                    "",
                                    QString::fromUtf8("ПРОДАВНИЦА Ђ"),
                                    "4",
                                    "",
                                    "HVALA",
                                    "",
                                    "",
                                    "9"};
const std::array<std::string, 10> TypedBytes = {std::string(30, 'W'),
                                                "  NIJE CENTRIRANO ",
                                                "",
                                                "\xCF\xD0\xCE\xC4\xC0\xC2\xCD\xC8\xD6\xC0 \x80",
                                                "4",
                                                "",
                                                "HVALA",
                                                "",
                                                "",
                                                "9"};

TEST_F(ZaglavljaTest, OpeningReplacesTheDesignTextsWithThePrintersLines) {
    // Before opening, the box still shows its design text.
    EXPECT_EQ(zaglavlja->EditH0->text(), "I M E   K O R I S N I K A");
    printer.WithModel([](sim::PrinterModel& m) { m.State().Lines = TypedBytes; });
    zaglavlja->FormShow();
    EXPECT_EQ(Boxes(), Typed);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(requests[k].Command, 43);
        EXPECT_EQ(requests[k].Data, "I" + std::to_string(k));
    }
}

TEST_F(ZaglavljaTest, WriteSendsDigitAndTextUnchangedAndTheLinesReadBack) {
    Type(Typed);
    zaglavlja->Button36Click();
    // The record reads who the printer is for the row, then the ten lines go.
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests[0].Command, 90);
    requests.erase(requests.begin());
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(requests[k].Command, 43);
        // Each write is the line's index digit followed by its bytes, so an empty line sends the
        // digit alone.
        EXPECT_EQ(requests[k].Data, std::to_string(k) + TypedBytes[k]);
    }
    // One digit plus thirty characters.
    EXPECT_EQ(requests[0].Data.size(), 31u);
    EXPECT_EQ(requests[2].Data, "2");
    EXPECT_EQ(PrinterLines(), TypedBytes);
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(messages.empty());

    // Overwrites every box, so the read must bring the printer's lines back.
    Type(std::vector<QString>(10, "x"));
    zaglavlja->Button26Click();
    EXPECT_EQ(Boxes(), Typed);
}

TEST_F(ZaglavljaTest, MemBeforeAnyWriteEmptiesEveryBox) {
    zaglavlja->FormShow();
    // Cleared so that the Mem check below can show it sends nothing.
    printer.ClearRequests();
    zaglavlja->ButtonMemClick();
    // Nothing has been written yet, so memory gives ten empty boxes.
    EXPECT_EQ(Boxes(), std::vector<QString>(10));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ZaglavljaTest, MemAfterARefusedWriteBringsBackWhatWasTyped) {
    const auto before = PrinterLines();
    // Refusing the first header write leaves the printer's lines as they were and shows one error
    // box.
    printer.faults().Refuse(43, 1);
    Type(Typed);
    zaglavlja->Button36Click();
    EXPECT_EQ(PrinterLines(), before);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.Boxes()[0].text.startsWith("Zadavanje Zaglavlja\nGreska 100!"));

    zaglavlja->Button26Click();
    // After the read the first box shows the printer's old line, not the typed one.
    EXPECT_EQ(Boxes()[0], QString::fromStdString(before[0]));
    printer.ClearRequests();
    zaglavlja->ButtonMemClick();
    // Mem brings back what was typed for the refused write without asking the printer.
    EXPECT_EQ(Boxes(), Typed);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ZaglavljaTest, AFailedReadLeavesEmptyBoxesAndNoMessage) {
    // Four spoiled replies for each of the ten reads; the boxes end empty with no box and no
    // message.
    printer.faults().BadChecksum(4 * 10);
    zaglavlja->Button26Click();
    EXPECT_EQ(Boxes(), std::vector<QString>(10));
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ZaglavljaTest, BoxesTakeThirtyTypedCharacters) {
    QLineEdit* edit = zaglavlja->EditH5;
    edit->clear();
    // Of 35 typed characters the box keeps the first 30.
    TypeText(edit, QString(35, 'a'));
    EXPECT_EQ(edit->text(), QString(30, 'a'));
}

} // namespace
