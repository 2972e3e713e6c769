// The session's exports: file names, reuse, numbered siblings, the export folder and the
// records logged on the way, over a real session with mixed tracks.

#include "mix_session_fixture.h"

#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <editor/editor_action_manager.h>
#include <editor/editor_session_export.h>
#include <editor/session_mix_job.h>

namespace exporttest
{
using mixtest::MixSessionFixture;

// Lists the direct children of the folder, subfolders included but not searched, so an unexpected
// extra file or folder shows up in a comparison. Names starting with a dot are left out, because
// the system may add such entries itself.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (!f.getFileName().startsWithChar ('.'))
            names.add (f.getFileName());

    // The order in which a folder is read is not fixed. Sorting, here without regard to case, lets
    // tests compare the result with a literal list.
    names.sort (true);
    return names;
}

bool isWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr && reader->lengthInSamples > 0;
}

// Each test gets its own session from the base fixture and an action manager built on it. The
// usual order is addLoop, loadTrack, mixOnce, then an export through actions, because a current
// mix export returns nothing until a mix has been accepted.
class SessionExportTest : public MixSessionFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first: the session configured and passed on below comes from it.
        MixSessionFixture::SetUp();
        session->setTimebase ({48000.0, 120.0});
        actions = std::make_unique<EditorSessionActionManager> (services, *session);
    }

    void TearDown() override
    {
        // The manager was built on the base fixture's services and session, so it goes before the
        // base takes those down.
        actions.reset();
        MixSessionFixture::TearDown();
    }

    /** A click loop of that name; an ".aif" name gets an AIFF file. */
    CloudItemLite addLoop (const juce::String& name)
    {
        auto record = addClickLoop (name);

        if (name.endsWithIgnoreCase (".aif"))
        {
            // The library record made above is kept and only the file behind it is rewritten, so
            // the item holds real AIFF data that matches its extension.
            const auto file = resolveItemFile (record.uuid, services);
            // 96000 samples at the writer's 48000 Hz make two seconds. They are silent except for
            // one loud sample at the start of each channel.
            juce::AudioBuffer<float> samples (2, 96000);
            samples.clear();
            samples.setSample (0, 0, 0.9f);
            samples.setSample (1, 0, 0.9f);
            // A JUCE file output stream opens an existing file at its end, so without the delete
            // the AIFF data would follow the old content.
            file.deleteFile();
            juce::AiffAudioFormat aiff;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                aiff.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
            // ASSERT_NE cannot be used in a function that returns a value, so the failure is only
            // recorded here and the check below keeps a null writer from being used.
            EXPECT_NE (writer, nullptr);

            if (writer != nullptr)
            {
                EXPECT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
            }
        }

        return record;
    }

    /** Makes, renders and accepts a mix as the render thread does. */
    bool mixOnce()
    {
        // All three steps run one after another on the test's own thread, so the mix is settled
        // when this returns. The result is that of acceptMixJob, which callers assert before they
        // export.
        auto job = session->createMixJob();
        job->render();
        return session->acceptMixJob (job.get());
    }

    // The mode is a plain int so that tests can also pass values outside the known modes, such as
    // 9. A default juce::File gives an empty destination path, which stands for no folder chosen.
    // Fields not set here keep the defaults of ExportRequest.
    static ExportRequest request (int mode, const juce::File& folder, const juce::String& name = {},
                                  const juce::Uuid& item = juce::Uuid::null())
    {
        ExportRequest r;
        r.mode = mode;
        r.destinationFolder = folder.getFullPathName();
        r.fileName = name;
        r.itemUuid = item;
        return r;
    }

    svtest::RecordingNotify notify; // error records are shown through it
    std::unique_ptr<EditorSessionActionManager> actions;
};

