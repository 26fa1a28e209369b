/*
 * Tests the PIB and IBFM windows over the simulated printer: what each reads and shows on opening,
 * how a typed value is checked before anything is sent, and the box that reports the printer's
 * answer. Expected sends for writes pass through WithIdentityRead, while cases stopped in the
 * window expect no sends at all. Refusal builds the printer's status text for refused writes, so
 * those cases differ only in the last two characters.
 */
#include "FiscalFixture.h"

namespace {

// The fiscal-memory number's prefix as the printer stores it: Cyrillic "AG" in Windows-1251.
const std::string AG = "\xC0\xC3";

using Sent = Sends;

// What the printer refuses with: general error, not allowed now, and the identity bits of the
// demonstration printer in byte 5 (groups enabled; the fiscal-memory number confirmed or not;
// fiscalized or not).
std::string Refusal(const char* byte5) {
    // Refusal("38") gives "Greska 100!\n\nStatus: 200200000038".
    return std::string("Greska 100!\n\nStatus: 2002000000") + byte5;
}

TEST_F(FiscalTest, PibWindowOpensWithThePrintersNumberSelected) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().Pib = "123456789"; });
    pib->FormShow();
    EXPECT_EQ(pib->LEditPib->Text(), "123456789");
    // The whole number is selected, so anything typed replaces it.
    EXPECT_EQ(pib->LEditPib->Edit()->selectedText(), "123456789");
    EXPECT_EQ(Received(), (Sent{{99, ""}}));
    // The edit takes at most nine characters, matching the length the write requires.
    EXPECT_EQ(pib->LEditPib->MaxLength(), 9);
}

struct PibCase {
    const char* name;
    QString typed;
    bool fiscalized;
    Sent sent;
    BoxKind kind;
    std::string text;
};

void PrintTo(const PibCase& c, std::ostream* out) {
    *out << c.name;
}

class PibWrite : public FiscalTest, public ::testing::WithParamInterface<PibCase> {};

TEST_P(PibWrite, ChecksTheLengthSendsTheTextUnchangedAndReports) {
    const auto& c = GetParam();
    printer.WithModel([&](sim::PrinterModel& m) { m.State().Fiscalized = c.fiscalized; });
    // The window is not opened, so nothing is read first and Received() holds only what the write
    // button sent.
    pib->LEditPib->SetText(c.typed);
    pib->ButtonUpisiClick();
    // An empty expected list means the length check stopped the write before any exchange.
    EXPECT_EQ(Received(), c.sent.empty() ? c.sent : WithIdentityRead(c.sent));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, c.kind);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), c.text);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(pib->LEditPib->Text(), c.typed) << "the typed text stays for another try";
}

// Eight characters and an empty edit are refused in the window, and so is any length other than
// nine; nine characters go out as command 98, and the box shows either success or the printer's
// error text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PibWrite,
    ::testing::Values(
        PibCase{"EightCharacters", "12345678", false, {}, BoxKind::Error, "PIB mora biti duzine 9!"},
        PibCase{"Empty", "", false, {}, BoxKind::Error, "PIB mora biti duzine 9!"},
        PibCase{"Nine", "987654321", false, {{98, "987654321"}}, BoxKind::Information, "PIB je zadat!"},
        // Any nine characters go out as typed, in the printer's code page; this
        // printer takes digits only.
        PibCase{"NineWithCyrillic",
                QString::fromUtf8(" 1234567Ж"),
                false,
                {{98, " 1234567\xC6"}},
                BoxKind::Error,
                "Greska 100!\n\nStatus: 210000000030"},
        PibCase{"RefusedByAFiscalizedPrinter",
                "987654321",
                true,
                {{98, "987654321"}},
                BoxKind::Error,
                Refusal("38")}),
    [](const auto& info) { return std::string(info.param.name); });

// A written PIB stays: clearing the edit and reopening reads it back from the printer.
TEST_F(FiscalTest, AWrittenTaxNumberReadsBack) {
    pib->LEditPib->SetText("555666777");
    pib->ButtonUpisiClick();
    pib->LEditPib->SetText("");
    pib->FormShow();
    EXPECT_EQ(pib->LEditPib->Text(), "555666777");
}

struct IbfmShowCase {
    const char* name;
    std::string stored;
    QString shown;
};

void PrintTo(const IbfmShowCase& c, std::ostream* out) {
    *out << c.name;
}

class IbfmShow : public FiscalTest, public ::testing::WithParamInterface<IbfmShowCase> {};

TEST_P(IbfmShow, ShowsCharactersThreeToEightOfField4) {
    printer.WithModel([&](sim::PrinterModel& m) { m.State().Ibfm = GetParam().stored; });
    // The edit is filled with 999999 first, so each case proves that opening replaces it, even
    // with an empty field.
    ibfm->LEditIbfm->SetText("999999");
    ibfm->FormShow();
    EXPECT_EQ(ibfm->LEditIbfm->Text(), GetParam().shown);
    EXPECT_EQ(Received(), (Sent{{90, ""}}));
}

