/*
 * Drives the fiscal memory dump from the service menu against the simulated printer, and checks
 * what is sent, which file is written and which boxes appear. A dump reads all 2048 blocks with
 * command 116 and then sends command 90. It writes one CR LF line per block, "address : data",
 * into a file named from the IBFM digits. The tests cover cancelling at the first box, a second
 * dump replacing the first, a printer that stops answering or falls silent, a stop from the
 * progress window, refused blocks, an unwritable file or folder, and a failed command 90. Each
 * test runs in its own temporary directory.
 */
#include "ServiceFixture.h"
#include "windowbase/OutputFolderFixture.h"

#include "base/Exception.h"
#include "commands/LongWork.h"
#include "operations/FiscalMemoryDump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// This is the first box's text; Cancel on it ends the dump before anything is sent.
const char* const Prompt = "Operacija citanja traje oko 5 minuta.\nDa li zelite da nastavite?";

// The box names the file with its full path: the test runs in the directory the file goes to.
QString SuccessText(const std::string& fileName) {
    const std::string path = (std::filesystem::current_path() / fileName).string();
    return QString::fromStdString("Operacija citanja je uspesno izvrsena.\nFile\n\t" + path +
                                  "\nse nalazi u direktorijumu iz koga je startovan program.");
}

// Gives five hex digits of the block's byte address: block 1 is 00040, block 99 is 018C0, and
// block 2047 is 1FFC0. The eight-byte buffer holds the five digits and the terminator.
std::string Address(int block) {
    char text[8];
    std::snprintf(text, sizeof text, "%05X", block * 64);
    return text;
}

// The lines of a text whose every line ends with CR LF; a bare CR or LF fails the test.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    // Splits at each CR LF, so "a\r\nb\r\n" gives a and b. A line that holds a lone CR or LF is
    // kept, but fails the check below.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        // Text after the last CR LF has no line ending; it is dropped and the test fails.
        if (end == std::string::npos) {
            ADD_FAILURE() << "the last line has no CR LF";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "line " << lines.size();
        start = end + 2;
    }
    return lines;
}

// name is the test's own name, ibfm what the printer reports, and file the name the dump should
// use.
struct NameCase {
    const char* name;
    std::string ibfm;
    std::string file;
};

class DumpFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DumpFileName, TakesTheSixDigitsAfterThePrefix) {
    EXPECT_EQ(FiscalMemoryDumpName(GetParam().ibfm), GetParam().file);
}

