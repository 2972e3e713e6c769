// The steps of the five scanner suites. Paths are relative to the suite's folder tree; every
// add, rescan and remove waits for the worker before the checks read the databases.

#include "sv_scanner_test_suites.h"

#include <database/cloud_item.h>
#include <database/z_sqlite.h>

namespace
{
// Two characters are enough, so an empty text fails but the placeholder "pending" passes. The
// callers therefore compare with "pending" separately.
bool scannerStepHasHash (const juce::String& hash)
{
    return hash.length() >= 2;
}

// The uuid is built on the first call and the same object is returned from then on, so the step
// that sets the tag and the check that looks for it use one value.
const juce::Uuid& scannerStepFirstTag()
{
    static const juce::Uuid tag ("e0588ef6-ee83-4eeb-b884-88a4a1494f1c");
    return tag;
}

// Differs from the first tag, so the archive check can look for each of them by itself.
const juce::Uuid& scannerStepSecondTag()
{
    static const juce::Uuid tag ("19cd5f78-5555-4de3-913d-269a02abb1cd");
    return tag;
}
} // namespace

//==============================================================================
UserContentBasicFolderAddTests::UserContentBasicFolderAddTests (ScannerTestSettings settingsToUse)
    : BaseScannerTest ("SVAPP-240 Basic Folder Add Tests", std::move (settingsToUse))
{
}

// The steps share one database and build on each other. Step 1 expects an absolute count, so it
// has to come first, on a database that holds only the root; the later steps compare with a count
// taken just before.
void UserContentBasicFolderAddTests::runTest()
{
    if (!readyToRun())
        return;

    installNotifications();

    beginStep ("1. Add single folder");
    create ("a");
    add ("a");
    {
        const auto first = findItem ("a");
        juce::Uuid second;

        {
            // The lookup is repeated inside a transaction and must give the same uuid as the one
            // outside. The transaction ends with this block, so the checks below run without it.
            const ScopedTransaction transaction (environment->database.getDb());
            second = findItem ("a");
        }

        // Two null uuids would be equal too, so the next check is needed to show that the folder
        // was found at all.
        expect (first.toString() == second.toString());
        expect (!first.isNull(), "Folder A Should exist in Local DB");
        expect (countItems() == 2, "There should be 2 items (root and a)");
        expect (hashOf ("a").isEmpty(), "Folders should not have SHA hashes");
    }

    beginStep ("2. re-add single folder");
    {
        const auto itemsBefore = countItems();
        // Clearing the records right before the add limits the count below to messages about this
        // one duplicate.
        notifications.clearRecords();
        add ("a");
        expect (countItems() == itemsBefore, "Count of Cloud Items should not change.");
        expect (numNotifications() == 1,
                "A message should have been given to the user warning about duplicate paths.");
    }

    beginStep ("3. Add a pair of folders.");
    create ("b");
    create ("b/c");
    // Taken after the folders exist on disk but before they are added, so the difference is the
    // work of add() alone: the 2 items so far become 4 with b and b/c.
    const auto itemsBeforePair = countItems();
    add ("b");
    const auto itemsAfterPair = countItems();
    expect (itemsAfterPair == itemsBeforePair + 2, "Count of cloud items should have increased by 2");

    beginStep ("4. re-add (only) child folder.");
    notifications.clearRecords();
    add ("b/c");
    // At least one message is enough for a child that came in with its parent, while step 2 asks
    // for exactly one.
    expect (numNotifications() >= 1,
            "A message should have been given to the user warning about duplicate paths.");
    expect (countItems() == itemsAfterPair,
            "Count of cloud items should not have increased when re-adding a subfolder.");

    beginStep ("5. Add decendent folders first.");
    {
        create ("d");
        create ("d/e");
        // The child goes in before its parent here. From 4 items, adding d/e gives 5 and adding d
        // gives 6; a result of 7 would mean that e was counted again below d.
        const auto itemsBefore = countItems();
        add ("d/e");
        expect (countItems() == itemsBefore + 1, "Count of cloud items should have increased by 1");
        add ("d");
        expect (countItems() == itemsBefore + 2, "Count of cloud items should have increased by only 1.");

        const auto childUuid = findItem ("d/e");
        expect (!childUuid.isNull(), "Folder E Should exist in Local DB");
        // Adding d afterwards must not move e below it: e keeps the root as its parent, which it
        // got when it was added by itself.
        expect (itemOf ("d/e").getParentUuid() == environment->database.getRoot().getUuid(),
                "e's parent in the DB should be the root, NOT d.");
    }
}

