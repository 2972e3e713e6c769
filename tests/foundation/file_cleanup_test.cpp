/*
 * Checks the clean-up of old files in a temporary folder, with file ages set relative to a fixed
 * time that is also handed in as the current time, so the result does not depend on the clock.
 */
#include <foundation/sv_file_cleanup.h>

#include "common/sv_test_support.h"

#include <gtest/gtest.h>

namespace
{
// juce::Time counts months from 0, so the 5 means June.
const juce::Time fixedNow (2026, 5, 1, 12, 0, 0);

juce::File writeFileAged (const juce::File& file, juce::int64 ageSeconds)
{
    // The write comes first because it would set the modification time to the present.
    file.replaceWithText ("x");
    file.setLastModificationTime (fixedNow - juce::RelativeTime::seconds ((double)ageSeconds));
    return file;
}
} // namespace

TEST (FileCleanup, DeletesOnlyMatchingFilesOlderThan45DaysDirectlyInTheFolder)
{
    const svtest::TempFolder folder;
    const auto old = writeFileAged (folder / "old.png", maxCachedFileAgeSeconds + 60);
    // A file exactly at the limit has to stay; the one 60 seconds older has to go.
    const auto atLimit = writeFileAged (folder / "limit.png", maxCachedFileAgeSeconds);
    const auto young = writeFileAged (folder / "young.png", 3600);
    const auto oldOtherKind = writeFileAged (folder / "old.txt", maxCachedFileAgeSeconds + 60);
    (folder / "sub").createDirectory();
    // Old enough and matching, but one level down, so it must be left alone.
    const auto oldNested =
        writeFileAged ((folder / "sub").getChildFile ("old.png"), maxCachedFileAgeSeconds + 60);

    EXPECT_TRUE (deleteFilesOlderThan45Days (folder.get(), "*.png", fixedNow));

    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (atLimit.exists());
    EXPECT_TRUE (young.exists());
    EXPECT_TRUE (oldOtherKind.exists());
    EXPECT_TRUE (oldNested.exists());
    EXPECT_TRUE ((folder / "sub").isDirectory());
}

TEST (FileCleanup, AMissingFolderHasNothingToDelete)
{
    const svtest::TempFolder folder;
    // A folder that does not exist counts as success, not as an error.
    EXPECT_TRUE (deleteFilesOlderThan45Days (folder / "missing", "*", fixedNow));
}