// The two prefix bytes become AG in the name. With no digits after them, or with only part of the
// prefix, the name is AG_FMDump.txt. More than six digits are cut to six, and the six bytes
// "../x/." come out as "___x_.".
INSTANTIATE_TEST_SUITE_P(Ibfm, DumpFileName,
                         ::testing::Values(NameCase{"Written",
                                                    "\xC0\xC3"
                                                    "123456",
                                                    "AG123456_FMDump.txt"},
                                           NameCase{"NeverWritten", "", "AG_FMDump.txt"},
                                           NameCase{"OnlyPartOfThePrefix", "\xC0", "AG_FMDump.txt"},
                                           NameCase{"OnlyThePrefix", "\xC0\xC3", "AG_FMDump.txt"},
                                           NameCase{"Short",
                                                    "\xC0\xC3"
                                                    "12",
                                                    "AG12_FMDump.txt"},
                                           NameCase{"LongerThanSixDigits",
                                                    "\xC0\xC3"
                                                    "123456789",
                                                    "AG123456_FMDump.txt"},
                                           NameCase{"PathCharactersMadeHarmless",
                                                    "\xC0\xC3"
                                                    "../x/.",
                                                    "AG___x_._FMDump.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

class FiscalMemoryDumpTest : public ServiceTest {
protected:
    // Entry 9 of the service menu starts the dump. The call comes back once the dump and its boxes
    // are done, which is why each test checks results right after it.
    void Dump() {
        char key = '9';
        testMenu->FormKeyPress(key);
    }

    // Each block's line as the simulated printer answers its read now.
    std::vector<std::string> PrinterLines() {
        std::vector<std::string> lines;
        // Reads each block straight from the model, in the file's own line format. The expected
        // lines therefore follow whatever the model holds at that moment, including records added
        // between dumps.
        printer.WithModel([&](sim::PrinterModel& m) {
            for (int block = 0; block < 2048; ++block)
                lines.push_back(Address(block) + " : " + m.Execute(116, Address(block) + ",64").Data);
        });
        return lines;
    }

    // Each test runs in its own temporary directory; Names and Contents look at the files there.
    InTemporaryDirectory dir;
};

TEST_F(FiscalMemoryDumpTest, CancelInTheFirstBoxSendsNothingAndWritesNothing) {
    dialogs.QueueAnswer(mrCancel);
    Dump();

    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(dialogs.Boxes()[0].text, Prompt);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(FiscalMemoryDumpTest, WritesEveryBlocksReplyUnchangedAndASecondDumpReplacesTheFirst) {
    const std::string name = "AG001234_FMDump.txt";
    Dump();

    const auto requests = Requests();
    // 2048 block reads, one per block in address order, plus the command 90 that follows them.
    ASSERT_EQ(requests.size(), 2049u);
    for (int block = 0; block < 2048; ++block) {
        ASSERT_EQ(requests[block].Command, 116) << "block " << block;
        ASSERT_EQ(requests[block].Data, Address(block) + ",64") << "block " << block;
    }
    // Command 90 goes out after the last block, and its reply supplies the IBFM for the file name;
    // the refused-90 test falls back to AG_FMDump.txt.
    EXPECT_EQ(requests[2048].Command, 90);
    EXPECT_EQ(requests[2048].Data, "1");

    const std::string first = dir.Contents(name);
    const auto lines = CrLfLines(first);
    ASSERT_EQ(lines.size(), 2048u);
    EXPECT_EQ(lines, PrinterLines());
    EXPECT_EQ(lines.front().substr(0, 18), "00000 : 4B52363030"); // "KR600", the memory's header
    EXPECT_EQ(lines[1].substr(0, 8), "00040 : ");
    // The last block's 64 bytes read as all FF, which is 128 hex digits.
    EXPECT_EQ(lines.back(), "1FFC0 : " + std::string(128, 'F'));

    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].text, Prompt);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[1].text, SuccessText(name));
    EXPECT_TRUE(messages.empty());

    // A daily closing adds a record to the fiscal memory; the next dump holds it.
    printer.WithModel([](sim::PrinterModel& m) {
        EXPECT_FALSE(m.Execute(69, "0").Status.Test(sim::status::GeneralError));
    });
    Dump();
    const std::string second = dir.Contents(name);
    EXPECT_NE(second, first);
    EXPECT_EQ(CrLfLines(second), PrinterLines());
    // The second dump overwrites the same file, so the directory still holds one name. Each dump
    // shows two boxes, which makes four.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
    EXPECT_EQ(dialogs.Boxes().size(), 4u);
}

// The text of the box that ends a dump whose printer stopped answering at block 100.
std::string LostAtBlock100(const std::string& result) {
    // Block 100 counts from 1: it is index 99, at 99 * 64 = 6336, which is 018C0 in hex. The
    // status shown is all zeros.
    return "Stampac je prestao da odgovara kod bloka 100 od 2048 (adresa 018C0).\nFile nije upisan.\n\n" +
           result + "\n\nStatus: 000000000000";
}

// A printer that goes away mid-dump: the first block it does not answer ends the dump, with no
// file (an earlier one stays) and a box that names the block.
TEST_F(FiscalMemoryDumpTest, APrinterThatStopsAnsweringEndsTheDumpAtThatBlockAndNoFileIsWritten) {
    // The earlier file has the name a dump without an IBFM would use, since command 90 is never
    // reached. It must come through the failed dump byte for byte.
    const std::string earlier = "an earlier dump\r\n";
    std::ofstream(dir.Path() / "AG_FMDump.txt", std::ios::binary) << earlier;
    const int answered = 99;
    // The printer answers 99 exchanges, blocks 0 to 98, and then refuses with NAK.
    printer.faults().NakAfter(answered);
    Dump();

    ASSERT_EQ(Requests().size(), static_cast<size_t>(answered));
    // Only the block that found the printer gone was tried, with its retries; nothing after it.
    EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
    EXPECT_EQ(dir.Contents("AG_FMDump.txt"), earlier);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"AG_FMDump.txt"});
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(),
              LostAtBlock100("Stampac javlja greske u komunikaciji - proverite kabl!"));
    // The lost printer is reported in a box, not by ending the program, and the progress window is
    // gone afterwards.
    EXPECT_FALSE(Application::Terminated());
    EXPECT_EQ(LongWork::Window(), nullptr);
}

// The dump runs with the progress window up; stopping it, by any of its three ways, ends the
// reads after the exchange under way and writes nothing.
struct StopCase {
    const char* name;
    std::function<void(TFormProgress*)> stop;
};

