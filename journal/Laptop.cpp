#include "journal/Laptop.h"

#include "base/TextFile.h"
#include "journal/Uuid.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The file as it stands: a laptop with an id, or none when it is missing or holds no id.
bool ReadLaptop(const std::string& path, Laptop& laptop) {
    std::ifstream in(path, std::ios::binary);
    std::string id, host;
    if (!in || !std::getline(in, id))
        return false;
    std::getline(in, host);
    for (std::string* line : {&id, &host})
        while (!line->empty() && (line->back() == '\r' || line->back() == ' '))
            line->pop_back();
    if (!IsUuid(id))
        return false;
    laptop = {id, host};
    return true;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

Laptop LaptopOf(const std::string& folder, std::string* why) {
    // A journal named without a folder is in the current one, and so is its laptop.
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + LaptopFileName;
    Laptop laptop;
    if (ReadLaptop(path, laptop))
        return laptop;
    if (std::filesystem::exists(path)) {
        // Something else stands there (a text edited by hand, a folder): it is left as it is.
        if (why != nullptr)
            *why = path + ": holds no laptop id";
        return {};
    }
    const Laptop made{NewUuid(), HostName()};
    if (made.Id.empty()) {
        if (why != nullptr)
            *why = path + ": the system gives no random bytes";
        return {};
    }
    // Written whole beside its name, then linked to it: link() never replaces a file another
    // program made meanwhile, whose id then is the laptop's.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    try {
        WriteTextFile(fresh, {made.Id, made.Host});
    } catch (const FileWriteError& error) {
        if (why != nullptr)
            *why = error.FileName() + ": " + error.EnglishReason();
        return {};
    }
    const int linked = ::link(fresh.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(fresh.c_str());
    if (linked != 0 && linked != EEXIST) {
        if (why != nullptr)
            *why = path + ": " + std::strerror(linked);
        return {};
    }
    if (ReadLaptop(path, laptop))
        return laptop;
    if (why != nullptr)
        *why = path + ": holds no laptop id";
    return {};
}

std::string LaptopText(const std::string& id, const std::string& host) {
    const std::string digits = id.substr(0, 8);
    if (host.empty())
        return digits;
    return digits.empty() ? host : host + " (" + digits + ")";
}
