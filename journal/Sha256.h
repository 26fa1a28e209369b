#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 of bytes given in pieces: what the record keeps of a file it names, so that a copy
// can later be told from the file the program wrote.
class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, std::size_t count);
    void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
    // The digest of everything added; the object is spent after it.
    std::array<std::uint8_t, 32> Finish();
    // The digest as 64 lowercase hexadecimal digits.
    std::string FinishHex();

private:
    void Block(const std::uint8_t* block);
    std::uint32_t state_[8];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

// The size and digest of a file as it is on disk now; false when it cannot be read.
bool HashFile(const std::string& path, long long& size, std::string& sha256);
