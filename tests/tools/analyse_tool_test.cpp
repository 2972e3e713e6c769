// sonivault-analyse, run as a program over files made here: a drum loop named with its tempo,
// a sustained chord, a file named with its key, and files it cannot analyse.

#include <common/sv_child_program.h>
#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <foundation/wav_fixture.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>

namespace analysetooltest
{
struct AnalyseRun
{
    int exitCode = -1;
    juce::StringArray lines; // stdout
    bool endedInTime = false;
};

AnalyseRun runAnalyseTool (const juce::File& folder, const juce::StringArray& args)
{
    const auto out = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto err = folder.getNonexistentChildFile ("stderr", ".txt", false);

    // The shipped classifier and rules, not the test's empty asset folder.
    const auto pid = svtest::spawnProgram (
        SV_ANALYSE_PROGRAM, args, out, err,
        {{"SONIVAULT_ASSETS_DIR", svtest::getRepositoryAssetsFolder().getFullPathName().toStdString()}});

    AnalyseRun run;

    if (pid == 0)
    {
        ADD_FAILURE() << "cannot start " << SV_ANALYSE_PROGRAM;
        return run;
    }

    // A run that waits for ever (on a named pipe, say) is killed, so the test fails instead of
    // hanging; the limit is far above what the slowest machine needs.
    int status = 0;
    run.endedInTime = svtest::endsWithin (
        std::chrono::minutes (4), [&] { ::waitpid (pid, &status, 0); }, [pid] { ::kill (pid, SIGKILL); });
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.lines.addLines (out.loadFileAsString().trimEnd());
    run.lines.removeEmptyStrings();
    return run;
}

constexpr double rate = 44100.0;

void writeWav (const juce::File& file, double seconds, const std::function<float (double)>& sampleAt)
{
    svtest::writeTestWav (file,
                          svtest::makeTestAudio (1, (int)std::lround (seconds * rate),
                                                 [&] (int, int i) { return sampleAt (i / rate); }),
                          rate, 16);
}

/** Kicks on the beats and short noise hats between them. */
float drumsAt (double t, double bpm)
{
    const auto beat = 60.0 / bpm;
    const auto sinceBeat = std::fmod (t, beat);
    const auto sinceHalf = std::fmod (t + beat / 2, beat);
    const auto kick =
        std::exp (-sinceBeat * 30.0) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * sinceBeat);
    auto noise = std::sin (t * 91234.567) * std::sin (t * 12345.678 + 3.0);
    const auto hat = std::exp (-sinceHalf * 120.0) * noise;
    return (float)(0.7 * kick + 0.3 * hat);
}

/** A C major triad of harmonic tones. */
float chordAt (double t)
{
    double sum = 0.0;

    for (const auto frequency : {261.63, 329.63, 392.0})
        for (int partial = 1; partial <= 4; ++partial)
            sum += std::sin (juce::MathConstants<double>::twoPi * frequency * partial * t) / partial;

    return (float)(0.15 * sum * std::min (1.0, t * 20.0));
}

juce::String fieldOf (const juce::String& line, const juce::String& key)
{
    return line.fromFirstOccurrenceOf (" " + key + "=", false, false)
        .upToFirstOccurrenceOf (" ", false, false);
}
} // namespace analysetooltest

using namespace analysetooltest;

TEST (AnalyseTool, PrintsTempoKeyAndTagsPerFileAndGoesOnAfterFailures)
{
    svtest::TempFolder folder;
    writeWav (folder / "Funk Drums 120bpm.wav", 8.0, [] (double t) { return drumsAt (t, 120.0); });
    writeWav (folder / "Warm Chord.wav", 4.0, chordAt);
    writeWav (folder / "Kit_128_Am.wav", 2.0, [] (double t) { return drumsAt (t, 128.0); });
    (folder / "broken.wav").replaceWithText ("not audio inside");
    (folder / "notes.txt").replaceWithText ("hello");

    const auto run = runAnalyseTool (
        folder.get(),
        {(folder / "Funk Drums 120bpm.wav").getFullPathName(), (folder / "broken.wav").getFullPathName(),
         (folder / "Warm Chord.wav").getFullPathName(), (folder / "missing.wav").getFullPathName(),
         (folder / "notes.txt").getFullPathName(), (folder / "Kit_128_Am.wav").getFullPathName()});
    EXPECT_TRUE (run.endedInTime);
    EXPECT_EQ (run.exitCode, 0);
    ASSERT_EQ (run.lines.size(), 6) << run.lines.joinIntoString ("\n");

    const auto& loop = run.lines[0];
    EXPECT_TRUE (loop.startsWith ("Funk Drums 120bpm.wav bpm=")) << loop;
    EXPECT_EQ (fieldOf (loop, "bpm"), "120") << loop;
    EXPECT_TRUE (loop.fromFirstOccurrenceOf (" tags=", false, false).contains ("Loop")) << loop;

    EXPECT_TRUE (run.lines[1].startsWith ("broken.wav error=")) << run.lines[1];

    const auto& chord = run.lines[2];
    EXPECT_EQ (fieldOf (chord, "bpm"), "-") << chord;
    EXPECT_EQ (fieldOf (chord, "key"), "C_major") << chord;
    EXPECT_TRUE (chord.fromFirstOccurrenceOf (" tags=", false, false).contains ("One Shot")) << chord;

    EXPECT_EQ (run.lines[3], "missing.wav error=file not found");
    EXPECT_EQ (run.lines[4], "notes.txt error=not an audio file");
    EXPECT_EQ (fieldOf (run.lines[5], "key"), "A_minor") << run.lines[5];
}

TEST (AnalyseTool, RefusesPipesSocketsDevicesAndBrokenLinksAtOnceAndAnalysesTheRealFiles)
{
    svtest::TempFolder folder;
    const svtest::SpecialFileTree tree (folder / "samples");
    ASSERT_TRUE (tree.isMade());

    juce::StringArray args, expected;

    for (const auto& special : tree.getSpecials())
    {
        args.add ((tree / special.name).getFullPathName());
        expected.add (special.name + " error=" + special.reason);
    }

    // Real files, and a link to one, between and after the special ones.
    args.insert (2, (tree / tree.getRealNames()[0]).getFullPathName());
    args.add ((tree / svtest::SpecialFileTree::getLinkToRealName()).getFullPathName());

    const auto run = runAnalyseTool (folder.get(), args);
    ASSERT_TRUE (run.endedInTime) << "sonivault-analyse waited on a special file";
    EXPECT_EQ (run.exitCode, 0);
    ASSERT_EQ (run.lines.size(), args.size()) << run.lines.joinIntoString ("\n");

    auto refusals = run.lines;
    const auto real = refusals[2];
    const auto link = refusals[refusals.size() - 1];
    refusals.remove (refusals.size() - 1);
    refusals.remove (2);
    EXPECT_EQ (refusals, expected);
    EXPECT_TRUE (real.startsWith (tree.getRealNames()[0] + " bpm=")) << real;
    EXPECT_TRUE (link.startsWith (svtest::SpecialFileTree::getLinkToRealName() + " bpm=")) << link;
}

TEST (AnalyseTool, WithoutArgumentsItFails)
{
    svtest::TempFolder folder;
    EXPECT_EQ (runAnalyseTool (folder.get(), {}).exitCode, 2);
}
