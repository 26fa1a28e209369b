#pragma once

#include <string>

// What the file system says about a serial device: which device a name stands for, its stable
// name, and whether this user may open it. Used by the port setup and by the port's errors.

// The device with every symbolic link resolved, so "/dev/serial/by-id/usb-..." and "/dev/ttyUSB0"
// compare equal; the path itself when it does not resolve.
std::string ResolvedDevice(const std::string& devicePath);

// The name in byIdFolder that links to the device: it stays the same whichever ttyUSB number the
// adapter gets at the next plug-in. Empty when there is none.
std::string StableDeviceName(const std::string& devicePath,
                             const std::string& byIdFolder = "/dev/serial/by-id");

struct PortAccess {
    bool Exists = false;
    bool MayOpen = false; // this process may read and write it
    std::string Owner;    // the device's owner and group
    std::string Group;
    bool GroupGrants = false;      // members of the group may read and write it
    bool MemberAfterLogin = false; // the user is in the group, but this session began before that
    std::string User;              // this user's login name
};

PortAccess CheckPortAccess(const std::string& devicePath);

// For a port this user may not open: why, and how to get access (the group to join, and that the
// membership counts from the next login). Empty when the port may be opened.
std::string AccessAdvice(const PortAccess& access);

// A port failure: the fixed text and the error number on the first line, then the device and the
// system's own description of the error; for a denied permission, the advice after that.
std::string PortErrorText(const char* text, int error, const std::string& devicePath);
std::string PortErrorText(const char* text, int error, const std::string& devicePath,
                          const PortAccess& access);
