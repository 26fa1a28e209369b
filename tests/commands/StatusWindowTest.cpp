/*
 * Tests the status part of TFormFP: the status of the last reply shown as twelve hex digits, and
 * six groups of six checkboxes ticked from its bits. The boxes are for reading only, Esc closes
 * the window, and the widgets can be found by their object names. ReplyWithStatus sends 74 through
 * a ScriptedPort to set that last reply, then puts the pty port back.
 */
#include "CommandsFixture.h"

#include "link/ScriptedPort.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <filesystem>

namespace {

class StatusWindow : public CommandsTest {
protected:
    // Collects the texts of checked boxes in byte order, then bit order within each byte.
    std::vector<std::string> Ticked() {
        std::vector<std::string> ticked;
        for (auto& byte : fp->CheckBit)
            for (QCheckBox* box : byte)
                if (box->isChecked())
                    ticked.push_back(box->text().toStdString());
        return ticked;
    }
    // The port and the captured status reference live only for this call, so PrinterPort is
    // restored before they go.
    void ReplyWithStatus(const std::uint8_t (&status)[6]) {
        ScriptedPort scripted;
        scripted.Responder = [&status](const ScriptedPort::Bytes& f, int) {
            return ReplyFrame(FrameSeq(f), FrameCmd(f), "", status);
        };
        PrinterPort = &scripted;
        fp->Record().SendCommand(74, "");
        PrinterPort = &port;
    }
};

TEST_F(StatusWindow, ShowsTheBitsOfTheLastReplyAndClosesOnEsc) {
    // Only the low six bits of each byte are shown: 0xA8 shows as 28 and 0x81 as 01. That gives
    // four ticked boxes: bit 0 of bytes 0 and 3, bit 1 of byte 2, and bits 3 and 5 of byte 5
    // minus... see Ticked.
    const std::uint8_t status[6] = {0x81, 0x80, 0x82, 0x80, 0x80, 0xA8};
    ReplyWithStatus(status);
    for (int showing = 0; showing < 2; ++showing) {
        OnNextModal([&](QWidget* modal) {
            ASSERT_EQ(modal, fp.get());
            EXPECT_EQ(fp->RecvStatus->text(), "010002000028");
            EXPECT_EQ(Ticked(), (std::vector<std::string>{"#SyntaxError", "PaperNearEnd", "IsFiscalized",
                                                          "SerialProgramm"}));
            // The boxes are for reading: a click changes nothing.
            ClickWidget(fp->CheckBit[1][0]);
            PressKey(fp.get(), Qt::Key_Space);
            EXPECT_FALSE(fp->CheckBit[1][0]->isChecked());
            if (showing == 0) {
                std::filesystem::create_directories("png");
                fp->grab().save("png/status-window.png");
            }
            PressKey(fp.get(), Qt::Key_Escape);
        });
        fp->ShowModal();
        EXPECT_FALSE(fp->isVisible());
    }
    EXPECT_EQ(fp->windowTitle(), "Status");
    EXPECT_EQ(fp->size(), QSize(830, 228));
    EXPECT_EQ(fp->GroupBajt[4]->title(), "4 - FiscalMemory");
}

TEST_F(StatusWindow, NoAcceptedReplyClearsEveryBox) {
    // 0x3F sets all six shown bits in each byte, so all 36 boxes are ticked. A later exchange
    // refused with a NAK leaves zeros and no ticks.
    const std::uint8_t status[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    ReplyWithStatus(status);
    fp->ShowReply();
    fp->ShowStatusBits();
    EXPECT_EQ(Ticked().size(), 36u);
    printer.faults().NakAfter(0);
    fp->Record().SendCommand(74, "");
    fp->ShowReply();
    fp->ShowStatusBits();
    EXPECT_EQ(fp->RecvStatus->text(), "000000000000");
    EXPECT_TRUE(Ticked().empty());
}

// The byte-0 boxes are named CheckBit0N. The others are named CheckBoxN, where N is
// (byte-1)*6+bit+1; for example, [5][5] gives 4*6+5+1=30.
TEST_F(StatusWindow, GroupsAndBoxesAreFoundByTheirNames) {
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(fp->findChild<QGroupBox*>(QString("GroupBajt%1").arg(b)), fp->GroupBajt[b]) << b;
    EXPECT_EQ(fp->findChild<QCheckBox*>("CheckBit05"), fp->CheckBit[0][5]);
    EXPECT_EQ(fp->findChild<QCheckBox*>("CheckBox1"), fp->CheckBit[1][0]);
    EXPECT_EQ(fp->findChild<QCheckBox*>("CheckBox7"), fp->CheckBit[2][0]);
    EXPECT_EQ(fp->findChild<QCheckBox*>("CheckBox30"), fp->CheckBit[5][5]);
}

} // namespace
