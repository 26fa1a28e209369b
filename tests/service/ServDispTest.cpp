#include "ServiceFixture.h"

#include <QPushButton>

namespace {

const char* const Pattern = "01234567890123456789";

struct LinesCase {
    const char* name;
    QString upper, lower;
    std::string upperBytes, lowerBytes;
};

class DisplayLines : public ServiceTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(DisplayLines, EnterChecksTheDisplayThenSendsBothLinesAsTheyStand) {
    const auto& c = GetParam();
    if (!c.upper.isNull()) {
        disp->LEGore->SetText(c.upper);
        disp->LEDole->SetText(c.lower);
    }
    char key = 13;
    disp->FormKeyPress(key);
    EXPECT_EQ(key, 0);

    EXPECT_EQ(Received(), (Sends{{62, ""}, {90, ""}, {47, c.upperBytes}, {35, c.lowerBytes}}));
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(messages.empty());
    printer.WithModel([&](sim::PrinterModel& m) {
        EXPECT_EQ(m.State().DisplayUpper, c.upperBytes);
        EXPECT_EQ(m.State().DisplayLower, c.lowerBytes);
    });
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayLines,
                         ::testing::Values(LinesCase{"TheInitialPattern", QString(), QString(), Pattern,
                                                     Pattern},
                                           LinesCase{"BlanksKeptAndAnEmptyLineSentEmpty", "  Dobar dan  ", "",
                                                     "  Dobar dan  ", ""},
                                           LinesCase{"CyrillicAsPrinterBytes", QString::fromUtf8("Добар дан"),
                                                     QString::fromUtf8("Ђак"),
                                                     "\xC4\xEE\xE1\xE0\xF0 \xE4\xE0\xED", "\x80\xE0\xEA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, AnUnpluggedDisplayGetsTheWarningAndNoDisplayCommand) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().DisplayConnected = false; });
    disp->BitBtn1Click();

    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Povezite Display!");
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(Received(), (Sends{{62, ""}}));
}

struct LineFailure {
    const char* name;
    int answered; // requests the printer answers before it refuses every frame
    const char* message;
    std::vector<int> run;
};

class DisplayLineFailure : public ServiceTest, public ::testing::WithParamInterface<LineFailure> {};

TEST_P(DisplayLineFailure, ShowsTheErrorBoxAndSendsNothingAfterTheFailedLine) {
    const auto& c = GetParam();
    printer.faults().NakAfter(c.answered);
    disp->BitBtn1Click();

    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              std::string(c.message) +
                  "\nStampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000");
    std::vector<int> run;
    for (const auto& r : Requests())
        run.push_back(r.Command);
    EXPECT_EQ(run, c.run);
    // One command refused four times: nothing was tried after it.
    EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
}

INSTANTIATE_TEST_SUITE_P(Lines, DisplayLineFailure,
                         // The display check, the record's identity read, then the lines.
                         ::testing::Values(LineFailure{"Upper", 2, "Komanda 47 - Display gore", {62, 90}},
                                           LineFailure{
                                               "Lower", 3, "Komanda 47 - Display dole", {62, 90, 47}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, EnterAnywhereAndTheButtonSendOnceEachAndLeaveTheWindowOpen) {
    bool stayedOpen = true;
    OnNextModal([&](QWidget* w) {
        ASSERT_EQ(w, disp.get());
        for (QWidget* control :
             {static_cast<QWidget*>(disp->LEGore->Edit()), static_cast<QWidget*>(disp->LEDole->Edit()),
              static_cast<QWidget*>(disp->BitBtn1)}) {
            control->setFocus();
            PressKey(w, Qt::Key_Return);
            stayedOpen = stayedOpen && disp->isVisible();
        }
        ClickWidget(disp->BitBtn1);
        stayedOpen = stayedOpen && disp->isVisible();
        PressKey(w, Qt::Key_Escape);
    });
    disp->ShowModal();

    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(disp->isVisible());
    const auto sent = Received();
    // Each: the display check, the record's identity read, the two lines.
    ASSERT_EQ(sent.size(), 16u);
    for (size_t i = 0; i < sent.size(); i += 4) {
        EXPECT_EQ(sent[i].first, 62);
        EXPECT_EQ(sent[i + 1].first, 90);
        EXPECT_EQ(sent[i + 2], (std::pair<int, std::string>{47, Pattern}));
        EXPECT_EQ(sent[i + 3], (std::pair<int, std::string>{35, Pattern}));
    }
    // Enter did not reach the fields either.
    EXPECT_EQ(disp->LEGore->Text(), Pattern);
    EXPECT_EQ(disp->LEDole->Text(), Pattern);
}

TEST_F(ServiceTest, TypedTextStopsAtTwentyRefusesForeignCharactersAndSurvivesReopening) {
    OnNextModal([&](QWidget* w) {
        EXPECT_EQ(disp->LEGore->Text(), Pattern);
        EXPECT_EQ(disp->LEDole->Text(), Pattern);
        EXPECT_EQ(disp->ActiveControl(), disp->LEGore->Edit());
        // The whole first field is selected on opening: typing replaces it.
        TypeText(w, QString::fromUtf8("Ča中j za Ђорђа 1234567890"));
        PressKey(w, Qt::Key_Escape);
    });
    disp->ShowModal();

    const QString typed = QString::fromUtf8("aj za Ђорђа 12345678");
    QString upperSeen, lowerSeen;
    OnNextModal([&](QWidget* w) {
        upperSeen = disp->LEGore->Text();
        lowerSeen = disp->LEDole->Text();
        PressKey(w, Qt::Key_Return);
        PressKey(w, Qt::Key_Escape);
    });
    disp->ShowModal();

    EXPECT_EQ(upperSeen, typed);
    EXPECT_EQ(lowerSeen, Pattern);
    const auto sent = Received();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], (std::pair<int, std::string>{47, "aj za \x80\xEE\xF0\x90\xE0 12345678"}));
}

} // namespace