//==============================================================================
TEST (SessionExportNames, ModesAndFileNames)
{
    // Modes 1 to 5 have names. The values 0 and 6 on either side of that range, and a negative
    // one, must give the fallback text.
    const std::pair<int, const char*> modes[] = {
        {1, "Current Mix"},          {2, "Original File"},           {3, "Processed Current Track"},
        {4, "Processed Separate Files"}, {5, "Original Separate Files"}, {0, "Unknown Action"},
        {6, "Unknown Action"},       {-1, "Unknown Action"},
    };

    for (const auto& [mode, name] : modes)
        EXPECT_EQ (EditorSessionActionManager::getExportModeName (mode), name) << mode;

    // Only the last extension of the file name is dropped: "Kick.01.aif" keeps "Kick.01". A dot in
    // a folder name, as in "pack.v2", does not count, and a backslash is an ordinary character of
    // the name. An empty path leaves just the suffix.
    const std::pair<const char*, const char*> mixNames[] = {
        {"", "_multitrack.wav"},
        {"/lib/Kick.aif", "Kick_multitrack.wav"},
        {"/lib/Kick.01.aif", "Kick.01_multitrack.wav"},
        {"/lib/pack.v2/Loop", "Loop_multitrack.wav"},
        {"/lib/back\\slash.wav", "back\\slash_multitrack.wav"},
    };

    for (const auto& [path, expected] : mixNames)
        EXPECT_EQ (SessionExport::makeMixFileName (path), expected) << path;

    // The first file carries the bare name and numbers start at 2. An empty name stays empty
    // whatever the number, so "3" alone never becomes a file name.
    EXPECT_EQ (SessionExport::makeSeparateFileName ("Beat", 1), "Beat");
    EXPECT_EQ (SessionExport::makeSeparateFileName ("Beat", 2), "Beat2");
    EXPECT_EQ (SessionExport::makeSeparateFileName ("Beat", 12), "Beat12");
    EXPECT_EQ (SessionExport::makeSeparateFileName ("", 3), "");
}

TEST (SessionExportNames, TheFourRecords)
{
    const juce::File target ("/exports/Take.wav");
    // The texts, source path and line numbers are compared as literals, so a change to any of them
    // in the records has to be made here too. A nullptr for filename or additional means the
    // record must not have that property.
    const struct
    {
        LogEvent record;
        const char* message;
        int line;
        const char* filename;
        const char* additional;
    } cases[] = {
        {SessionExport::makeNoMixRecord(), "Could not generate audio output", 962, nullptr,
         "EditorSessionActionManager::exportFileToLocation"},
        {SessionExport::makeCannotSaveRecord (target, "Error writing /exports/Take.wav, already exists."),
         "Cannot save file", 990, "/exports/Take.wav", "Error writing /exports/Take.wav, already exists."},
        {SessionExport::makeNonMovableFileRecord (juce::File ("/exports/Out")),
         "There is a non-movable file at the export location: /exports/Out\nChoose a different folder under "
         "Advanced Options.",
         252, nullptr, nullptr},
        {SessionExport::makeFolderNotCreatedRecord (juce::File ("/exports/Out")),
         "Could not create export folder at: /exports/Out\nChoose a different folder under Advanced Options.",
         262, nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (c.record.message, c.message);
        EXPECT_EQ (c.record.level, Criticality::error);
        EXPECT_TRUE (c.record.userText.isEmpty());
        EXPECT_EQ (c.record.sourceFile, "Source/editor_action_manager");
        EXPECT_EQ (c.record.line, c.line);
        // A property that is absent also reads as an empty string, so these two lines cannot tell
        // it from an empty one. The size check below does: it expects 2 for the record that cannot
        // be saved, 1 for the missing mix and 0 for the two folder records.
        EXPECT_EQ (c.record.properties["filename"], c.filename != nullptr ? c.filename : "");
        EXPECT_EQ (c.record.properties["additional_data"], c.additional != nullptr ? c.additional : "");
        EXPECT_EQ (c.record.properties.size(), (c.filename != nullptr ? 1 : 0) + (c.additional != nullptr ? 1 : 0));
    }
}

//==============================================================================
TEST_F (SessionExportTest, CurrentMixNamesReusesAndReplaces)
{
    svtest::TempFolder out;
    // With no accepted mix the export returns an empty list instead of failing.
    EXPECT_TRUE (actions->exportFileToLocation (request (ExportMode::currentMix, out.get())).isEmpty())
        << "no mix yet";

    // The first track is an AIFF on purpose: the result must be Kick_multitrack.wav, so the name
    // comes from the track but the extension does not.
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addLoop ("Kick.aif")));
    ASSERT_NO_FATAL_FAILURE (loadTrack (1, addLoop ("Hat.wav")));
    ASSERT_TRUE (mixOnce());

    // The first export gets the first track's name; the same mix again is the same file.
    auto first = actions->exportFileToLocation (request (ExportMode::currentMix, out.get()));
    ASSERT_EQ (first.size(), 1);
    EXPECT_EQ (first[0], out / "Kick_multitrack.wav");
    EXPECT_TRUE (isWav (first[0]));
    // The unchanged mix gives back the earlier path. The folder listing below proves that no
    // Kick_multitrack(2).wav was written beside it.
    EXPECT_EQ (actions->exportFileToLocation (request (ExportMode::currentMix, out.get())), first);
    EXPECT_EQ (fileNamesIn (out.get()), juce::StringArray ("Kick_multitrack.wav"));

    // Into another folder that already holds that name: the numbered sibling.
    svtest::TempFolder other;
    // This file has the wanted name but is not an export of the mix, so it must neither be reused
    // nor overwritten.
    ASSERT_TRUE ((other / "Kick_multitrack.wav").replaceWithText ("someone's file"));
    auto second = actions->exportFileToLocation (request (ExportMode::currentMix, other.get()));
    ASSERT_EQ (second.size(), 1);
    EXPECT_EQ (second[0], other / "Kick_multitrack(2).wav");
    EXPECT_EQ ((other / "Kick_multitrack.wav").loadFileAsString(), "someone's file");

    // A chosen name replaces its file.
    ASSERT_TRUE ((other / "Take.wav").replaceWithText ("old take"));
    // The name is given without an extension and gains ".wav". Unlike a name derived from a track,
    // a name the user chose replaces the existing file, so no "Take(2).wav" appears.
    auto named = actions->exportFileToLocation (request (ExportMode::currentMix, other.get(), "Take"));
    ASSERT_EQ (named.size(), 1);
    EXPECT_EQ (named[0], other / "Take.wav");
    EXPECT_TRUE (isWav (named[0]));
}