//==============================================================================
UserContentBasicFileAddTests::UserContentBasicFileAddTests (ScannerTestSettings settingsToUse)
    : BaseScannerTest ("SVAPP-240 Basic File Add Tests", std::move (settingsToUse))
{
}

// As in the folder suite, only step 1 expects absolute counts and so needs a database with nothing
// but the root. The steps after it measure the growth caused by their own add or rescan.
void UserContentBasicFileAddTests::runTest()
{
    if (!readyToRun())
        return;

    installNotifications();

    beginStep ("1. Add folder with file");
    create ("a");
    write ("a/a.wav", 1000.0f);
    add ("a");
    // Files count as items too: root, a and a.wav make 3 items, of which 1 is a file.
    expect (countItems() == 3, "Should be 3 items, root, folder and file");
    expect (countFiles() == 1, "Should be 1 file");
    expect (!findItem ("a/a.wav").isNull(), "File a.wav Should exist in Local DB");
    expect (countItems() == 3, "There should be 3 items (root, folder a and file a.wav)");
    expect (scannerStepHasHash (hashOf ("a/a.wav")), "File should have a SHA hash");
    expect (hashOf ("a/a.wav") != "pending", "file SHA hash should not be 'pending'.");

    beginStep ("2. Add nested file");
    {
        create ("b");
        create ("b/c");
        write ("b/c/b.wav", 1001.0f);
        // Both counts are taken before the add. The folders b and b/c and the file b.wav raise the
        // items by 3 but the files only by 1.
        const auto items = countItems(), files = countFiles();
        add ("b");
        expect (countItems() == items + 3, "Database should have 3 new items (2x folders and 1x file)");
        expect (countFiles() == files + 1, "Database should have 1 new file)");
    }

    // The checks of one file: it exists, has a hash, and the hash is final.
    const auto checkFile = [this] (const juce::String& path, const juce::String& shownName)
    {
        expect (!findItem (path).isNull(), "File " + shownName + " Should exist in Local DB");
        expect (scannerStepHasHash (hashOf (path)), "File " + shownName + " should have a SHA hash");
        expect (hashOf (path) != "pending", "File " + shownName + " SHA hash should not be 'pending'.");
    };

    beginStep ("3. Add identical file in two places");
    {
        create ("d");
        create ("d/e");
        // The same frequency written twice is what makes these two files identical. Step 4 writes
        // 1003 and 1004 Hz instead, so its two files share a name but not their content.
        write ("d/c.wav", 1002.0f);
        write ("d/e/c.wav", 1002.0f);
        const auto items = countItems(), files = countFiles();
        add ("d");
        expect (countItems() == items + 4, "Database should have 4 new items (2x folders and 2x file)");
        expect (countFiles() == files + 2, "Database should have 2 new file)");
        checkFile ("d/c.wav", "d/c.wav");
        // The second text only appears in the messages; the lookup uses the full path.
        checkFile ("d/e/c.wav", "e/c.wav");
        // Two empty or two pending hashes would be equal as well, so this comparison means
        // something only together with the checkFile() calls above, which rule out both.
        expect (hashOf ("d/c.wav") == hashOf ("d/e/c.wav"),
                "SHA for identical files (in diferent places) must be equal");
    }

    beginStep ("4. Add different file in two places");
    {
        create ("f");
        create ("f/g");
        write ("f/d.wav", 1003.0f);
        write ("f/g/d.wav", 1004.0f);
        const auto items = countItems(), files = countFiles();
        add ("f");
        expect (countItems() == items + 4, "Database should have 4 new items (2x folders and 2x file)");
        expect (countFiles() == files + 2, "Database should have 2 new file)");
        checkFile ("f/d.wav", "f/d.wav");
        checkFile ("f/g/d.wav", "g/d.wav");
        expect (hashOf ("f/d.wav") != hashOf ("f/g/d.wav"),
                "SHA for different files with same name (in diferent places) must be different");
    }

    beginStep ("5. Add file to existing folder");
    {
        create ("h");
        const auto items = countItems(), files = countFiles();
        add ("h");
        expect (countItems() == items + 1, "Should be one extra item after first scan (the folder)");
        expect (countFiles() == files, "Should be no extra files after first scan");
        // Written only after the folder was added, so the first scan met an empty folder. The
        // content equals that of f/g/d.wav from step 4, and the file is still expected to become
        // an item of its own.
        write ("h/h.wav", 1004.0f);
        // The rescan is given the path of the new file, not that of its folder. Both expectations
        // below count from before h was added: the folder and the file make 2 items.
        rescan ("h/h.wav");
        expect (countItems() == items + 2, "Should be two extra items after second scan");
        expect (countFiles() == files + 1, "Should be one extra file after second scan");
    }
}

