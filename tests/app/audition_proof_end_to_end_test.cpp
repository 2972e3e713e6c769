// The real program's unattended audition, "--audition": signed in with stored credentials
// against the stand-in service, it searches its library for a 120 BPM click loop, plays the
// first result and ends once it has sounded. Played locally, the file's tempo rules; played
// through the DAW plug-in in sonivault-testhost, the host's tempo does, and the host's recording
// holds the clicks on its own beats.

#include "app_process.h"
#include "app_service_fixture.h"

#include <common/sv_child_program.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_authority.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <devserver/sv_dev_server.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace
{
using svtest::AppProcess;

constexpr double clickLoopRate = 44100.0;
const juce::String clickLoopName ("Click Loop 120.wav");

/** Four beats at 120 BPM with a 2 ms click of 0.9 on each, from the first sample on. */
bool writeProofClickLoop (const juce::File& file)
{
    const int framesPerBeat = juce::roundToInt (clickLoopRate / 2.0);
    const int clickLength = juce::roundToInt (clickLoopRate * 0.002);
    juce::AudioBuffer<float> loop (2, 4 * framesPerBeat);
    loop.clear();

    for (int beat = 0; beat < 4; ++beat)
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < clickLength; ++i)
                loop.setSample (channel, beat * framesPerBeat + i, 0.9f);

    if (!file.getParentDirectory().createDirectory() || (file.exists() && !file.deleteFile()))
        return false;

    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), clickLoopRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
}

bool insertProofLibraryRow (LocalSampleDatabase& library, const juce::Uuid& uuid, const juce::Uuid& parent,
                            const juce::String& name, bool isDirectory, double bpm)
{
    auto* insert = library.getDb().prepare (
        "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) values (?, ?, ?, ?, ?, ?)");
    StatementResetter resetter (insert);
    insert->bindText (1, name);
    insert->bindDouble (2, bpm);
    insert->bindUuid (3, parent);
    insert->bindUuid (4, uuid);
    insert->bindInt (5, isDirectory ? 1 : 0);
    insert->bindInt64 (6, (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED));

    while (insert->step() && !insert->done)
    {
    }

    return !insert->failed;
}

/** Where a recording's clicks begin: a rise above the threshold after 50 ms below it. */
std::vector<int> findProofClickOnsets (const juce::AudioBuffer<float>& audio, float threshold)
{
    std::vector<int> onsets;
    const int minGap = juce::roundToInt (clickLoopRate * 0.05);
    int lastLoud = -minGap - 1;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (std::abs (audio.getSample (0, i)) < threshold)
            continue;

        if (i - lastLoud > minGap)
            onsets.push_back (i);

        lastLoud = i;
    }

    return onsets;
}

//==============================================================================
class AuditionProofEndToEndTest : public svtest::AppServiceTest
{
protected:
    void SetUp() override
    {
        AppServiceTest::SetUp();

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (startService());

        // The fixture's item carries no file-type tag, which the audio-only filter would ask for;
        // the debug logs are shown when a test fails.
        ASSERT_TRUE (data.getChildFile ("app_options.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<state server_selection=\"3\" username=\"alice\" libraryLocation=\"" +
                                           libraryFolder.getFullPathName() + "\" show_only_audio_files=\"0\" debug_logging=\"1\" show_first_steps=\"0\"/>\n"));

        // Stored as the run script stores them, so no login window waits for a user.
        ASSERT_TRUE (storeLogin ("alice", password));

        ASSERT_NO_FATAL_FAILURE (makeLibrary());
    }

    void TearDown() override
    {
        if (HasFailure())
        {
            std::cout << "----- program output -----\n"
                      << (folder / "output.txt").loadFileAsString() << std::endl;

            for (const auto& log : data.findChildFiles (juce::File::findFiles, true, "audition_player.log"))
                std::cout << "----- " << log.getFullPathName() << " -----\n" << log.loadFileAsString() << std::endl;
        }
    }