TEST_F (SessionExportTest, CurrentMixWithoutAnyTrackFileIsMultitrack)
{
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addLoop ("Hat.wav")));
    ASSERT_TRUE (mixOnce());

    // The library forgets the item; the mix stays, with no track file to name it after.
    auto* remove = library.getDb().prepare ("delete from CLOUDITEMS where itemuuid=?");
    {
        // The inner block ends the resetter's life before the library is queried again.
        StatementResetter resetter (remove);
        remove->bindUuid (1, track (0).getSourceUuid());

        // A delete returns no rows, so the loop has nothing to read and just steps the statement
        // until it is done.
        while (remove->step() && !remove->done)
        {
        }
    }

    ASSERT_FALSE (library.containsItem (track (0).getSourceUuid()));
    // This empty path is what leads to the bare "_multitrack.wav" below, as in the first row of
    // the mix name table.
    EXPECT_EQ (actions->getTrackSourceFile (0), "");
    svtest::TempFolder out;

    const auto files = actions->exportFileToLocation (request (ExportMode::currentMix, out.get()));
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "_multitrack.wav");
}

TEST_F (SessionExportTest, ACurrentMixThatCannotBeWrittenIsLogged)
{
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addLoop ("Hat.wav")));
    ASSERT_TRUE (mixOnce());
    svtest::TempFolder out;
    ASSERT_TRUE ((out / "blocker").replaceWithText ("a file, not a folder"));

    // The request names a folder below a file: the default folder is used, which is missing.
    svtest::ScopedAppOption noLibrary (SettingsKeys::libraryLocation, (out / "blocker").getFullPathName());
    const auto files = actions->exportFileToLocation (request (ExportMode::currentMix, out / "blocker", "Take"));

    EXPECT_TRUE (files.isEmpty());
    // Records reach notify through the message queue, so they have to be delivered before shown is
    // read. The same holds in the later tests.
    svtest::deliverPendingMessages();
    ASSERT_FALSE (notify.shown.empty());
    EXPECT_TRUE (notify.shown.back().message.contains ("Cannot save file")) << notify.shown.back().message;
}

TEST_F (SessionExportTest, OriginalFileIsTheItemOrACopyUnderItsOwnName)
{
    const auto kick = addLoop ("Kick.aif");
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, kick));
    const auto original = resolveItemFile (kick.uuid, services);
    svtest::TempFolder out, taken;
    ASSERT_TRUE ((taken / "Kick.aif").replaceWithText ("someone's kick"));

    // The cases run in order and share the out folder: "a folder" leaves Kick.aif there, which is
    // why the next case expects Kick(2).aif. Reordering them changes the expected names. With no
    // folder the library's own file is returned and nothing is copied.
    const struct
    {
        const char* what;
        ExportRequest request;
        juce::File expected;
    } cases[] = {
        {"no folder, no name", request (ExportMode::originalFile, juce::File(), {}, kick.uuid), original},
        {"a folder", request (ExportMode::originalFile, out.get(), {}, kick.uuid), out / "Kick.aif"},
        {"a name is not used", request (ExportMode::originalFile, out.get(), "Other", kick.uuid), out / "Kick(2).aif"},
        {"a taken name", request (ExportMode::originalFile, taken.get(), {}, kick.uuid), taken / "Kick(2).aif"},
        {"an unknown item", request (ExportMode::originalFile, out.get(), {}, juce::Uuid()), juce::File()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto files = actions->exportFileToLocation (c.request);

        // An empty expected file marks a case that must export nothing.
        if (c.expected == juce::File())
        {
            EXPECT_TRUE (files.isEmpty());
            continue;
        }

        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0], c.expected);
        EXPECT_EQ (files[0].getSize(), original.getSize());
    }

    EXPECT_EQ ((taken / "Kick.aif").loadFileAsString(), "someone's kick");
    // The opening bracket sorts before the dot, so Kick(2).aif comes first. The list also shows
    // that the name "Other" and the unknown item left no file behind.
    EXPECT_EQ (fileNamesIn (out.get()), juce::StringArray ({"Kick(2).aif", "Kick.aif"}));
}