//==============================================================================
UserContentBasicRemoveTests::UserContentBasicRemoveTests (ScannerTestSettings settingsToUse)
    : BaseScannerTest ("SVAPP-240 Basic Removal Tests", std::move (settingsToUse))
{
}

void UserContentBasicRemoveTests::runTest()
{
    if (!readyToRun())
        return;

    installNotifications();

    beginStep ("1. Remove deleted subfolder and content");
    {
        // The counts are read at three points. Starting from n items, the add gives n + 3 with a,
        // a/b and c.wav, and the rescan after the deletion gives n + 1, since only a is left.
        const auto firstItems = countItems(), firstFiles = countFiles();
        create ("a");
        create ("a/b");
        write ("a/b/c.wav", 999.0f);
        keepRootFolderInUse ("a");
        add ("a");
        // Stored before anything is deleted, so the two setup checks below still judge the add
        // although they run after the rescan.
        const auto items = countItems(), files = countFiles();
        // This changes the disk only. The database has to learn of the loss from the rescan of the
        // parent folder.
        pathOf ("a/b").deleteRecursively();
        rescan ("a");
        expect (items == firstItems + 3, "Database should have gained 3 items during setup");
        expect (files == firstFiles + 1, "Database should have gained 1 file during setup");
        expect (countItems() == items - 2, "Database should have lost 2 items in second scan");
        expect (countFiles() == files - 1, "Database should have lost 1 file in second scan");
        expect (countItems() == firstItems + 1, "Database should have gained 1 item overall");
        expect (countFiles() == firstFiles, "Database should have gained no files overall");
    }

    beginStep ("2. Remove deleted main folder and content");
    {
        create ("d");
        create ("d/e");
        write ("d/e/f.wav", 999.0f);
        const auto firstItems = countItems(), firstFiles = countFiles();
        add ("d");
        const auto items = countItems(), files = countFiles();
        // Takes away the added folder itself and not just something inside it, so nothing may
        // remain: n items become n + 3 with the add and n again here. In step 1 the main folder
        // stays.
        remove ("d");
        expect (countItems() == firstItems, "Database should have gained no items overall");
        expect (countFiles() == firstFiles, "Database should have gained no files overall");
        expect (countItems() == items - 3, "Database should have lost 3 item in second scan");
        expect (countFiles() == files - 1, "Database should have lost 1 file in second scan");
    }
}

//==============================================================================
UserContentArchiveDeletedItemTests::UserContentArchiveDeletedItemTests (ScannerTestSettings settingsToUse)
    : BaseScannerTest ("SVAPP-240 Archive Deleted Item Tests", std::move (settingsToUse))
{
}

