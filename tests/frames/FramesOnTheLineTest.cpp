// The frames the program sends for its whole operations, byte for byte as they crossed the line
// to the printer, against a recording kept in tests/frames/recorded. A change to how the program
// is built inside must leave what the printer hears as it was. The record is kept here, as in
// every test: delete all and the fill, which change the printer, begin with its identity read
// (command 90); the reads into a file read it on their own way and gain nothing.
//
// DANOVIK_RECORD_FRAMES=1 writes the recordings afresh instead of comparing.

#include "articles/ArticlesFixture.h"
#include "fiscal/FiscalFixture.h"
#include "service/ServiceFixture.h"
#include "tools/danovik_cmd_lib.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// One request frame a line: printable bytes as they are, the others (and the backslash) as \xHH.
// A frame's length follows from its LEN byte.
std::string FrameLines(const std::string& bytes) {
    std::string text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = bytes.size() - at;
        if (bytes[at] == '\x01' && at + 1 < bytes.size())
            length = std::min(length, static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) -
                                          0x24 + 10);
        for (char c : bytes.substr(at, length)) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b > 0x7E || c == '\\') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                text += hex;
            } else {
                text += c;
            }
        }
        text += '\n';
        at += length;
    }
    return text;
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RecordingPath(const std::string& name) {
    return std::string(DANOVIK_FRAMES_DIR) + "/" + name + ".txt";
}

class FramesOnTheLine : public ServiceTest, public ArticlesTest, public FiscalTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        CreateServiceWindows();
        CreateArticleWindows();
        CreateFiscalWindows();
        hostTime = LocalTime(2026, 12, 13, 10, 0, 0);
        StartFromTheFirstSequenceNumber();
    }
    void TearDown() override {
        DestroyFiscalWindows();
        DestroyArticleWindows();
        DestroyServiceWindows();
        CommandsTest::TearDown();
    }

    void StartFromTheFirstSequenceNumber();

    // Runs the operation with the printer recording what it hears, and compares that with the
    // recording of the same name.
    void ExpectFrames(const std::string& name, const std::function<void()>& operation) {
        printer.RecordHostBytes(true);
        operation();
        const std::string frames = FrameLines(printer.HostBytes());
        printer.RecordHostBytes(false);
        if (std::getenv("DANOVIK_RECORD_FRAMES")) {
            std::ofstream(RecordingPath(name), std::ios::binary) << frames;
            return;
        }
        std::ifstream in(RecordingPath(name), std::ios::binary);
        ASSERT_TRUE(in) << RecordingPath(name);
        std::stringstream recorded;
        recorded << in.rdbuf();
        EXPECT_EQ(frames, recorded.str()) << name;
    }

    InTemporaryDirectory directory;
};

TEST_F(FramesOnTheLine, OfTheWholeOperationsAreTheRecordedOnes) {
    ExpectFrames(
        "dump",
        [this] {
            dialogs.QueueAnswer(mrOk);
            char key = '9';
            FormServMenuTest->FormKeyPress(key);
        });
    ExpectFrames("fiscal-data", [] { FormServMenuFisk->SaveFiscalData(); });
    ExpectFrames("fill", [this] {
        FormServArt->LEOd->SetText("100");
        FormServArt->LEKoliko->SetText("25");
        FormServArt->BitBtn1Click();
    });
    ExpectFrames("plu-list", [this] {
        dialogs.QueueAnswer(mrOk);
        char key = '6';
        FormServMenuArt->FormKeyPress(key);
    });
    ExpectFrames("delete-all", [this] {
        dialogs.QueueAnswer(mrOk);
        char key = '2';
        FormServMenuArt->FormKeyPress(key);
    });
    // Each operation ended as it does on a printer that answers.
    for (const auto& box : dialogs.Boxes())
        EXPECT_NE(box.kind, BoxKind::Error) << box.text.toStdString();
}

// danovik-cmd runs the same operations: the printer hears the same commands, and the files are
// the windows' files byte for byte.
TEST_F(FramesOnTheLine, TheCommandLineSendsWhatTheWindowsSendAndWritesTheSameFiles) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "004321"; });
    struct Case {
        const char* name;
        std::function<void()> window;
        danovik_cmd::Operation what;
        std::string file;
    };
    const Case cases[] = {
        {"dump",
         [this] {
             dialogs.QueueAnswer(mrOk);
             char key = '9';
             FormServMenuTest->FormKeyPress(key);
         },
         danovik_cmd::Operation::Dump, "AG004321_FMDump.txt"},
        {"plu-list",
         [this] {
             dialogs.QueueAnswer(mrOk);
             char key = '6';
             FormServMenuArt->FormKeyPress(key);
         },
         danovik_cmd::Operation::PluList, "AG004321_PLU.txt"},
        {"fiscal-data", [] { FormServMenuFisk->SaveFiscalData(); }, danovik_cmd::Operation::FiscalData,
         "AG004321_" + printer.WithModel([](sim::PrinterModel& m) { return m.State().Pib; }) + ".txt"},
    };
    for (const Case& c : cases) {
        printer.ClearRequests();
        c.window();
        const auto windowRequests = Received();
        const std::string windowFile = ReadFile(c.file);
        std::filesystem::remove(c.file);

        printer.ClearRequests();
        danovik_cmd::Arguments args;
        args.Port = printer.DevicePath();
        args.What = c.what;
        std::ostringstream out, err;
        TComPort cmdPort;
        cmdPort.Port = printer.DevicePath();
        port.Close(); // the device is the tool's now
        EXPECT_EQ(danovik_cmd::Run(args, cmdPort, out, err), 0) << c.name << ": " << err.str();
        cmdPort.Close();
        EXPECT_EQ(Received(), windowRequests) << c.name;
        EXPECT_FALSE(windowFile.empty()) << c.name;
        EXPECT_EQ(ReadFile(c.file), windowFile) << c.name;
    }
}

} // namespace

void FramesOnTheLine::StartFromTheFirstSequenceNumber() {
    ProgramLink().FrameSequence = 31;
}