TEST_F (SessionExportTest, SeparateFilesNumberTheHeardTracksAndReplaceOnlyTheChosenName)
{
    // Tracks 2 and 4 stay empty and track 1 is muted, so tracks 0, 3 and 5 are heard. They get the
    // numbers 1, 2 and 3, giving Beat, Beat2 and Beat3: the number counts exported files, not
    // track positions.
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addLoop ("A.wav")));
    ASSERT_NO_FATAL_FAILURE (loadTrack (1, addLoop ("Muted.wav")));
    ASSERT_NO_FATAL_FAILURE (loadTrack (3, addLoop ("B.wav")));
    ASSERT_NO_FATAL_FAILURE (loadTrack (5, addLoop ("C.wav")));
    track (1).setMute (true);
    ASSERT_TRUE (mixOnce());

    // Both modes must give the same names and skip the same tracks, including the muted one when
    // originals are exported. Each pass has a new folder, so the first cannot affect the numbering
    // of the second.
    for (const int mode : {(int)ExportMode::processedSeparateFiles, (int)ExportMode::originalSeparateFiles})
    {
        SCOPED_TRACE (EditorSessionActionManager::getExportModeName (mode));
        svtest::TempFolder out;
        ASSERT_TRUE ((out / "Beat.wav").replaceWithText ("old beat"));
        // Only "Beat" was chosen by the user. "Beat2" is derived from it, so a file already
        // holding that name is kept and the export moves to "Beat2(2).wav".
        ASSERT_TRUE ((out / "Beat2.wav").replaceWithText ("not confirmed for replacing"));

        const auto files = actions->exportFileToLocation (request (mode, out.get(), "Beat"));
        ASSERT_EQ (files.size(), 3) << "the muted and the empty tracks are skipped";
        EXPECT_EQ (files[0], out / "Beat.wav");
        EXPECT_EQ (files[1], out / "Beat2(2).wav");
        EXPECT_EQ (files[2], out / "Beat3.wav");

        for (const auto& f : files)
            EXPECT_TRUE (isWav (f)) << f.getFullPathName();

        EXPECT_EQ ((out / "Beat2.wav").loadFileAsString(), "not confirmed for replacing");
    }
}

TEST_F (SessionExportTest, ProcessedCurrentTrackWritesTheTrackOfTheItem)
{
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addLoop ("A.wav")));
    const auto b = addLoop ("B.wav");
    // The item sits on track 2, not the first one, so the export has to find the track by the
    // item's id.
    ASSERT_NO_FATAL_FAILURE (loadTrack (2, b));
    ASSERT_TRUE (mixOnce());
    svtest::TempFolder out;

    const auto files = actions->exportFileToLocation (request (ExportMode::processedCurrentTrack, out.get(), "Mine", b.uuid));
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], out / "Mine.wav");
    EXPECT_TRUE (isWav (files[0]));

    // An item that is on no track yields nothing, even though the mix is valid and Mine.wav is
    // already there. A mode outside 1 to 5 also yields nothing.
    EXPECT_TRUE (actions->exportFileToLocation (request (ExportMode::processedCurrentTrack, out.get(), "Mine",
                                                         juce::Uuid()))
                     .isEmpty());
    EXPECT_TRUE (actions->exportFileToLocation (request (9, out.get())).isEmpty());
}

