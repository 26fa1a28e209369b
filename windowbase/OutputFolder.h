#pragma once

#include <QString>

#include <string>

// Where the files read from the printer go (the fiscal-memory dump, the article list, the fiscal
// data): the folder the program was started from, or the folder the technician chose when that
// one could not be written. A choice holds for the rest of the run.

// Checks, before anything is read, that a file can be made in that folder, by making one. When
// it cannot, a box names the folder and why and offers another; a folder chosen is checked the
// same way. True once the folder can be written; false when the technician gave up (or the
// program is ending): then nothing is to be read.
bool PrepareOutputFolder();

// Where to write a file of this name: the bare name in the start folder, or in the chosen one.
std::string OutputFilePath(const std::string& name);

// The file's full path, for a box.
QString OutputFileText(const std::string& name);

// Where a closing box says the file is: "u direktorijumu iz koga je startovan program", or
// "u direktorijumu " and the chosen folder's full path.
QString OutputFolderWords();

// Back to the start folder, as at the start of a run (for tests).
void ForgetChosenOutputFolder();
