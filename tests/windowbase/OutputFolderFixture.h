#pragma once

#include "base/TextFile.h"
#include "support/RecordingDialogs.h"
#include "windowbase/OutputFolder.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

// The program as started from a folder it cannot write in, for any user, root too: the kernel's
// /sys takes no file from anyone, which a folder without its write right would not do for root.
// The previous current folder comes back after, and a folder chosen meanwhile is forgotten, as
// at the start of a new run.
class StartedFromUnwritableFolder {
public:
    static constexpr const char* Folder = "/sys";

    StartedFromUnwritableFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder);
        EXPECT_NE(FolderWriteError(""), 0) << Folder << " takes files here: the test proves nothing";
    }
    ~StartedFromUnwritableFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        ForgetChosenOutputFolder();
    }
    StartedFromUnwritableFolder(const StartedFromUnwritableFolder&) = delete;
    StartedFromUnwritableFolder& operator=(const StartedFromUnwritableFolder&) = delete;

    // The reason the box gives for the folder.
    static std::string Reason() { return FolderErrorText(Folder, FolderWriteError(Folder)); }

    // The box that says the folder cannot be written and offers another.
    static std::string Refusal(const std::string& folder, const std::string& reason) {
        return "File ne moze da se upise u direktorijum\n\t" + folder + "\nRazlog: " + reason +
               ".\n\nDa li zelite da izaberete drugi direktorijum?";
    }
    static std::string Refusal() { return Refusal(Folder, Reason()); }

private:
    std::filesystem::path previous_;
};

// Forgets a folder chosen in a test when it goes, so the next test starts as a new run.
struct ForgetsChosenFolder {
    ~ForgetsChosenFolder() { ForgetChosenOutputFolder(); }
};

// The dialogs of a test that also notes what the printer had received when the folder dialog
// opened (a count, or the requests themselves): nothing may go out before the technician has
// chosen. Until the dialog opens, sentAtChoice holds the value given.
template <class Sent = std::size_t> struct DialogsNotingTheChoice : RecordingDialogs {
    explicit DialogsNotingTheChoice(Sent unseen = Sent{}) : sentAtChoice(std::move(unseen)) {}
    std::function<Sent()> sent;
    Sent sentAtChoice;
    QString ChooseFolder(const QString& title, const QString& start) override {
        sentAtChoice = sent();
        return RecordingDialogs::ChooseFolder(title, start);
    }
};
