// Where the cover of a user folder comes from: its own pictures in a fixed order, else the
// folder above, else the default picture for a root; and what the cache keeps of each answer.

#include "uc_test_library.h"

#include <usercontent/sv_uc_custom_image_cache.h>

namespace
{
using uctest::TestLibrary;

/** A root folder on disk holding a sub-folder, both recorded in the library. */
class CoverFixture
{
public:
    // The two folders exist on disk before they are recorded, while kick.wav is recorded without
    // being written. The covers are looked for in the folders, so the sound file itself is not
    // needed.
    CoverFixture()
    {
        rootFolder.createDirectory();
        subFolder.createDirectory();
        defaultPicture.replaceWithText ("picture");
        root = library.addRoot (rootFolder);
        sub = library.addFolder (root, "sub");
        file = library.addFile (sub, "kick.wav");
    }

    // The files hold plain text, so a picture is chosen by its name and not by its content.
    static void addFiles (const juce::File& folder, const juce::StringArray& names)
    {
        for (auto& name : names)
            folder.getChildFile (name).replaceWithText ("picture");
    }

    // Asks the cache what it holds without making it search, which is how the tests tell a stored
    // answer from a fresh one. The flag is needed because a stored answer can itself be an empty
    // file.
    juce::File stored (const juce::Uuid& uuid, bool& found) const
    {
        juce::File result;
        found = cache.findStored (uuid, result);
        return result;
    }

    // The order of the members matters: the paths are built from temp, and the cache is built on
    // the library's database.
    svtest::TempFolder temp;
    juce::File rootFolder = temp / "root";
    juce::File subFolder = rootFolder.getChildFile ("sub");
    juce::File defaultPicture = temp / "default.png";
    TestLibrary library;
    juce::Uuid root, sub, file;
    // The function reads defaultPicture when it is called, so a test can change the default after
    // the cache has been made.
    CustomImageCache cache{library.database, [this] { return defaultPicture; }};
};

// One arrangement of files in the two folders, with the cover it gives for the sub-folder.
struct CoverCase
{
    const char* what;
    juce::StringArray inRoot, inSub;
    juce::String expected; // path below the temporary folder; "default" for the default picture
    // True when the search had to go up to the root, which then gets an entry of its own. A
    // picture found in the sub-folder ends the search before that.
    bool storedForRoot;
};

TEST (CustomImageCacheTest, AFolderShowsItsOwnPictureFirstThenTheOneAbove)
{
    const CoverCase cases[] = {
        {"the png name wins", {}, {"a.jpg", "sonivault.jpg", "sonivault.png"}, "root/sub/sonivault.png", false},
        {"then the jpg name", {"r.png"}, {"b.png", "sonivault.jpg"}, "root/sub/sonivault.jpg", false},
        {"then any picture", {"r.png"}, {"notes.txt", "b.png"}, "root/sub/b.png", false},
        {"other files are no picture", {"r.jpg"}, {"notes.txt", "b.gif"}, "root/r.jpg", true},
        {"the folder above", {"r.jpg"}, {}, "root/r.jpg", true},
        {"upper-case extensions do not match", {"r.jpg"}, {"B.PNG"}, "root/r.jpg", true},
        {"a root without pictures shows the default", {}, {}, "default", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CoverFixture f;
        CoverFixture::addFiles (f.rootFolder, c.inRoot);
        CoverFixture::addFiles (f.subFolder, c.inSub);

        const auto expected = c.expected == "default" ? f.defaultPicture : f.temp / c.expected;
        EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), expected);

        bool found = false;
        EXPECT_EQ (f.stored (f.sub, found), expected);
        EXPECT_TRUE (found);
        // Only the flag counts here. The root has no entry when the sub-folder had a picture,
        // although r.png may lie in it.
        f.stored (f.root, found);
        EXPECT_EQ (found, c.storedForRoot);
    }
}

TEST (CustomImageCacheTest, AFileShowsItsFoldersCoverAndIsNeverAKey)
{
    CoverFixture f;
    CoverFixture::addFiles (f.subFolder, {"cover.png"});

    EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.file)), f.subFolder.getChildFile ("cover.png"));

    // Starts as true, so the check passes only if the lookup reports that there is no entry under
    // the file's UUID.
    bool found = true;
    f.stored (f.file, found);
    EXPECT_FALSE (found);
}

TEST (CustomImageCacheTest, AnswersStayUntilClearedAndAreNeverReplaced)
{
    CoverFixture f;
    CoverFixture::addFiles (f.subFolder, {"old.png"});
    const auto oldPicture = f.subFolder.getChildFile ("old.png");
    ASSERT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), oldPicture);

    // The disk is not read again: a new cover is not seen, a removed one still answered.
    CoverFixture::addFiles (f.subFolder, {"sonivault.png"});
    oldPicture.deleteFile();
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), oldPicture);

    // An entry already there wins over a new one, so a different cover can be set only after
    // clear().
    f.cache.setCustomImage (f.sub, f.temp / "other.png");
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), oldPicture);

    f.cache.clear();
    // After clear() the disk is read again: old.png is gone and sonivault.png is found.
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), f.subFolder.getChildFile ("sonivault.png"));
}

TEST (CustomImageCacheTest, AnEmptyDefaultIsStoredForTheRootButNotForTheFolderBelow)
{
    CoverFixture f;
    f.defaultPicture = juce::File();

    // The search climbs from sub to the root and ends with the empty default. The root keeps that
    // as its answer, but sub gets no entry, so asking for sub again climbs once more.
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (f.sub)), juce::File());

    bool found = false;
    EXPECT_EQ (f.stored (f.root, found), juce::File());
    EXPECT_TRUE (found);
    f.stored (f.sub, found);
    EXPECT_FALSE (found);
}

TEST (CustomImageCacheTest, ItemsOutsideAnyTreeGiveNoPictureAndAWarning)
{
    CoverFixture f;
    // A null parent leaves the search nowhere to go once the item itself gives no picture, and the
    // item is no root that could take the default.
    const auto orphanFolder = f.library.addFolder (juce::Uuid::null(), "orphan");
    const auto orphanFile = f.library.addFile (juce::Uuid::null(), "lost.wav");

    uctest::UsageLogCapture capture;
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (orphanFolder)), juce::File());
    EXPECT_EQ (f.cache.getCustomImage (f.library.item (orphanFile)), juce::File());
    EXPECT_EQ (f.cache.getCustomImage (CloudItem()), juce::File());

    const auto lines = capture.finishAndFind ("data quality issue with item or one of it's children");
    // Each of the three requests logs its own warning, in the order they were made. For the
    // default-made item there is no name to look for, so the count alone covers it.
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].contains ("orphan"));
    EXPECT_TRUE (lines[1].contains ("lost.wav"));
}
} // namespace
