#pragma once

#include <memory>

class QSettings;
class TComPort;

// The port and line settings with which the link check last succeeded, kept between runs in the
// user's configuration folder ($XDG_CONFIG_HOME/danovik/danovik.conf), so that a program started
// from a desktop menu finds its printer again.

// The settings of the program for this user.
std::unique_ptr<QSettings> UserSettings();

// Keeps what the setup dialog can change: the port's name, rate, data bits, stop bits, parity
// and flow control.
void StorePortSettings(QSettings& settings, const TComPort& port);

// Takes every stored value the port can hold; a missing or unusable one leaves the port's own.
void RestorePortSettings(const QSettings& settings, TComPort& port);