// Each step writes files with frequencies not used before in this suite, 1000 to 1006 Hz, so a
// hash archived by an earlier step cannot be mistaken for the one the current step expects.
void UserContentArchiveDeletedItemTests::runTest()
{
    if (!readyToRun())
        return;

    auto& database = environment->database;

    beginStep ("1. Ensure Item Deleted at file level is archived.");
    {
        const auto firstItems = countItems(), firstFiles = countFiles(), firstHashes = countHashes();
        create ("a");
        write ("a/a.wav", 1000.0f);
        keepRootFolderInUse ("a");
        add ("a");
        const auto items = countItems(), files = countFiles(), hashes = countHashes();
        pathOf ("a/a.wav").deleteFile();
        rescan ("a");
        expect (countItems() == firstItems + 1, "Database should have gained one folder overall");
        expect (countFiles() == firstFiles, "Database should have gained no files overall");
        // This check and the one against the count after the add hold together only if the add
        // itself brings no hash. They show that the hash arrives with the deletion.
        expect (countHashes() == firstHashes + 1, "Database should have gained one hash overall");
        expect (countItems() == items - 1, "Database should have lost one item in second scan");
        expect (countFiles() == files - 1, "Database should have lost one file in second scan");
        expect (countHashes() == hashes + 1, "Database should have gained one hash in second scan");
    }

    beginStep ("2. Ensure Item Deleted via parent folder is archived.");
    {
        const auto firstItems = countItems(), firstFiles = countFiles(), firstHashes = countHashes();
        create ("b");
        write ("b/b.wav", 1001.0f);
        add ("b");
        const auto items = countItems(), files = countFiles(), hashes = countHashes();
        remove ("b");
        expect (countItems() == firstItems, "Database should have gained nothing overall");
        expect (countFiles() == firstFiles, "Database should have gained no files overall");
        expect (countHashes() == firstHashes + 1, "Database should have gained one hash overall");
        // Two items go, the folder and its file, but only one hash comes: folders have none, as
        // the folder suite checks.
        expect (countItems() == items - 2, "Database should have lost two items in second scan");
        expect (countFiles() == files - 1, "Database should have lost one file in second scan");
        expect (countHashes() == hashes + 1, "Database should have gained one hash in second scan");
    }

    beginStep ("3. Check that correct tags remain for a single file.");
    {
        create ("c");
        write ("c/c.wav", 1002.0f);
        // Taken from the file up front and kept, since it is the key by which the archive is asked
        // once the item has left the database.
        const auto hash = contentHashText (pathOf ("c/c.wav"));
        add ("c");
        const auto hashes = countHashes();
        // Read before the tags are set and the item is removed, so the expected 0 shows that the
        // tags found later come from this step.
        const auto tagsBefore = environment->countArchivedTags (hash);

        {
            // The block ends the transaction before remove() is called, so the worker does not
            // meet it still open.
            const ScopedTransaction transaction (database.getDb());
            itemOf ("c/c.wav").updateTags ({scannerStepFirstTag(), scannerStepSecondTag()}, {});
        }

        remove ("c");
        const auto tagsAfter = environment->countArchivedTags (hash);
        const auto archived = environment->archive.getArchivedData (hash);

        expect (tagsBefore == 0, "There shouldn't be any tags associated with the hash of the test file prior to "
                                 "it being deleted.");
        expect (countHashes() == hashes + 1, "Database should have gained one hash in second scan");
        expect (tagsAfter >= 1, "There should be tags associated with the hash of the test file after it is deleted.");
        // The exact number of tags is left open. What must agree is the count read from the
        // database and the size of the loaded record; the two tags set above are then looked up
        // one by one.
        expect (tagsAfter == (int)archived.tags.size(), "All tags should be loaded in archiveRecord");
        expect (archived.tags.count (scannerStepFirstTag()) == 1, "archive must contain tag.");
        expect (archived.tags.count (scannerStepSecondTag()) == 1, "archive must contain tag.");
    }

    beginStep ("4. Check that correct attributes remain for a single file.");
    {
        create ("d");
        write ("d/d.wav", 1003.0f);
        const auto hash = contentHashText (pathOf ("d/d.wav"));
        add ("d");
        const auto hashes = countHashes();
        const auto attributesBefore = environment->countArchivedAttributes (hash);

        {
            const ScopedTransaction transaction (database.getDb());
            // Set as the text "998" but compared below with the number 998 in a juce::var.
            itemOf ("d/d.wav").setAttribute ("bpm", "998");
        }

        remove ("d");
        const auto attributesAfter = environment->countArchivedAttributes (hash);
        const auto archived = environment->archive.getArchivedData (hash);
        // Kept as an iterator, so that a missing attribute can be told apart from one with a wrong
        // value.
        const auto bpm = archived.attributes.find ("bpm");

        expect (attributesBefore == 0, "There shouldn't be any Attributes associated with the hash of the test "
                                       "file prior to it being deleted.");
        expect (countHashes() == hashes + 1, "Database should have gained one hash in second scan");
        expect (attributesAfter >= 1,
                "There should be attributes associated with the hash of the test file after it is deleted.");
        expect (attributesAfter == (int)archived.attributes.size(), "All attribs should be loaded in archiveRecord");
        expect (bpm != archived.attributes.end(), "bpm attribute should be in archive");
        // The iterator is tested again before it is dereferenced, so a missing bpm fails this
        // check too and nothing is read past the end.
        expect (bpm != archived.attributes.end() && bpm->second == juce::var (998),
                "archived bpm should be 998");
    }

    beginStep ("5. Archival of deep & complex root.");
    {
        // Every folder comes after its parent in this list, so the parent exists when create()
        // gets to it. Some branches, such as e/a/a/b, stay without files on purpose of the count:
        // they must add no hash.
        for (auto* folder : {"e", "e/a", "e/a/a", "e/a/a/a", "e/a/a/b", "e/b", "e/b/a", "e/b/a/a", "e/b/a/a/a"})
            create (folder);

        // Each row has its own frequency and its own bpm, so an attribute archived under the wrong
        // file's hash is noticed, even for the two files that are both named e.wav.
        const struct
        {
            const char* path;
            float frequencyHz;
            int bpm;
        } files[] = {{"e/a/e.wav", 1004.0f, 1004}, {"e/b/e.wav", 1005.0f, 1005}, {"e/b/a/a/a/ebaaa.wav", 1006.0f, 1006}};

        for (const auto& file : files)
            write (file.path, file.frequencyHz);

        add ("e");
        const auto hashes = countHashes();

        for (const auto& file : files)
        {
            const auto item = itemOf (file.path);
            // Each file gets a transaction of its own, which ends with its turn of the loop, so
            // none is open when remove() is called.
            const ScopedTransaction transaction (database.getDb());
            item.setAttribute ("bpm", juce::String (file.bpm));
        }

        // Filled in the order of files, since the last loop pairs both by index: the hash at i
        // must lead to the bpm of row i.
        std::vector<juce::MemoryBlock> contentHashes;

        for (const auto& file : files)
            contentHashes.push_back (contentHash (pathOf (file.path)));

        remove ("e");
        // Nine folders and three files are removed, but only the files have content to archive,
        // which makes 3 hashes and not 12.
        expect (countHashes() == hashes + 3, "Database should have gained 3 hashs in second scan");

        for (size_t i = 0; i < contentHashes.size(); ++i)
            expect (getArchivedBpm (contentHashes[i]) == juce::var (files[i].bpm), "attribute must have been archived");
    }
}

