// The indexing run of sonivault-index in this process, for what the program cannot be made to
// meet from outside: a file that goes between its indexing and its analysis.

#include <sv_user_content_index_run.h>

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/wav_fixture.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace indexruntest
{
/** A fifth of a second of a sine at the given level: audio that every tagger can read. */
void writeShortTone (const juce::File& file, float level)
{
    // 8820 samples at 44100 Hz last 0.2 s, and a step of 0.0627 radians per sample gives about 440
    // Hz. The level scales the wave, so files written with different levels differ in content.
    svtest::writeTestWav (file,
                          svtest::makeTestAudio (1, 8820,
                                                 [level] (int, int i)
                                                 { return level * std::sin ((float)i * 0.0627f); }),
                          44100.0, 16);
}

// The order of steps makes the case: the run records all three files, one is then deleted from
// disk while its library item stays, and only after that does the analysis start.
TEST (UserContentIndexRunTest, AFileGoneBeforeItsAnalysisIsAProblemLineAndWaitsDeferred)
{
    svtest::TempFolder folder;
    const auto samples = folder / "Samples";
    const juce::StringArray names{"a.wav", "b.wav", "Deep/c.wav"};

    for (auto& name : names)
    {
        samples.getChildFile (name).getParentDirectory().createDirectory();
        // The position in the list sets the level: 0.1 for a.wav, 0.2 for b.wav and 0.3 for
        // Deep/c.wav, so no two files share their content.
        writeShortTone (samples.getChildFile (name), 0.1f + 0.1f * (float)names.indexOf (name));
    }

    // The tagger chain's classifier comes from the asset folder.
    svtest::getRepositoryAssetsFolder()
        .getChildFile ("classifiers")
        .copyDirectoryTo (zel::getAssetsFolder().getChildFile ("classifiers"));

    // The database is given the addresses of the notifier and the bus, so both are declared before
    // it and destroyed after it.
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    LocalSampleDatabase database (folder / "local.db", folder / "child_info_cache.db", nullptr, true, &bus,
                                  &notifier);
    database.getDb().waitForMigrationToEnd();
    ArchiveDatabase archive (folder / "archive.db");
    svtools::OfflineTagService tagService;
    svsdk::TagManager tags (tagService, juce::File(), nullptr);

    // The callback adds lines under this lock and the checks read them under it, so a line may be
    // reported from another thread.
    std::mutex problemsLock;
    juce::StringArray problems;

    svtools::UserContentIndexRun run (database, archive, tags, *zel::getAppOptions(), bus,
                                      [&] (const juce::String& line)
                                      {
                                          const std::lock_guard<std::mutex> guard (problemsLock);
                                          problems.add (line);
                                      });
    run.addFolder (samples, 0);
    // An assertion rather than an expectation, since the lookups by path below need the items of
    // all three files.
    ASSERT_EQ (run.run().filesAdded, names.size());

    const auto gone = samples.getChildFile ("b.wav");
    // Looked up while the file still exists; after the analysis only its uuid is used, to read the
    // item's flags afresh.
    const auto goneItem =
        CloudItem::forUuid (database, database.findItemByPath (gone.getFullPathName(), nullptr));
    ASSERT_TRUE (gone.deleteFile());

    // The result counts the files that were analysed, here 2 of 3: the missing one is left out and
    // does not stop the others.
    EXPECT_EQ (run.analyse ({samples}, folder.get()), names.size() - 1);

    // Held to the end of the test, but declared after the run and so released before the run is
    // destroyed.
    const std::lock_guard<std::mutex> guard (problemsLock);
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_EQ (problems[0], "Cannot analyse " + gone.getFullPathName() + ": the file cannot be found");

    // Its requests make way for the mark that sets it aside until its folder is scanned again.
    const auto flags = CloudItem::forUuid (database, goneItem.getUuid()).getSyncFlag();
    // No analysis request may remain on the item. As the next check reads the same flags, the
    // deferred mark must lie outside this mask.
    EXPECT_EQ (flags & CloudItemFlags::analysisMask(), 0u);
    EXPECT_NE (flags & CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH), 0u);

    for (auto& name : {"a.wav", "Deep/c.wav"})
    {
        const auto file = samples.getChildFile (name);
        const auto item =
            CloudItem::forUuid (database, database.findItemByPath (file.getFullPathName(), nullptr));
        // A SHA-256 hash written in hex has 64 digits, so the length shows that a hash was stored.
        EXPECT_EQ (item.getHash().length(), 64) << name;
        EXPECT_EQ (item.getSyncFlag() & CloudItemFlags::analysisMask(), 0u) << name;
    }
}

TEST (UserContentIndexRunTest, ATagDocumentIsReadOnlyWithinTheLimitsOfTheProgramsReader)
{
    svtest::TempFolder folder;
    SimpleMessageManager bus;

    // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value, which a lambda that returns
    // the file cannot do.
    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        const auto file = folder / name;
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    const auto systemTags = svtest::getRepositoryAssetsFolder().getChildFile ("devserver/system_tags.xml");
    // With the root this nests 301 elements. Each is closed, so the text is well formed and only
    // its depth can be the ground for refusal.
    const auto deep = write ("deep.xml", "<tags>" + juce::String::repeatedString ("<tag>", 300) +
                                             juce::String::repeatedString ("</tag>", 300) + "</tags>");
    // JUCE's own parser would read this file's entity from the file it names.
    write ("secret.txt", "<tag><uuid>6c1c8d4e-0d2a-4c57-9a32-8f4f2b6f3b10</uuid><name>Secret</name></tag>");
    // The entity is named by a relative path, which is why its file is written to the same folder.
    // Its text is a complete tag element, so expanding it would put a tag inside the root.
    const auto external = write ("external.xml", "<!DOCTYPE tags [<!ENTITY secret SYSTEM \"secret.txt\">]>"
                                                 "<tags>&secret;</tags>");

    const struct
    {
        juce::File document;
        bool read;
    } cases[] = {{systemTags, true}, {deep, false}, {external, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document.getFileName());
        // Made anew for each case: tags read from the system document would otherwise still be
        // there when the refused documents are checked for having added none.
        svtools::OfflineTagService service;
        svsdk::TagManager tags (service, juce::File(), nullptr);

        const auto result = svtools::addTagsFromDocument (tags, c.document);
        EXPECT_EQ (result.wasOk(), c.read) << result.getErrorMessage();
        // A refused document must leave the manager without any tags, not with those read before
        // the refusal.
        EXPECT_EQ (tags.hasTags(), c.read);

        if (!c.read)
        {
            EXPECT_EQ (result.getErrorMessage(), "not a tag document: " + c.document.getFullPathName());
        }
    }
}
} // namespace indexruntest