    /** The account's library, as an earlier run left it: a pack holding the click loop, whose
        file is where the library keeps it.
    */
    void makeLibrary()
    {
        const svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.getFullPathName()};
        ASSERT_TRUE (account.createDirectory());
        CloudItemNotifier notifier;
        LocalSampleDatabase library (account.getChildFile ("local.db"), account.getChildFile ("child_info_cache.db"),
                                     nullptr, true, nullptr, &notifier);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library.isReady(); }));

        const juce::Uuid pack, loop;
        ASSERT_TRUE (insertProofLibraryRow (library, pack, SpecialUuids::rootItem, "Clicks", true, 0.0));
        ASSERT_TRUE (insertProofLibraryRow (library, loop, pack, clickLoopName, false, 120.0));

        const auto file = CloudItem::forUuid (library, loop).getFile();
        ASSERT_TRUE (file.isAChildOf (libraryFolder))
            << "\"" << file.getFullPathName() << "\" option \""
            << zel::getAppOptions()->getValue (SettingsKeys::libraryLocation).toString() << "\" valid "
            << CloudItem::forUuid (library, loop).isValid();
        ASSERT_TRUE (writeProofClickLoop (file));
    }

    std::unique_ptr<AppProcess> startAudition (const juce::StringArray& options)
    {
        juce::StringArray arguments{"--audition", "click loop"};
        arguments.addArray (options);
        return std::make_unique<AppProcess> (data, assets, arguments, folder / "output.txt");
    }

    /** The proof's lines of the run, without their prefix. */
    juce::StringArray proofLines() const
    {
        juce::StringArray lines;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition proof"))
                lines.add (line.fromFirstOccurrenceOf ("audition proof", false, false).trimCharactersAtStart (": "));

        return lines;
    }

    /** Every step up to the sound, in order, for the player and the tempo expected. */
    void expectSounded (const juce::String& player, const juce::String& tempo)
    {
        const auto lines = proofLines();
        SCOPED_TRACE (lines.joinIntoString ("\n").toStdString());

        int last = -1;

        for (const auto& expected : {juce::String ("searching \"click loop\""),
                                     juce::String ("triggered [") + clickLoopName + "]",
                                     juce::String ("loaded [") + clickLoopName + "]", juce::String ("rendered"),
                                     juce::String ("first audio block"), "player " + player, "tempo " + tempo,
                                     juce::String ("sounded")})
        {
            int found = -1;

            for (int i = last + 1; i < lines.size() && found < 0; ++i)
                if (lines[i].startsWith (expected))
                    found = i;

            EXPECT_GT (found, last) << "no \"" << expected << "\" after line " << last;
            last = juce::jmax (last, found);
        }
    }

    juce::File account{data.getChildFile ("alice/local")};
    juce::File libraryFolder{folder / "library"};
};

/** Where a part of the editor lies in the window's picture, from its proof line. */
juce::Rectangle<int> findEditorPart (const juce::StringArray& lines, const juce::String& part)
{
    for (const auto& line : lines)
    {
        if (!line.startsWith ("editor " + part + " at "))
            continue;

        juce::StringArray numbers;
        numbers.addTokens (line.fromFirstOccurrenceOf (" at ", false, false), " ", {});

        if (numbers.size() == 4)
            return {numbers[0].getIntValue(), numbers[1].getIntValue(), numbers[2].getIntValue(), numbers[3].getIntValue()};
    }

    return {};
}

/** How many colours a part of the picture holds: a drawn part has more than its background. */
int countColours (const juce::Image& picture, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            colours.insert (picture.getPixelAt (x, y).getARGB());

    return (int)colours.size();
}

