#pragma once

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <vector>

// Makes a fresh directory the current one while it lives, as the program writes its files into
// the directory it was started from. It sits alone inside a fresh outer directory, so a test can
// tell whether anything was written beside or above it. The previous current directory comes
// back after, and both directories go.
class InTemporaryDirectory {
public:
    InTemporaryDirectory()
        : outer_(MadeOuter()), inner_(outer_ / "work"), previous_(std::filesystem::current_path()) {
        std::filesystem::create_directory(inner_);
        std::filesystem::current_path(inner_);
    }
    ~InTemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        // A test may have taken its rights away.
        std::filesystem::permissions(inner_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(outer_, ignored);
    }
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;

    const std::filesystem::path& Outer() const { return outer_; }
    const std::filesystem::path& Path() const { return inner_; }

    // The names of the entries of this directory, sorted.
    std::vector<std::string> Names() const { return Entries(inner_); }
    static std::vector<std::string> Entries(const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The bytes of a file; a bare name is one in the current directory, this one while it lives.
    static std::string Contents(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    static std::filesystem::path MadeOuter() {
        std::string pattern = (std::filesystem::temp_directory_path() / "danovik-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        return pattern;
    }

    std::filesystem::path outer_;
    std::filesystem::path inner_;
    std::filesystem::path previous_;
};
