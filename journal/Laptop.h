#pragma once

#include <string>

// The installation of the program a row was written on, as every row names it: an id made
// once, and the machine's host name when it was made, so that a technician reads more than digits.
struct Laptop {
    std::string Id;
    std::string Host;
};

// The laptop of a data folder: read from its file (LaptopFileName, the id on the first line and
// the host name on the second), or made now and written there. Two programs making it at one
// moment agree on one: the file, once there, is never replaced. Id is empty when the file can be
// neither read nor made (why says why): the rows then name no laptop rather than a false one.
Laptop LaptopOf(const std::string& folder, std::string* why = nullptr);
constexpr char LaptopFileName[] = "laptop-id";

// A laptop as a list shows it: its host name and the first digits of its id ("servis-1 (3f2a9c01)"),
// the digits alone when it has no name; empty when the row names none.
std::string LaptopText(const std::string& id, const std::string& host);
