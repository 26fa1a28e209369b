// The digest the record keeps of every file written, against the published test vectors.
#include "journal/Sha256.h"
#include "commands/InTemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

TEST(Sha256, KnownVectors) {
    // The cases cover the empty message, one block, a 56-byte message whose padding spills into a
    // second block, a 112-byte two-block message and a million bytes that exercise the running
    // length.
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The size is streamed rather than the message, so a failure on the million-byte case prints
    // one number.
    for (const auto& [message, digest] : cases)
        EXPECT_EQ(Sha256Hex(message), digest) << message.size() << " bytes";
}

// Lengths around the block and padding edges, given whole and in uneven pieces.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    // With 1 pad byte and 8 length bytes, 55 is the longest message padded inside one 64-byte
    // block and 56 the shortest needing two; 63/64/65 and 119/120 straddle the same edges one
    // block on.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message;
        for (size_t i = 0; i < length; ++i)
            message += static_cast<char>('a' + i * 7 % 26);
        Sha256 pieces;
        // Steps run 1, 4, 7, 10, 13, 3, 6, ... (step % 13 + 3), so piece edges land at 0, 1, 5,
        // 12, 22, 35, 38 and never line up with blocks; substr shortens the last piece at the end.
        for (size_t at = 0, step = 1; at < length; at += step, step = step % 13 + 3)
            pieces.Add(std::string_view(message).substr(at, step));
        EXPECT_EQ(pieces.FinishHex(), Sha256Hex(message)) << length;
    }
}

TEST(Sha256, AFileIsHashedWithItsSize) {
    InTemporaryDirectory directory;
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before HashFile opens the file.
    std::ofstream("file.txt", std::ios::binary) << "abc";
    long long size = -1;
    std::string digest;
    ASSERT_TRUE(HashFile("file.txt", size, digest));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A missing file returns false.
    EXPECT_FALSE(HashFile("missing.txt", size, digest));
}