//==============================================================================
TEST_F (SessionExportTest, TheExportFolderIsTheRequestsOrTheDefault)
{
    svtest::TempFolder root;
    ASSERT_TRUE ((root / "file").replaceWithText ("x"));
    const auto fallback = EditorSessionActionManager::getDefaultExportLocation();
    EXPECT_EQ (fallback, libraryFolder / "_exported");
    EXPECT_FALSE (fallback.exists()) << "not created by asking";

    // A missing folder is created together with its parents. A path that is a file, or lies below
    // one, cannot become a folder, so the default is used.
    const struct
    {
        const char* what;
        juce::File folder;
        juce::File expected;
    } cases[] = {
        {"none", juce::File(), fallback},
        {"a file", root / "file", fallback},
        {"missing", root / "new/nested", root / "new/nested"},
        {"existing", root.get(), root.get()},
        {"below a file", root / "file/sub", fallback},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (EditorSessionActionManager::resolveExportFolder (request (1, c.folder)), c.expected);
    }

    EXPECT_TRUE ((root / "new/nested").isDirectory());
    // Resolving a request leaves a file at the path alone. Moving it aside, as the next test
    // expects, belongs to makeDefaultExportRequest.
    EXPECT_EQ ((root / "file").loadFileAsString(), "x");
}

TEST_F (SessionExportTest, AFileAtTheExportPathIsMovedAsideNeverReplaced)
{
    svtest::TempFolder root;
    const auto folder = root / "Exports";
    ASSERT_TRUE (folder.replaceWithText ("the user's file"));
    // With "Exports(2)" taken, the user's file has to move on to "Exports(3)", and a real folder
    // then takes the name "Exports".
    ASSERT_TRUE ((root / "Exports(2)").replaceWithText ("an older one"));

    svtest::ScopedAppOption use (SettingsKeys::export_use_destination_folder, true);
    svtest::ScopedAppOption chosen (SettingsKeys::export_destination_folder, folder.getFullPathName());
    // The options are the source of the default request: this 4 comes back as its mode, and the
    // flag below as its normalise value.
    svtest::ScopedAppOption mode (SettingsKeys::export_preferred_setting, 4);
    svtest::ScopedAppOption normalise (SettingsKeys::export_normalise, true);

    const auto r = EditorSessionActionManager::makeDefaultExportRequest();
    EXPECT_EQ (r.mode, 4);
    EXPECT_TRUE (r.normalise);
    EXPECT_TRUE (r.itemUuid.isNull());
    EXPECT_TRUE (r.fileName.isEmpty());
    EXPECT_EQ (r.destinationFolder, folder.getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ ((root / "Exports(2)").loadFileAsString(), "an older one");
    EXPECT_EQ ((root / "Exports(3)").loadFileAsString(), "the user's file");
    svtest::deliverPendingMessages();
    // Moving the file aside is not an error, so nothing is shown. The streamed message is
    // evaluated only if the check fails, when shown has an element to read.
    EXPECT_TRUE (notify.shown.empty()) << notify.shown[0].message;
}

TEST_F (SessionExportTest, AFailingDestinationIsLoggedOnceUntilItExists)
{
    svtest::TempFolder root;
    ASSERT_TRUE ((root / "blocker").replaceWithText ("x"));
    const auto folder = root / "blocker/Exports"; // cannot be made below a file

    svtest::ScopedAppOption use (SettingsKeys::export_use_destination_folder, true);
    svtest::ScopedAppOption chosen (SettingsKeys::export_destination_folder, folder.getFullPathName());
    const auto fallback = EditorSessionActionManager::getDefaultExportLocation().getFullPathName();

    // Counts the matching records since the start of the test, not since the last call, so a
    // steady 1 means that no further record was logged.
    auto countRecords = [this]
    {
        svtest::deliverPendingMessages();
        return std::count_if (notify.shown.begin(), notify.shown.end(),
                              [] (const auto& s) { return s.message.contains ("Could not create export folder at: "); });
    };

    EXPECT_EQ (EditorSessionActionManager::makeDefaultExportRequest().destinationFolder, fallback);
    EXPECT_EQ (countRecords(), 1);
    // The second request falls back just like the first but adds no record: the failed folder is
    // remembered between calls. The function is static, so that memory is not held by the actions
    // object.
    EXPECT_EQ (EditorSessionActionManager::makeDefaultExportRequest().destinationFolder, fallback);
    EXPECT_EQ (countRecords(), 1) << "not tried again";

    // The folder is made here by the test, not by the request. Once it exists it is used again
    // despite the earlier failure, and the count stays at 1.
    ASSERT_TRUE ((root / "blocker").deleteFile());
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (EditorSessionActionManager::makeDefaultExportRequest().destinationFolder, folder.getFullPathName());
    EXPECT_EQ (countRecords(), 1);
}
} // namespace exporttest
