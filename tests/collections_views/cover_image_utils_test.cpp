// The cover pictures of the user's own folders: which file is replaced, trashed or only shown,
// that the application never removes a picture of the user's, and that nothing is written
// outside the user's content roots, whatever the library says the folder is.

#include <usercontent/uc_test_library.h>

#include <collections_views/sv_cover_image_utils.h>
#include <database/sv_database_ids.h>
#include <usercontent/sv_uc_custom_image_cache.h>

#include <gtest/gtest.h>

namespace foldercovertest
{
namespace
{
// Sub-folders are skipped and the names are sorted case-sensitively, so a listing can be compared
// with a literal array whatever order the disk returns its entries in.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

/** A content root on disk with a sub-folder holding a sound, recorded in a library; a picture
    to pick; a trash folder; and the utilities with hooks that record instead of showing.
*/
class FolderCoverFixture
{
public:
    // Creating "sub" creates the content root above it too, so both exist on disk before the
    // library records them. "kick.wav" is only a library row: no expected listing of "sub"
    // contains it.
    FolderCoverFixture()
    {
        subFolder.createDirectory();
        outside.createDirectory();
        trashFolder.createDirectory();
        root = library.addRoot (rootFolder);
        sub = library.addFolder (root, "sub");
        sound = library.addFile (sub, "kick.wav");
        pictures.createDirectory();
    }

    /** The error dialogs that the logged errors post reach this recorder, not a later test's. */
    ~FolderCoverFixture() { svtest::deliverPendingMessages(); }

    /** A picture file of the given name, with the name as its content. */
    juce::File picture (const juce::String& name)
    {
        // Since the content is the name, a test can read the copied cover back and tell which
        // picture it came from, even though the copy is called "sonivault".
        const auto file = pictures.getChildFile (name);
        file.replaceWithText (name);
        return file;
    }

    /** Picks the given file (a null File: the user cancels) when the utilities ask. */
    void willPick (const juce::File& file) { toPick = file; }

    // This runs while utils is being initialised, before toPick, trashFails, the counters and
    // revealed are constructed. The lambdas therefore capture only this and read those members
    // when they are called; copying a value here would read a member that does not exist yet.
    CoverImageUtils::Hooks hooks()
    {
        CoverImageUtils::Hooks h;
        // The pick is answered inside the call itself, so a test can check the result right after
        // add() returns. The count goes up before the answer, so a cancelled chooser is counted as
        // well.
        h.choosePicture = [this] (std::function<void (const juce::File&)> onPicked)
        {
            ++choosersShown;
            onPicked (toPick);
        };
        // With trashFails set, the && stops before the move, so the file stays where it was and
        // the hook reports failure. Otherwise the file lands in trashFolder under its own name,
        // where filesIn can find it.
        h.moveToTrash = [this] (const juce::File& file)
        { return !trashFails && file.moveFileTo (trashFolder.getChildFile (file.getFileName())); };
        h.reveal = [this] (const juce::File& file) { revealed.add (file.getFullPathName()); };
        return h;
    }

    void add (const juce::Uuid& item)
    {
        // The item is looked up afresh on each call, so a change that a test has made to the
        // library row beforehand is taken into account.
        utils.addUserCoverImage (library.item (item), [this] { ++callbacks; });
    }
    void remove (const juce::Uuid& item)
    {
        utils.removeUserCoverImage (library.item (item), [this] { ++callbacks; });
    }

    // The order of these members matters. The folders are built from temp, the cache takes the
    // library's database, and utils takes pointers to both; each must be constructed before its
    // users and destroyed after them.
    svtest::TempFolder temp;
    juce::File rootFolder = temp / "root";
    juce::File subFolder = rootFolder.getChildFile ("sub");
    juce::File outside = temp / "outside";
    juce::File trashFolder = temp / "trash";
    juce::File pictures = temp / "pictures";
    uctest::TestLibrary library;
    juce::Uuid root, sub, sound;
    CustomImageCache cache{library.database, [] { return juce::File(); }};
    svtest::RecordingNotify notify;
    CoverImageUtils utils{&library.database, &cache, hooks()};