// The shown text is what follows the two prefix bytes, at most six characters: "12345678" after
// the prefix shows as "123456", while a prefix-only or empty field shows nothing.
INSTANTIATE_TEST_SUITE_P(Fields, IbfmShow,
                         ::testing::Values(IbfmShowCase{"Stored", AG + "001234", "001234"},
                                           IbfmShowCase{"Short", AG + "12", "12"},
                                           IbfmShowCase{"PrefixOnly", AG, ""},
                                           IbfmShowCase{"NeverWritten", "", ""},
                                           IbfmShowCase{"Longer", AG + "12345678", "123456"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed read only clears the edit: no message and no box, unlike the fiscalization window,
// which reports each failed read.
TEST_F(FiscalTest, IbfmWindowOpensEmptyAndSilentWhenThePrinterFails) {
    printer.faults().BadChecksum(4);
    ibfm->LEditIbfm->SetText("999999");
    ibfm->FormShow();
    EXPECT_EQ(ibfm->LEditIbfm->Text(), "");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

struct IbfmWriteCase {
    const char* name;
    QString typed;
    // Optional; when set it puts a fault or a model change on the printer before the write.
    std::function<void(sim::PtyPrinter&)> setUp;
    Sent sent;
    BoxKind kind;
    std::string text;
};

void PrintTo(const IbfmWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class IbfmWrite : public FiscalTest, public ::testing::WithParamInterface<IbfmWriteCase> {};

TEST_P(IbfmWrite, SendsThePrefixAndTheDigitsThenConfirms) {
    const auto& c = GetParam();
    if (c.setUp)
        c.setUp(printer);
    ibfm->LEditIbfm->SetText(c.typed);
    ibfm->ButtonUpisiClick();
    EXPECT_EQ(Received(), c.sent.empty() ? c.sent : WithIdentityRead(c.sent));
    // Six digits are a write, which asks first (answered Yes here); fewer are refused before.
    const std::size_t asked = c.typed.size() == 6 ? 1 : 0;
    ASSERT_EQ(dialogs.Boxes().size(), asked + 1);
    if (asked)
        EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes().back().kind, c.kind);
    EXPECT_EQ(dialogs.Boxes().back().text.toStdString(), c.text);
    EXPECT_EQ(ibfm->LEditIbfm->Text(), c.typed);
    // The lost link must end in its box, with the program still running.
    EXPECT_FALSE(Application::Terminated());
}

// Fewer than six digits are refused in the window; six send 91 with the count, the prefix and the
// digits, then 92 to confirm, and a refused 91 stops before 92 is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, IbfmWrite,
    ::testing::Values(
        IbfmWriteCase{
            "FiveCharacters", "12345", {}, {}, BoxKind::Information, "IBFM mora da ima tacno 6 cifara!"},
        IbfmWriteCase{"Six",
                      "987654",
                      {},
                      {{91, "8," + AG + "987654"}, {92, "00000000"}},
                      BoxKind::Information,
                      "IBFM je zadat!"},
        IbfmWriteCase{"FirstStepRefused",
                      "987654",
                      [](sim::PtyPrinter& p) {
                          p.WithModel([](sim::PrinterModel& m) { m.State().Fiscalized = true; });
                      },
                      {{91, "8," + AG + "987654"}},
                      BoxKind::Error,
                      Refusal("38")},
        IbfmWriteCase{"SecondStepRefused",
                      "987654",
                      [](sim::PtyPrinter& p) { p.faults().Refuse(92, 1); },
                      {{91, "8," + AG + "987654"}, {92, "00000000"}},
                      BoxKind::Error,
                      Refusal("10")},
        // A direct exchange reports a lost link in its box and never ends the program.
        IbfmWriteCase{"LinkLost",
                      "987654",
                      [](sim::PtyPrinter& p) { p.faults().NakAfter(0); },
                      {},
                      BoxKind::Error,
                      "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a write the model holds the prefixed number with nothing pending, and reopening shows just
// the six digits.
TEST_F(FiscalTest, AWrittenIbfmIsConfirmedAndReadsBack) {
    ibfm->LEditIbfm->SetText("024680");
    ibfm->ButtonUpisiClick();
    printer.WithModel([](sim::PrinterModel& m) {
        EXPECT_EQ(m.State().Ibfm, AG + "024680");
        EXPECT_FALSE(m.State().IbfmPending);
    });
    ibfm->LEditIbfm->SetText("");
    ibfm->FormShow();
    EXPECT_EQ(ibfm->LEditIbfm->Text(), "024680");
}

} // namespace
