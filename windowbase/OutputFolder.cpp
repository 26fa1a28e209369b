/*
 * Keeps the chosen output folder in a file-local string, where empty means the start folder. Both
 * the path to write and the text shown to the user are built from it. PrepareOutputFolder loops
 * until the folder can be written or the user declines.
 */
#include "windowbase/OutputFolder.h"

#include "base/TextFile.h"
#include "ui/Dialogs.h"
#include "ui/PrinterText.h"

#include <QDir>
#include <QFile>

namespace {

// Empty while the files go to the start folder.
QString chosen;

QString FolderText() {
    return chosen.isEmpty() ? QDir::currentPath() : chosen;
}

} // namespace

bool PrepareOutputFolder() {
    for (;;) {
        // The empty string stands for the start folder, matching OutputFilePath, which then uses
        // the bare name; a chosen folder is passed in the file system's encoding.
        const std::string path = chosen.isEmpty() ? std::string() : QFile::encodeName(chosen).toStdString();
        const int error = FolderWriteError(path);
        if (error == 0)
            return true;
        const QString text = "File ne moze da se upise u direktorijum\n\t" + FolderText() +
                             "\nRazlog: " + QString::fromLocal8Bit(FolderErrorText(path, error)) +
                             ".\n\nDa li zelite da izaberete drugi direktorijum?";
        if (MessageBox(BoxKind::Warning, text, BoxButtons::OkCancel) != mrOk)
            return false;
        const QString folder = ChooseFolder("Izaberite direktorijum za file", QDir::homePath());
        if (folder.isEmpty())
            return false;
        // Stored before the next pass checks it, so a chosen folder that still cannot be written
        // is offered again.
        chosen = QDir::cleanPath(QDir(folder).absolutePath());
    }
}

std::string OutputFilePath(const std::string& name) {
    if (chosen.isEmpty())
        return name;
    std::string folder = QFile::encodeName(chosen).toStdString();
    // A separator is added unless the chosen path already ends in one, as the root folder does
    // after cleanPath.
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

QString OutputFileText(const std::string& name) {
    if (chosen.isEmpty())
        return FullPathText(name);
    QString folder = chosen;
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + PrinterText(name);
}

QString OutputFolderWords() {
    return chosen.isEmpty() ? QString("u direktorijumu iz koga je startovan program")
                            : "u direktorijumu " + chosen;
}

void ForgetChosenOutputFolder() {
    chosen.clear();
}
