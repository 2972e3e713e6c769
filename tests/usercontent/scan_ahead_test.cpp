// The folder listings made ahead of a scan on a thread of their own: handed over in the
// scanner's order, each as the scanner would have listed it with its plain files looked at,
// never through a link back to a folder above; and a scanner that goes its own way gets nothing
// more, at once, rather than a listing out of turn.

#include "common/sv_test_support.h"

#include <usercontent/sv_uc_scan_ahead.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

class ScanAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        write ("Root/a.wav");
        write ("Root/A/b.wav");
        write ("Root/A/Deeper/c.wav");
        write ("Root/B/d.wav");

        // More folders than the walk keeps ready, so that it has to wait for the scanner.
        for (int i = 0; i < (int)UcScanAhead::foldersAhead + 4; ++i)
            write ("Root/Many/Folder " + juce::String (i) + "/e.wav");

        ASSERT_TRUE (root().createSymbolicLink (root().getChildFile ("B/back to root"), false));
        ASSERT_TRUE (root().getChildFile ("a.wav").createSymbolicLink (root().getChildFile ("link.wav"), false));
    }

    juce::File root() const { return disk / "Root"; }

    /** The real folders of the tree, sorted, as walk() names them. */
    static juce::StringArray allFolders()
    {
        juce::StringArray folders{"Root", "Root/A", "Root/A/Deeper", "Root/B", "Root/Many"};

        for (int i = 0; i < (int)UcScanAhead::foldersAhead + 4; ++i)
            folders.add ("Root/Many/Folder " + juce::String (i));

        folders.sort (false);
        return folders;
    }

    void write (const juce::String& relativePath)
    {
        const auto file = root().getParentDirectory().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
    }

    /** The scanner's walk: each folder taken as it is entered, its subfolders in listing order,
        except the links back up ("back to root", "up"), which the scanner does not enter: were
        the walk ahead to go into one, the next folder asked for would not be its next, and get
        nothing. Every listing is checked against the one the scanner would make itself. The
        folders taken.
    */
    juce::StringArray walk (UcScanAhead& ahead, const juce::File& folder)
    {
        juce::StringArray taken;
        const auto listing = ahead.take (folder);

        if (!listing.has_value())
        {
            ADD_FAILURE() << "no listing for " << folder.getFullPathName();
            return taken;
        }

        taken.add (folder.getRelativePathFrom (root().getParentDirectory()));
        const auto own = listFolderForScan (folder);

        EXPECT_EQ (listing->subfolders, own.subfolders);
        EXPECT_EQ (listing->files.size(), own.files.size());

        for (size_t i = 0; i < std::min (listing->files.size(), own.files.size()); ++i)
        {
            const auto& entry = listing->files[i];
            EXPECT_EQ (entry.file, own.files[i].file);
            EXPECT_EQ (entry.kind, own.files[i].kind);

            if (entry.kind == UcFolderListing::Kind::regular)
            {
                const auto look = entry.look.value_or (UcFolderListing::Look{});
                EXPECT_TRUE (entry.look.has_value()) << entry.file.getFullPathName();
                EXPECT_TRUE (look.isRegular);
                EXPECT_EQ (look.size, entry.file.getSize());
                EXPECT_EQ (look.modifiedSeconds * 1000,
                           entry.file.getLastModificationTime().toMilliseconds() / 1000 * 1000);
            }
            else
            {
                EXPECT_FALSE (entry.look.has_value()) << entry.file.getFullPathName();
            }
        }

        for (const auto& subfolder : listing->subfolders)
            if (subfolder.getFileName() != "back to root" && subfolder.getFileName() != "up")
                taken.addArray (walk (ahead, subfolder));

        return taken;
    }

    svtest::TempFolder disk;
};

TEST_F (ScanAheadTest, HandsOverEveryFolderInTheScannersOrderAsTheScannerListsIt)
{
    for (const bool useReportedTypes : {true, false})
    {
        SCOPED_TRACE (useReportedTypes ? "types as reported" : "every type looked up");
        UcScanAhead ahead (root(), {}, useReportedTypes);

        auto taken = walk (ahead, root());
        taken.sort (false);
        EXPECT_EQ (taken, allFolders());

        // Nothing is left over.
        EXPECT_FALSE (ahead.take (root()).has_value());
    }
}

TEST_F (ScanAheadTest, AFolderOutOfTurnGetsNothingAndNeitherDoesAnyAfterIt)
{
    UcScanAhead ahead (root(), {}, true);
    const auto first = ahead.take (root());
    ASSERT_TRUE (first.has_value());
    ASSERT_GE (first->subfolders.size(), 2);

    // The scanner passed the first subfolder over: the walk, which went into it, is of no use.
    EXPECT_FALSE (ahead.take (first->subfolders[1]).has_value());
    EXPECT_FALSE (ahead.take (first->subfolders[0]).has_value());

    // And it ends although it was waiting with its listings ready.
}

TEST_F (ScanAheadTest, DoesNotEnterAFolderAboveTheRoot)
{
    // A link below the root to the folder holding it, which the scanner knows as one above.
    ASSERT_TRUE (disk.get().createSymbolicLink (root().getChildFile ("A/up"), false));

    struct stat info;
    ASSERT_EQ (::stat (disk.get().getFullPathName().toRawUTF8(), &info), 0);

    UcScanAhead ahead (root(), {{(juce::uint64)info.st_dev, (juce::uint64)info.st_ino}}, true);
    auto taken = walk (ahead, root());
    taken.sort (false);
    EXPECT_EQ (taken, allFolders());
}

} // namespace
