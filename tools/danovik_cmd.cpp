// danovik-cmd: one printer command from the shell, for technicians and scripts.
#include "link/TComPort.h"
#include "tools/danovik_cmd_lib.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    auto args = danovik_cmd::ParseArguments(argc, argv, std::cerr);
    if (!args)
        return danovik_cmd::UsageExit;
    if (args->Help) {
        danovik_cmd::PrintUsage(std::cout);
        return 0;
    }
    if (args->Version) {
        std::cout << "danovik-cmd " DANOVIK_VERSION "\n";
        return 0;
    }
    TComPort port;
    port.Port = args->Port;
    port.BaudRate = args->Baud;
    return danovik_cmd::Run(*args, port, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