//==============================================================================
UserContentRenameItemTests::UserContentRenameItemTests (ScannerTestSettings settingsToUse)
    : BaseScannerTest ("SVAPP-240 Item Rename, move and Restore Tests", std::move (settingsToUse))
{
}

// The counts are taken before the add, after it, and after the rescan: n items become n + 2 with
// the folder and its file, and have to stay there when the file is renamed.
void UserContentRenameItemTests::runTest()
{
    if (!readyToRun())
        return;

    beginStep ("1. Simple Item Rename using rescan");
    const auto firstItems = countItems(), firstFiles = countFiles();
    create ("a");
    write ("a/a.wav", 1000.0f);
    add ("a");
    const auto items = countItems(), files = countFiles();
    // Renames on disk within the same folder and leaves the content alone, so the rescan meets one
    // path that is gone and one that is new.
    pathOf ("a/a.wav").moveFileTo (pathOf ("a/arename.wav"));
    rescan ("a");
    expect (items == firstItems + 2, "Should have added 2 items");
    expect (files == firstFiles + 1, "Should have added 1 file");
    // A rescan that kept the old name beside the new one would give one item too many, and one
    // that only dropped the old name would give one too few.
    expect (countItems() == items, "rename shouldn't have changed anything");
    expect (countFiles() == files, "rename shouldn't have changed anything");
}
