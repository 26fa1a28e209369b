#pragma once

#include <string>

// What the system says about a serial device: which device a name stands for, its stable name,
// whether this user may open it, and whether another program holds it. Used by the port setup and
// by the port's errors.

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
    // Another process holds the port (HolderOf), or has it in exclusive use. Only looked at for a
    // port this user may open.
    bool Busy = false;
    int HolderPid = 0;  // that process, where the system tells it without privileges; 0: unknown
    std::string Holder; // its program's name
};

PortAccess CheckPortAccess(const std::string& devicePath);

// The process other than this one that holds the port as the system shows it: the holder of a
// lock on it (whoever it is: this program could not take its own), or a process that has it open,
// lock or none (both would read the printer's replies). The owner of a pseudo-terminal's master
// that keeps its slave open serves that port and holds nothing. Open files are seen only of the
// processes the system shows this user: the user's own, every one for root.
struct PortHolder {
    int Pid = 0;         // 0: none seen
    std::string Program; // its program's name
};
PortHolder HolderOf(const std::string& devicePath);

// The process (not this one) that holds a lock on the file with this device and inode number,
// read from the text of /proc/locks; 0 when none. Waiters for a lock hold nothing.
int LockHolder(const std::string& locksText, unsigned deviceMajor, unsigned deviceMinor, unsigned long inode,
               int ownPid);

// For a port that cannot be used: why, and what to do: the device is missing; another program
// holds it (named where known); this user may not open it (the group to join, and that the
// membership counts from the next login). Empty when the port may be opened.
std::string AccessAdvice(const PortAccess& access);

// A port failure: the fixed text and the error number on the first line, then the device and the
// system's own description of the error; for a denied permission or a busy port, the advice after
// that.
std::string PortErrorText(const char* text, int error, const std::string& devicePath);
std::string PortErrorText(const char* text, int error, const std::string& devicePath,
                          const PortAccess& access);