class DumpStopped : public FiscalMemoryDumpTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DumpStopped, AfterTheExchangeUnderWayWithNoFileAndTheEarlierOneKept) {
    const std::string earlier = "an earlier dump\r\n";
    // The earlier file has the name this dump would write, so a stop that still wrote a file would
    // replace it.
    std::ofstream(dir.Path() / "AG001234_FMDump.txt", std::ios::binary) << earlier;
    size_t sentAtStop = 0;
    QString stepAtStop, spentAtStop, leftAtStop;
    bool modal = false;
    // Polls every 5 ms from the event loop, which keeps running during the dump.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormProgress* window = LongWork::Window();
        // Acts only once at least 300 requests are out, so the window shows a block deep into the
        // dump. sentAtStop stays 0 until then, and it also keeps the stop from being given twice.
        if (window == nullptr || sentAtStop > 0 || Requests().size() < 300)
            return;
        // The progress window must be the active modal widget while the blocks are read.
        modal = window->isVisible() && QApplication::activeModalWidget() == window;
        stepAtStop = window->LabelStep->text();
        spentAtStop = window->LabelSpent->text();
        leftAtStop = window->LabelLeft->text();
        sentAtStop = Requests().size();
        GetParam().stop(window);
    });
    watch.start();
    Dump();
    watch.stop();

    ASSERT_GT(sentAtStop, 0u) << "the progress window was never seen";
    EXPECT_TRUE(modal);
    EXPECT_TRUE(stepAtStop.startsWith("Blok ") && stepAtStop.contains(" od 2048 (adresa "))
        << stepAtStop.toStdString();
    EXPECT_TRUE(spentAtStop.startsWith("Proteklo vreme: 0:")) << spentAtStop.toStdString();
    EXPECT_TRUE(leftAtStop.startsWith("Preostalo vreme: oko ")) << leftAtStop.toStdString();
    // At most the exchange that was under way when the stop came.
    EXPECT_LE(Requests().size(), sentAtStop + 1);
    EXPECT_EQ(Requests().back().Command, 116);
    EXPECT_EQ(dir.Contents("AG001234_FMDump.txt"), earlier);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Citanje je prekinuto.\nFile nije upisan.");
    EXPECT_EQ(LongWork::Window(), nullptr);
}

// The Cancel button, Esc and the window's close box are expected to end the dump the same way.
INSTANTIATE_TEST_SUITE_P(
    Ways, DumpStopped,
    ::testing::Values(StopCase{"CancelButton", [](TFormProgress* w) { ClickWidget(w->ButtonCancel); }},
                      StopCase{"Esc", [](TFormProgress* w) { PressKey(w, Qt::Key_Escape); }},
                      StopCase{"CloseBox", [](TFormProgress* w) { w->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The one test that waits out a silent printer (about 5.6 s): the window thread must go on
// handling events all the while, and the dump must end with that one block.
TEST_F(FiscalMemoryDumpTest, EventsGoOnWhileASilentPrinterIsWaitedForAndTheDumpEndsWithThatBlock) {
    // The printer answers 99 exchanges and then says nothing, so block 100 waits out its whole
    // timeout.
    printer.faults().SilentAfter(99);
    QElapsedTimer clock;
    qint64 last = -1, longest = 0, block100At = -1;
    QTimer tick;
    tick.setInterval(10);
    // Each tick keeps the longest gap between ticks; a gap above 250 ms means the event loop was
    // blocked. The first time the step label shows Blok 100 marks when the silent block began.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
        if (block100At < 0 && LongWork::Window() != nullptr &&
            LongWork::Window()->LabelStep->text().startsWith("Blok 100 "))
            block100At = now;
    });
    clock.start();
    tick.start();
    Dump();
    const qint64 ended = clock.elapsed();
    tick.stop();

    RecordProperty("longest_event_pause_ms", static_cast<int>(longest));
    std::printf("longest pause of the event loop: %lld ms; the dump ended %lld ms after block 100 began\n",
                static_cast<long long>(longest), static_cast<long long>(ended - block100At));
    EXPECT_LT(longest, 250);
    ASSERT_GE(block100At, 0);
    // The dump must end within 7 s of block 100 starting, so only that block is waited out and no
    // later one.
    EXPECT_LT(ended - block100At, 7000);
    EXPECT_EQ(Requests().size(), 99u);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(),
              LostAtBlock100("Stampac se ne javlja - proverite stampac i kabl!"));
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(FiscalMemoryDumpTest, RefusedBlocksKeepTheirEmptyLinesAndTheSuccessBoxCountsThem) {
    // The first 3 reads with command 116 are refused, so blocks 0 to 2 get no data.
    printer.faults().Refuse(116, 3);
    Dump();

    const auto lines = CrLfLines(dir.Contents("AG001234_FMDump.txt"));
    ASSERT_EQ(lines.size(), 2048u);
    const auto printerLines = PrinterLines();
    for (int block = 0; block < 2048; ++block) {
        // A refused block keeps its line, with the address and an empty data part; every later
        // block matches the model.
        const std::string expected = block < 3 ? Address(block) + " : " : printerLines[block];
        ASSERT_EQ(lines[block], expected) << "block " << block;
    }
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].text,
              SuccessText("AG001234_FMDump.txt") + "\n\nBlokova koji nisu procitani: 3");
}

