/*
 * Tests FileImpl against real files in a temporary folder: what it agrees to open, how reads move
 * the position, and offsets beyond 32 bits.
 */
#include "content_test_files.h"

#include <engine/content/file_impl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace OndrelEngine;
using content_test::TemporaryFolder;
namespace fs = std::filesystem;

TEST (FileImpl, OpensOnlyReadableFilesThatHoldBytes)
{
    const TemporaryFolder folder ("sv-file-impl");
    std::ofstream (folder.path / "empty").close();
    std::ofstream (folder.path / "one") << "x";

    FileImpl file;
    EXPECT_FALSE (file.open ((folder.path / "missing").string()));
    EXPECT_FALSE (file.open ((folder.path / "empty").string()));
    EXPECT_FALSE (file.open (folder.path.string()));
    EXPECT_FALSE (file.isOpen());
    EXPECT_FALSE (file.seek (0));

    // The same object opens normally after three refusals, so a failed open leaves no lasting
    // state.
    ASSERT_TRUE (file.open ((folder.path / "one").string()));
    EXPECT_EQ (file.size(), 1u);
}

TEST (FileImpl, ReadsByPositionAndRefusesReadsPastTheEnd)
{
    const TemporaryFolder folder ("sv-file-impl");
    std::ofstream (folder.path / "bytes", std::ios::binary) << "0123456789";

    FileImpl file;
    ASSERT_TRUE (file.open ((folder.path / "bytes").string()));

    char got[8] = {};
    ASSERT_TRUE (file.read (got, 3));
    EXPECT_EQ (std::string (got, 3), "012");
    EXPECT_EQ (file.position(), 3u);

    ASSERT_TRUE (file.seek (7));
    ASSERT_TRUE (file.read (got, 3));
    EXPECT_EQ (std::string (got, 3), "789");
    EXPECT_FALSE (file.read (got, 1));

    // From 8, three bytes would end at 11 in a ten-byte file; the read is refused whole, not
    // shortened.
    ASSERT_TRUE (file.seek (8));
    EXPECT_FALSE (file.read (got, 3));
    // Seeking past the end succeeds; only the read that follows fails.
    ASSERT_TRUE (file.seek (100));
    EXPECT_FALSE (file.read (got, 1));
    ASSERT_TRUE (file.seek (0));
    EXPECT_TRUE (file.read (got, 0));
}

TEST (FileImpl, SizesAndPositionsPast4GiB)
{
    const TemporaryFolder folder ("sv-file-impl");
    const auto path = (folder.path / "sparse").string();
    // 4294967313. An offset cut to 32 bits would become 17 and read zeros from the hole instead of
    // the tail.
    const uint64_t far = (uint64_t (1) << 32) + 17;
    const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (descriptor, 0);
    // Setting the length first leaves a hole, so only the four tail bytes are written.
    const bool written = ::ftruncate (descriptor, static_cast<off_t> (far + 4)) == 0 &&
                         ::pwrite (descriptor, "tail", 4, static_cast<off_t> (far)) == 4;
    ::close (descriptor);

    // Checked after the descriptor is closed, so skipping leaks nothing.
    if (!written)
        GTEST_SKIP() << "this file system holds no sparse file of 4 GiB";

    FileImpl file;
    ASSERT_TRUE (file.open (path));
    EXPECT_EQ (file.size(), far + 4);
    ASSERT_TRUE (file.seek (far));
    char got[4] = {};
    ASSERT_TRUE (file.read (got, 4));
    EXPECT_EQ (std::string (got, 4), "tail");
    EXPECT_EQ (file.position(), far + 4);
}