TEST_F (AuditionProofEndToEndTest, PlaysTheFirstResultLocallyAtTheFilesTempoThenShowsItInTheEditor)
{
    const auto picture = folder / "pictures/editor.png";
    auto app = startAudition ({"--seconds", "1", "--editor", "--screenshot", picture.getFullPathName()});
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (180000)) << "the program did not end after its audition";

    EXPECT_EQ (app->getExitCode(), 0);
    expectSounded ("local", "120 file");

    // The multi-track editor shows the sounded item's track: its region, its four-beat loop, and
    // the whole loop in view.
    const auto lines = proofLines();
    SCOPED_TRACE (lines.joinIntoString ("\n").toStdString());
    EXPECT_TRUE (lines.contains ("editor track 0 [" + clickLoopName.upToLastOccurrenceOf (".", false, false) + "]") ||
                 lines.contains ("editor track 0 [" + clickLoopName + "]"));
    EXPECT_TRUE (lines.contains ("editor regions 1"));
    EXPECT_TRUE (lines.contains ("editor loop 0 to 4 beats, offset 0"));

    juce::Range<double> visible;

    for (const auto& line : lines)
        if (line.startsWith ("editor visible "))
            visible = {line.fromFirstOccurrenceOf ("visible ", false, false).getDoubleValue(),
                       line.fromFirstOccurrenceOf (" to ", false, false).getDoubleValue()};

    EXPECT_LT (visible.getStart(), 0.0);
    EXPECT_GT (visible.getEnd(), 4.4);

    // The picture is the window's, and each part of the editor is drawn in it.
    EXPECT_TRUE (lines.contains ("screenshot " + picture.getFullPathName()));
    const auto shot = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (shot.isValid()) << "no picture at " << picture.getFullPathName();

    // Kept for a person to look at after the run.
    const auto kept = svtest::getTestOutputFolder().getChildFile ("audition_proof_editor.png");
    EXPECT_TRUE (kept.getParentDirectory().createDirectory() && picture.copyFileTo (kept));

    for (const auto* part : {"ruler", "marker bar", "lane", "rows"})
    {
        SCOPED_TRACE (part);
        const auto area = findEditorPart (lines, part);
        ASSERT_FALSE (area.isEmpty()) << "not shown";
        ASSERT_TRUE (shot.getBounds().contains (area));
        EXPECT_GT (countColours (shot, area), 3) << "nothing drawn there";
    }
}

TEST_F (AuditionProofEndToEndTest, ExportsTheProcessedTrackToTheNamedFile)
{
    // The stored mode is "Processed Current Track": the click loop rendered at the audition tempo.
    auto options = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (options, nullptr);
    options->setAttribute ("export_preferred_setting", 3);
    ASSERT_TRUE (options->writeTo (data.getChildFile ("app_options.xml")));

    const auto target = folder / "exports/Proof Loop.wav";
    auto app = startAudition ({"--seconds", "0.5", "--export-to", target.getFullPathName()});
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (180000)) << "the program did not end after its export";

    const auto lines = proofLines();
    SCOPED_TRACE (lines.joinIntoString ("\n").toStdString());
    EXPECT_EQ (app->getExitCode(), 0);
    EXPECT_TRUE (lines.contains ("exported " + target.getFullPathName()));

    juce::WavAudioFormat wav;
    auto stream = target.createInputStream();
    ASSERT_NE (stream, nullptr) << "nothing was written at the target";
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);

    // Four beats at the audition tempo, the file's own 120 BPM: two seconds.
    EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, 2.0, 0.02);

    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto peak = audio.getMagnitude (0, audio.getNumSamples());
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.1f) << "the clicks are in it";
}

TEST_F (AuditionProofEndToEndTest, ASearchThatFindsNothingEndsWithTheReason)
{
    auto app = std::make_unique<AppProcess> (data, assets, juce::StringArray{"--audition", "no such sound"},
                                             folder / "output.txt");
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->waitForExit (180000)) << "the program did not end after its audition";

    EXPECT_EQ (app->getExitCode(), 1);
    EXPECT_TRUE (proofLines().contains ("failed: the search for \"no such sound\" found nothing to play"))
        << proofLines().joinIntoString ("\n");
}