    // A null File until a test calls willPick, so a test that forgets to pick behaves as if the
    // user had cancelled.
    juce::File toPick;
    bool trashFails = false;
    int choosersShown = 0, callbacks = 0;
    juce::StringArray revealed;
};
} // namespace

//==============================================================================
TEST (FolderCoverTest, SettingACoverReplacesOnlyTheApplicationsOwnFileInTheItemsFolder)
{
    // inRoot and inSub name the files laid out beforehand. Each starts with the content "old "
    // plus its name, so a cover left in place by mistake cannot pass for the picked one.
    const struct
    {
        const char* what;
        juce::StringArray inRoot, inSub;
        const char* picked;
        bool forTheSound; // the sound's folder rather than the folder itself
        juce::StringArray expectedInRoot, expectedInSub, expectedTrashed;
    } cases[] = {
        {"a png over the jpg",
         {},
         {"sonivault.jpg"},
         "photo.png",
         false,
         {"sub"},
         {"sonivault.png"},
         {"sonivault.jpg"}},
        {"a jpg into an empty folder", {}, {}, "photo.jpg", false, {"sub"}, {"sonivault.jpg"}, {}},
        {"a file's cover is its folder's",
         {},
         {"sonivault.png"},
         "photo.jpg",
         true,
         {"sub"},
         {"sonivault.jpg"},
         {"sonivault.png"}},
        {"upper-case extensions are written lower-case",
         {},
         {},
         "PHOTO.PNG",
         false,
         {"sub"},
         {"sonivault.png"},
         {}},
        {"the user's own picture stays",
         {},
         {"cover.jpg"},
         "photo.png",
         false,
         {"sub"},
         {"cover.jpg", "sonivault.png"},
         {}},
        {"the folder above's cover stays",
         {"sonivault.jpg"},
         {},
         "photo.png",
         false,
         {"sonivault.jpg", "sub"},
         {"sonivault.png"},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FolderCoverFixture f;

        for (const auto& name : c.inRoot)
            f.rootFolder.getChildFile (name).replaceWithText ("old " + name);

        for (const auto& name : c.inSub)
            f.subFolder.getChildFile (name).replaceWithText ("old " + name);

        // The cache has seen the old cover, as the sidebar's header has shown it.
        f.cache.getCustomImage (f.library.item (f.sub));

        f.willPick (f.picture (c.picked));
        f.add (c.forTheSound ? f.sound : f.sub);

        // filesIn leaves folders out, so "sub" is added by hand to match the expected lists, and
        // the array is sorted again because add() appends at the end.
        auto inRoot = filesIn (f.rootFolder);
        inRoot.add ("sub");
        inRoot.sort (false);
        EXPECT_EQ (inRoot, c.expectedInRoot);
        EXPECT_EQ (filesIn (f.subFolder), c.expectedInSub);
        EXPECT_EQ (filesIn (f.trashFolder), c.expectedTrashed);
        // The expected name takes the picked extension in lower case, while the content keeps the
        // picked name as it was: "PHOTO.PNG" must give a "sonivault.png" that contains
        // "PHOTO.PNG".
        EXPECT_EQ (
            f.subFolder
                .getChildFile ("sonivault." +
                               juce::String (c.picked).fromLastOccurrenceOf (".", false, false).toLowerCase())
                .loadFileAsString(),
            c.picked);
        EXPECT_EQ (f.callbacks, 1);

        // The new cover is what the folder shows from now on.
        EXPECT_EQ (f.utils.getUserCoverImageFile (f.library.item (f.sub)).getParentDirectory(), f.subFolder);
    }
}

TEST (FolderCoverTest, CancellingChangesNothingAndFileErrorsAreLoggedWithTheCallbackStillRun)
{
    {
        SCOPED_TRACE ("cancelled");
        FolderCoverFixture f;
        f.subFolder.getChildFile ("sonivault.jpg").replaceWithText ("old");
        // The chooser opens and hands back a null File. That is why one chooser is counted but no
        // callback, unlike a refused item, for which no chooser opens at all.
        f.willPick ({});
        f.add (f.sub);
        EXPECT_EQ (f.choosersShown, 1);
        EXPECT_EQ (filesIn (f.subFolder), juce::StringArray ("sonivault.jpg"));
        EXPECT_EQ (f.callbacks, 0);
    }

    // The old cover is trashed before the new one is copied, and a failure in the first step does
    // not stop the second. A failed trashing therefore leaves both files, while a failed copy
    // leaves "sub" empty.
    const struct
    {
        const char* what;
        bool trashFails, pictureVanishes;
        const char* logged;
        juce::StringArray expectedInSub;
    } cases[] = {
        {"the old cover cannot be trashed",
         true,
         false,
         "error removing file",
         {"sonivault.jpg", "sonivault.png"}},
        {"the picture cannot be copied", false, true, "error copying file", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The capture is declared before the fixture, so it is already running when the fixture's
        // objects are made and it outlives them.
        uctest::UsageLogCapture log;
        FolderCoverFixture f;
        f.subFolder.getChildFile ("sonivault.jpg").replaceWithText ("old");
        f.trashFails = c.trashFails;
        // The file has to exist first and be deleted afterwards: picked keeps its path, so the
        // chooser returns a picture that is gone by the time it is copied.
        const auto picked = f.picture ("photo.png");

        if (c.pictureVanishes)
            picked.deleteFile();

        f.willPick (picked);
        f.add (f.sub);

        EXPECT_EQ (filesIn (f.subFolder), c.expectedInSub);
        EXPECT_EQ (f.callbacks, 1);
        const auto lines = log.finishAndFind ("error ");
        // One failure must give one error line. With a failed trashing, this also shows that the
        // copy that follows logged no error of its own.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].contains ("criticality=ERROR")) << lines[0];
        EXPECT_TRUE (uctest::UsageLogCapture::messageOf (lines[0]).startsWith (c.logged)) << lines[0];
    }
}

TEST (FolderCoverTest, AStoredFolderOutsideTheContentRootsIsNeverWritten)
{
    const struct
    {
        const char* what;
        // A function rather than a string, because the paths are known only once each case's
        // fixture has made its temporary folder. The last two values begin with the text of the
        // root's own path, so comparing prefixes alone would accept them.
        std::function<juce::String (FolderCoverFixture&)> donorFolder; // the folder's "_donorFile"
    } cases[] = {
        {"a folder elsewhere", [] (FolderCoverFixture& f) { return f.outside.getFullPathName(); }},
        {"a path stepping out with ..",
         [] (FolderCoverFixture& f) { return f.rootFolder.getFullPathName() + "/../outside"; }},
        {"a link inside the root to a folder outside",
         [] (FolderCoverFixture& f)
         {
             const auto link = f.rootFolder.getChildFile ("link");
             // EXPECT_TRUE and not ASSERT_TRUE, since a fatal assertion returns without a value
             // and this lambda has to return a string.
             EXPECT_TRUE (f.outside.createSymbolicLink (link, true));
             return link.getFullPathName();
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        uctest::UsageLogCapture log;
        FolderCoverFixture f;
        // This file has the application's own name, so it is exactly what a replacement or removal
        // would go for. A cover wrongly added from "photo.png" would show up beside it as
        // "sonivault.png".
        f.outside.getChildFile ("sonivault.jpg").replaceWithText ("theirs");
        const auto rowId = f.library.item (f.sub).getRowId();
        ASSERT_TRUE (f.library.database.setAttributeValue (rowId, DatabaseIds::donorFile, c.donorFolder (f)));

        f.willPick (f.picture ("photo.png"));
        f.add (f.sub);
        f.remove (f.sub);

        // The folder is checked before the user is asked for a picture, so not even the chooser
        // appears.
        EXPECT_EQ (f.choosersShown, 0);
        EXPECT_EQ (filesIn (f.outside), juce::StringArray ("sonivault.jpg"));
        EXPECT_TRUE (filesIn (f.trashFolder).isEmpty());
        EXPECT_EQ (f.callbacks, 0);

        // Removing offers at most to show the file; it is never deleted.
        for (const auto& shown : f.notify.shown)
            EXPECT_EQ (shown.title, "SHOW IMAGE FILE?");

        // Adding and removing together give a single line with this text; a second one from either
        // call would fail here.
        EXPECT_EQ (log.finishAndFind ("cover folder is not inside a user content folder").size(), 1);
    }
}

TEST (FolderCoverTest, OnlyTheUsersOwnValidItemsAreEdited)
{
    FolderCoverFixture f;
    const auto storeFolder = f.library.addFolder (f.root, "pack", 0); // not flagged as user content
    f.subFolder.getChildFile ("sonivault.jpg").replaceWithText ("old");
    f.willPick (f.picture ("photo.png"));

    f.utils.addUserCoverImage (f.library.item (storeFolder), [&] { ++f.callbacks; });
    // The utilities are called directly because add() and remove() look an item up by its id, and
    // these calls need a default-constructed item.
    f.utils.addUserCoverImage (CloudItem(), [&] { ++f.callbacks; });
    f.utils.removeUserCoverImage (CloudItem(), [&] { ++f.callbacks; });

    // The refusals are silent: no chooser, no dialog and no callback, although a picture stands
    // ready to be picked.
    EXPECT_EQ (f.choosersShown, 0);
    EXPECT_TRUE (f.notify.shown.empty());
    EXPECT_EQ (f.callbacks, 0);
}

TEST (FolderCoverTest, RemovingAsksAndTrashesOnlyTheApplicationsFileElseOffersToShowIt)
{
    // Both the name and the place of the cover decide which question is asked. "sonivault.jpg" in
    // "sub" leads to "REMOVE IMAGE?", while the same name in the root, found on behalf of "sub",
    // only leads to "SHOW IMAGE FILE?".
    const struct
    {
        const char* what;
        juce::StringArray inRoot, inSub;
        bool answerOk;
        const char* title;
        const char* text;
        juce::StringArray expectedInSub, expectedTrashed;
        bool revealed;
    } cases[] = {
        {"the application's jpg, OK",
         {},
         {"sonivault.jpg"},
         true,
         "REMOVE IMAGE?",
         "Delete sonivault.jpg?",
         {},
         {"sonivault.jpg"},
         false},
        {"the application's png, CANCEL",
         {},
         {"sonivault.png"},
         false,
         "REMOVE IMAGE?",
         "Delete sonivault.png?",
         {"sonivault.png"},
         {},
         false},
        {"the user's cover.jpg, OK",
         {},
         {"cover.jpg"},
         true,
         "SHOW IMAGE FILE?",
         "This image was not added by Sonivault. \n\nShow image file on disk?",
         {"cover.jpg"},
         {},
         true},
        {"the user's cover.jpg, CANCEL",
         {},
         {"cover.jpg"},
         false,
         "SHOW IMAGE FILE?",
         "This image was not added by Sonivault. \n\nShow image file on disk?",
         {"cover.jpg"},
         {},
         false},
        {"the folder above's sonivault.jpg",
         {"sonivault.jpg"},
         {},
         true,
         "SHOW IMAGE FILE?",
         "This image was not added by Sonivault. \n\nShow image file on disk?",
         {},
         {},
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FolderCoverFixture f;

        for (const auto& name : c.inRoot)
            f.rootFolder.getChildFile (name).replaceWithText ("old " + name);

        for (const auto& name : c.inSub)
            f.subFolder.getChildFile (name).replaceWithText ("old " + name);

        // The cover is looked up before the removal, because afterwards the file may be in the
        // trash and the same call could name another path.
        const auto cover = f.utils.getUserCoverImageFile (f.library.item (f.sub));
        f.notify.nextAnswer = c.answerOk;
        f.remove (f.sub);

        // Fatal, because the next lines index the first dialog and would read past the end if none
        // had been shown.
        ASSERT_EQ (f.notify.shown.size(), 1u);
        EXPECT_EQ (f.notify.shown[0].title, c.title);
        EXPECT_EQ (f.notify.shown[0].message, c.text);
        EXPECT_EQ (filesIn (f.subFolder), c.expectedInSub);
        EXPECT_EQ (filesIn (f.trashFolder), c.expectedTrashed);
        EXPECT_EQ (f.revealed,
                   c.revealed ? juce::StringArray (cover.getFullPathName()) : juce::StringArray());
        // The callback follows the answer, not the deletion: it also runs when OK merely reveals
        // the user's picture, and does not run on CANCEL.
        EXPECT_EQ (f.callbacks, c.answerOk ? 1 : 0);
        // Whatever was answered, the cover either still lies where it was or is one that this case
        // expects in the trash.
        EXPECT_TRUE (cover.existsAsFile() || c.expectedTrashed.contains (cover.getFileName()));
    }

    // Nothing to remove: nothing is asked.
    FolderCoverFixture f;
    f.remove (f.sub);
    EXPECT_TRUE (f.notify.shown.empty());
}

TEST (FolderCoverTest, TheCoverFileOfAnItem)
{
    FolderCoverFixture f;
    // The library places this folder under the root, but its stored path then points to the folder
    // outside, so the two disagree.
    const auto elsewhere = f.library.addFolder (f.root, "moved");
    ASSERT_TRUE (f.library.database.setAttributeValue (f.library.item (elsewhere).getRowId(),
                                                       DatabaseIds::donorFile, f.outside.getFullPathName()));

    EXPECT_EQ (f.utils.getUserCoverImageFile (CloudItem()), juce::File());
    // With no picture on disk the answer is still a path, the default "sonivault.jpg" in the
    // item's folder. A caller must check that the file exists before using it.
    EXPECT_EQ (f.utils.getUserCoverImageFile (f.library.item (f.sub)),
               f.subFolder.getChildFile ("sonivault.jpg"));
    EXPECT_EQ (f.utils.getUserCoverImageFile (f.library.item (f.sound)),
               f.subFolder.getChildFile ("sonivault.jpg"));
    // Looking a cover up follows the stored folder even outside the content roots; the restriction
    // to the roots applies to adding and removing.
    EXPECT_EQ (f.utils.getUserCoverImageFile (f.library.item (elsewhere)),
               f.outside.getChildFile ("sonivault.jpg"));

    // The same item was asked about above and gave the default path. The different answer now
    // shows that the lookup consults the disk again.
    f.subFolder.getChildFile ("cover.png").replaceWithText ("picture");
    EXPECT_EQ (f.utils.getUserCoverImageFile (f.library.item (f.sub)),
               f.subFolder.getChildFile ("cover.png"));
}

} // namespace foldercovertest
