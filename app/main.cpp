// danovik: the service program for the KR600 fiscal printer.
#include "app/Startup.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
    const auto options = ParseStartOptions(argc, argv, std::cerr);
    if (!options)
        return UsageExit;
    if (options->Help) {
        PrintUsage(std::cout);
        return 0;
    }
    // The command line is ours alone; Qt gets only the program name.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    return RunDanovik(*options);
}