TEST_F(FiscalMemoryDumpTest, AFileThatCannotBeWrittenLeavesForTheProgramsErrorBoxWithoutTheSuccessBox) {
    // A directory with the file's name makes the write fail.
    std::filesystem::create_directory(dir.Path() / "AG001234_FMDump.txt");
    try {
        // The failure leaves Dump as an Exception for the program's error box, and no success box
        // is shown.
        Dump();
        ADD_FAILURE() << "the failed write was not raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "File " + (dir.Path() / "AG001234_FMDump.txt").string() +
                                   " nije upisan: na tom mestu je direktorijum.");
    }
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, Prompt);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"AG001234_FMDump.txt"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "AG001234_FMDump.txt"));
}

// Started from a folder it cannot write in, the dump asks for another once the technician has
// said yes and before the first block is read: not three minutes of reading for a file that has
// nowhere to go. The closing box names the chosen folder instead of the start folder.
TEST_F(FiscalMemoryDumpTest, AnUnwritableStartFolderIsReplacedBeforeTheFirstBlockIsRead) {
    // The chosen folder lies outside the temporary start directory.
    const fs::path chosen = dir.Outer() / "chosen";
    fs::create_directory(chosen);
    StartedFromUnwritableFolder started;
    DialogsNotingTheChoice<> watching(99);
    // sent is read at the moment the folder is chosen, so sentAtChoice counts the requests out by
    // then.
    watching.sent = [this] { return printer.Requests().size(); };
    watching.QueueFolder(QString::fromStdString(chosen.string()));
    Dump();

    // No requests had gone out by the choice: the folder is asked for before the first block read.
    EXPECT_EQ(watching.sentAtChoice, 0u);
    ASSERT_EQ(watching.Boxes().size(), 3u);
    EXPECT_EQ(watching.Boxes()[0].text, Prompt);
    EXPECT_EQ(watching.Boxes()[1].kind, BoxKind::Warning);
    EXPECT_EQ(watching.Boxes()[1].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_EQ(watching.Boxes()[2].kind, BoxKind::Information);
    EXPECT_EQ(watching.Boxes()[2].text.toStdString(),
              "Operacija citanja je uspesno izvrsena.\nFile\n\t" + (chosen / "AG001234_FMDump.txt").string() +
                  "\nse nalazi u direktorijumu " + chosen.string() + ".");
    EXPECT_EQ(CrLfLines(InTemporaryDirectory::Contents(chosen / "AG001234_FMDump.txt")), PrinterLines());
    EXPECT_EQ(Requests().size(), 2049u);
    EXPECT_TRUE(dir.Names().empty());
}

// The first OK answers the prompt and the second the warning that offers another folder. The
// folder dialog then gives none, so nothing is sent.
TEST_F(FiscalMemoryDumpTest, GivingUpOnAnotherFolderReadsNothing) {
    StartedFromUnwritableFolder started;
    dialogs.QueueAnswer(mrOk);
    dialogs.QueueAnswer(mrOk); // another folder, then none chosen in the dialog
    Dump();
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.FolderRequests().size(), 1u);
}

TEST_F(FiscalMemoryDumpTest, AFailedFiscalMemoryNumberReadIsShownAndTheDumpGoesToAGFMDump) {
    // The only command 90 is refused, so no IBFM comes back and the name falls back to
    // AG_FMDump.txt.
    printer.faults().Refuse(90, 1);
    Dump();

    ASSERT_EQ(messages.size(), 1u);
    // The refusal goes to the message list, starting with the command, then the error, then the
    // status. The dump itself still ends with the success box.
    EXPECT_EQ(messages[0].rfind("Komanda 90\nGreska 100!\n\nStatus: ", 0), 0u) << messages[0];
    EXPECT_FALSE(Application::Terminated());
    EXPECT_EQ(CrLfLines(dir.Contents("AG_FMDump.txt")), PrinterLines());
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_FALSE(dialogs.Boxes()[1].suppressed);
    EXPECT_EQ(dialogs.Boxes()[1].text, SuccessText("AG_FMDump.txt"));
}

} // namespace