TEST_F (AuditionProofEndToEndTest, AMistakenCommandLineEndsAtOnceWithExitCode2)
{
    AppProcess app (data, assets, {"--audition", "click loop", "--seconds", "soon"}, folder / "output.txt");
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (app.waitForExit());

    EXPECT_EQ (app.getExitCode(), 2);
    EXPECT_TRUE (app.getOutput().contains ("--seconds takes")) << app.getOutput();
    EXPECT_TRUE (proofLines().isEmpty()) << "no audition was begun";
}

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
// The plug-in carries the sound: the program follows the host's tempo, and the plug-in plays the
// 120 BPM loop stretched to the host's 100 BPM, a click every 0.6 s, each on a beat of the host.
// The host's tempo is known before the first block goes to the plug-in, so it rules from the
// first click on: no click of the file's own 120 BPM (0.5 s apart) ever reaches the recording.
TEST_F (AuditionProofEndToEndTest, PlaysThroughTheDawPluginOnTheHostsBeats)
{
    const auto recording = folder / "host.wav";
    const auto hostOut = folder / "host-out.txt", hostErr = folder / "host-err.txt";
    const auto hostPid = svtest::spawnProgram (
        SV_TESTHOST_PROGRAM,
        {SV_TESTHOST_PLUGIN_BUNDLE, "--tempo", "100", "--playing", "--record", recording.getFullPathName(),
         "--seconds", "600"},
        hostOut, hostErr, {{"SONIVAULT_DATA_DIR", data.getFullPathName().toStdString()}});
    ASSERT_GT (hostPid, 0);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return hostOut.loadFileAsString().contains ("Sonivault"); }))
        << hostErr.loadFileAsString();

    auto app = startAudition ({"--daw", "--seconds", "6"});
    ASSERT_TRUE (app->started());
    const auto ended = app->waitForExit (180000);

    ::kill (hostPid, SIGTERM);
    int status = 0;
    ::waitpid (hostPid, &status, 0);

    ASSERT_TRUE (ended) << "the program did not end after its audition";
    EXPECT_EQ (app->getExitCode(), 0);
    EXPECT_TRUE (proofLines().joinIntoString ("\n").contains ("connected to")) << "the link came first";
    expectSounded ("remote", "100 daw");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
    ASSERT_NE (reader, nullptr) << "the host wrote no recording; " << hostErr.loadFileAsString();

    juce::AudioBuffer<float> take ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&take, 0, take.getNumSamples(), 0, true, true);

    const auto onsets = findProofClickOnsets (take, 0.1f);
    juce::StringArray onsetTexts;

    for (auto onset : onsets)
        onsetTexts.add (juce::String (onset));

    SCOPED_TRACE ("clicks at samples " + onsetTexts.joinIntoString (" ").toStdString());
    ASSERT_GE (onsets.size(), 4u);

    // 100 BPM: a beat every 0.6 s of the host's timeline, which the recording's samples are.
    const double beat = 0.6 * clickLoopRate;
    const double tolerance = 0.01 * clickLoopRate;

    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const auto offBeat = std::fmod ((double)onsets[i], beat);
        EXPECT_LT (juce::jmin (offBeat, beat - offBeat), tolerance) << "click " << i << " off the beat, at " << onsets[i];

        if (i > 0)
        {
            const auto gap = (double)(onsets[i] - onsets[i - 1]);
            const auto beats = juce::jmax (1.0, std::round (gap / beat));
            EXPECT_NEAR (gap, beats * beat, tolerance) << "clicks " << i - 1 << " and " << i;
        }
    }

    // The program never announced a tempo but the host's.
    for (const auto& line : proofLines())
    {
        if (line.startsWith ("tempo "))
        {
            EXPECT_EQ (line, "tempo 100 daw");
        }
    }
}
#endif
} // namespace
