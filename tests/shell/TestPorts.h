#pragma once

#include "shell/P00_comsetup.h"

#include <filesystem>
#include <stdlib.h>
#include <string>

// The machine's ports out of the port setup's sight for as long as it lives: the system lists the
// ports the test gives (none unless given), and the folder of stable names, which the dialog also
// watches for ports that come and go, is an empty folder of the test's own.
class TestPorts {
public:
    TestPorts()
        : savedFolders_(TComSetupFrm::WatchedFolders), savedStableNames_(TComSetupFrm::StableNameFolder),
          savedPresent_(TComSetupFrm::PresentPorts) {
        char name[] = "/tmp/danovik-by-id-XXXXXX";
        path_ = mkdtemp(name);
        TComSetupFrm::WatchedFolders = {QString::fromStdString(path_)};
        TComSetupFrm::StableNameFolder = QString::fromStdString(path_);
        List({});
    }
    ~TestPorts() {
        TComSetupFrm::WatchedFolders = savedFolders_;
        TComSetupFrm::StableNameFolder = savedStableNames_;
        TComSetupFrm::PresentPorts = savedPresent_;
        std::filesystem::remove_all(path_);
    }
    TestPorts(const TestPorts&) = delete;
    TestPorts& operator=(const TestPorts&) = delete;

    // What the system lists from now on.
    void List(const QList<ListedPort>& ports) {
        TComSetupFrm::PresentPorts = [ports] { return ports; };
    }
    // The folder in place of /dev/serial/by-id.
    const std::string& Path() const { return path_; }

private:
    QStringList savedFolders_;
    QString savedStableNames_;
    std::function<QList<ListedPort>()> savedPresent_;
    std::string path_;
};
