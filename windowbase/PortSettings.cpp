/*
 * Saves the port's settings under the "port" group of a QSettings and reads them back with checks.
 * Every read goes through StoredInt or StoredBool, which yield nothing for a missing, malformed or
 * out-of-range entry, so the port keeps its current field. Enums are stored as integers. Store
 * writes the keys inside beginGroup("port") and Restore reads them as "port/...", so the two key
 * lists must match.
 */
#include "windowbase/PortSettings.h"

#include "link/TComPort.h"

#include <QSettings>

#include <optional>

namespace {

// The value under key when it is an integer from low to high.
std::optional<int> StoredInt(const QSettings& settings, const QString& key, int low, int high) {
    // A missing or non-numeric value leaves ok false; dataBits stored as "9" is rejected by the
    // 5..8 range and the port keeps its own.
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> StoredBool(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    // Only the exact texts "true" and "false" pass; a stored "1" or "yes" is rejected.
    if (!value.isValid() || (value.toString() != "true" && value.toString() != "false"))
        return std::nullopt;
    return value.toBool();
}

template <class Enum> void RestoreEnum(const QSettings& settings, const QString& key, Enum last, Enum& into) {
    // Accepts integers from 0 up to last's value; anything else leaves into as it was.
    if (const auto value = StoredInt(settings, key, 0, static_cast<int>(last)))
        into = static_cast<Enum>(*value);
}

void RestoreBool(const QSettings& settings, const QString& key, bool& into) {
    if (const auto value = StoredBool(settings, key))
        into = *value;
}

} // namespace

std::unique_ptr<QSettings> UserSettings() {
    // Each call makes a new object, with "danovik" as both organisation and application name.
    return std::make_unique<QSettings>("danovik", "danovik");
}

void StorePortSettings(QSettings& settings, const TComPort& port) {
    settings.beginGroup("port");
    settings.setValue("name", QString::fromStdString(port.Port));
    settings.setValue("baudRate", port.BaudRate);
    settings.setValue("dataBits", port.DataBits);
    settings.setValue("stopBits", static_cast<int>(port.StopBits));
    settings.setValue("parity", static_cast<int>(port.Parity));
    settings.setValue("outCtsFlow", port.FlowControl.OutCTSFlow);
    settings.setValue("controlRts", static_cast<int>(port.FlowControl.ControlRTS));
    settings.setValue("xonXoffOut", port.FlowControl.XonXoffOut);
    settings.setValue("xonXoffIn", port.FlowControl.XonXoffIn);
    settings.endGroup();
    // Writes the values to storage now, not only when the object is destroyed.
    settings.sync();
}

void RestorePortSettings(const QSettings& settings, TComPort& port) {
    // Surrounding whitespace is dropped, and an empty or blank name keeps the port's own name.
    const QString name = settings.value("port/name").toString().trimmed();
    if (!name.isEmpty())
        port.Port = name.toStdString();
    // Any rate from 0 to 4,000,000 is taken.
    if (const auto baud = StoredInt(settings, "port/baudRate", 0, 4'000'000))
        port.BaudRate = *baud;
    if (const auto bits = StoredInt(settings, "port/dataBits", 5, 8))
        port.DataBits = *bits;
    RestoreEnum(settings, "port/stopBits", TStopBits::sbTwoStopBits, port.StopBits);
    RestoreEnum(settings, "port/parity", TParityBits::prSpace, port.Parity);
    RestoreBool(settings, "port/outCtsFlow", port.FlowControl.OutCTSFlow);
    RestoreEnum(settings, "port/controlRts", TRTSFlowControl::rtsToggle, port.FlowControl.ControlRTS);
    RestoreBool(settings, "port/xonXoffOut", port.FlowControl.XonXoffOut);
    RestoreBool(settings, "port/xonXoffIn", port.FlowControl.XonXoffIn);
}
