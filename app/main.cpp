// danovik: the service program for the KR600 fiscal printer.
#include "app/Startup.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    const auto options = ParseStartOptions(argc, argv, std::cerr);
    if (!options)
        return UsageExit;
    if (options->Help) {
        PrintUsage(std::cout);
        return 0;
    }
    if (options->Version) {
        std::cout << "danovik " DANOVIK_VERSION "\n";
        return 0;
    }
    if (!HasDisplay(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
        std::cerr << NoDisplayMessage << "\n";
        return NoDisplayExit;
    }
    // The command line is ours alone; Qt gets only the program name.
    int qtArgc = 1;
    const auto application = MakeApplication(qtArgc, argv);
    return RunDanovik(*options);
}
