// Replacing a file's contents all or nothing: the new bytes arrive whole, a failed write leaves
// the old file, and no temporary file is left either way.

#include <common/sv_test_support.h>
#include <zel/zel_file_replacement.h>

#include <gtest/gtest.h>

TEST (FileReplacement, TheNewBytesReplaceTheOldWholeAndNothingIsLeftBeside)
{
    svtest::TempFolder folder;
    const auto file = folder.get().getChildFile ("history.dat");
    ASSERT_TRUE (file.replaceWithText ("a much longer old text than the new one"));

    const juce::String next ("new");
    ASSERT_TRUE (zel::replaceFileContents (file, next.toRawUTF8(), next.getNumBytesAsUTF8()));
    EXPECT_EQ (file.loadFileAsString(), next);

    ASSERT_TRUE (zel::replaceFileContents (file, nullptr, 0));
    EXPECT_EQ (file.getSize(), 0);

    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST (FileReplacement, AFailedWriteKeepsTheOldFile)
{
    svtest::TempFolder folder;

    // A folder where the file should be: nothing can be renamed over it.
    const auto blocked = folder.get().getChildFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (zel::replaceFileContents (blocked, "x", 1));
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");

    // A file in a folder that does not exist cannot be written at all.
    EXPECT_FALSE (zel::replaceFileContents (folder.get().getChildFile ("missing/file.dat"), "x", 1));
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, true, "*").size(), 1);
}
