// danovik-monitor: the exchange monitor, fed by the program over a socket (--feed FD). The program
// starts it; run by hand it shows an empty monitor.
#include "monitor/MonitorWindow.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    int feed = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--feed") == 0 && i + 1 < argc) {
            feed = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: danovik-monitor [--feed FD]\n";
            return 2;
        }
    }
    QApplication app(argc, argv);
    MonitorWindow window(feed);
    window.show();
    return app.exec();
}
