#pragma once

#include "articles/ArticlesFixture.h"
#include "fiscal/FiscalFixture.h"
#include "service/ServiceFixture.h"

#include "commands/LongWork.h"
#include "ui/Application.h"

#include <QElapsedTimer>
#include <filesystem>
#include <string>
#include <vector>

// The windows of the three layers over one simulated printer, as the program has them, on a port
// with a fifth of the usual read and write time-outs: a printer that does not answer costs
// 1.12 s an exchange instead of 5.6 s. The port reaches the printer through a stable name (as
// /dev/serial/by-id gives an adapter), which follows the printer to its new pseudo-terminal when
// the adapter is plugged in again.
class FaultMatrixFixture : public ServiceTest, public ArticlesTest, public FiscalTest {
protected:
    static constexpr int TimeScale = 5;
    // One exchange with a printer that does not answer, at worst: four attempts of seven empty
    // one-byte reads and the read under way.
    static constexpr long long NoAnswerExchangeMs = 4 * 8 * (100 + 100) / TimeScale;

    void SetUp() override {
        CommandsTest::SetUp();
        CreateServiceWindows();
        CreateArticleWindows();
        CreateFiscalWindows();
        port.Timeouts = {100 / TimeScale, 100 / TimeScale, 100 / TimeScale, 100 / TimeScale,
                         1000 / TimeScale};
        PointStableNameAtThePrinter();
        port.Port = stableName.string();
        for (const char* name : EarlierFiles)
            std::ofstream(directory.Path() / name, std::ios::binary) << EarlierContents;
    }
    void TearDown() override {
        DestroyFiscalWindows();
        DestroyArticleWindows();
        DestroyServiceWindows();
        CommandsTest::TearDown();
    }

    // The adapter plugged in again: the same printer on a new pseudo-terminal, under the same name.
    void PlugInAgain() {
        printer.PlugIn();
        PointStableNameAtThePrinter();
    }

    // Runs an action as a key or a click does: a failure that escapes it goes to the error box.
    // Returns how long it took, in milliseconds.
    static qint64 TimedFromQt(const std::function<void()>& action) {
        QElapsedTimer clock;
        clock.start();
        Application::Guard(action);
        return clock.elapsed();
    }

    // The boxes the technician has seen: those shown before the program was asked to end, and,
    // when it was, the last word it shows on its way out.
    std::vector<RecordingDialogs::Box> SeenBoxes() {
        if (Application::Terminated()) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(Application::ReportEnd(), 1);
            testing::internal::GetCapturedStderr();
        }
        std::vector<RecordingDialogs::Box> seen;
        for (const auto& box : dialogs.Boxes())
            if (!box.suppressed)
                seen.push_back(box);
        return seen;
    }

    // The files the three operations write, each there from an earlier run.
    static constexpr const char* EarlierFiles[] = {"AG001234_100234567.txt", "AG001234_FMDump.txt",
                                                   "AG001234_PLU.txt"};
    static constexpr const char* EarlierContents = "written by an earlier run\r\n";

    InTemporaryDirectory directory;
    std::filesystem::path stableName = directory.Outer() / "kr600";

private:
    void PointStableNameAtThePrinter() {
        std::filesystem::remove(stableName);
        std::filesystem::create_symlink(printer.DevicePath(), stableName);
    }
};
