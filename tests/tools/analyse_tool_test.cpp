// sonivault-analyse, run as a program over files made here: a drum loop named with its tempo,
// a sustained chord, a file named with its key, and files it cannot analyse.

#include <common/sv_child_program.h>
#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <foundation/wav_fixture.h>
#include <rex/sv_rex_fixture.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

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

/** The WAV as a 128 kbit/s MP3 with lame's Info tag; false when lame is missing or fails. */
bool encodeMp3 (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess lame;
    return lame.start (juce::StringArray{"lame", "--quiet", "-b", "128", wav.getFullPathName(),
                                         mp3.getFullPathName()}) &&
           lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.getSize() > 0;
}

/** A copy of the file with the four bytes after the first occurrence of text changed. */
bool writeDamagedCopy (const juce::File& source, const juce::File& copy, const char* text,
                       const std::function<void (unsigned char*)>& damage)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    auto* bytes = static_cast<unsigned char*> (data.getData());

    for (size_t i = 0; i + 8 <= data.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, text, 4) == 0)
        {
            damage (bytes + i + 4);
            return copy.replaceWithData (data.getData(), data.getSize());
        }
    }

    return false;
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

    // A REX loop of two bars at 97.5 BPM, one slice per beat: its tempo is the loop's own.
    const auto groove = sv_rex::writeFixture (sv_rex::makeEvenlySlicedLoop (
        1, 44100, 97500, 8 * kREXTicksPerQuarter, 8,
        [] (int, int frame, int) { return frame < 400 ? (float)std::sin (frame * 0.3) * 0.8f : 0.0f; }));
    ASSERT_TRUE ((folder / "Groove.rx2").replaceWithData (groove.data(), groove.size()));

    const auto run = runAnalyseTool (
        folder.get(),
        {(folder / "Funk Drums 120bpm.wav").getFullPathName(), (folder / "broken.wav").getFullPathName(),
         (folder / "Warm Chord.wav").getFullPathName(), (folder / "missing.wav").getFullPathName(),
         (folder / "notes.txt").getFullPathName(), (folder / "Kit_128_Am.wav").getFullPathName(),
         (folder / "Groove.rx2").getFullPathName()});
    EXPECT_TRUE (run.endedInTime);
    EXPECT_EQ (run.exitCode, 0);
    ASSERT_EQ (run.lines.size(), 7) << run.lines.joinIntoString ("\n");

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

    const auto& rex = run.lines[6];
    EXPECT_EQ (fieldOf (rex, "bpm"), "97.5") << rex;
    EXPECT_TRUE (rex.fromFirstOccurrenceOf (" tags=", false, false).contains ("REX2")) << rex;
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

TEST (AnalyseTool, FilesWhoseHeadersClaimFarMoreAudioAreAnalysedAsTheIntactOnesInAnyOrder)
{
    svtest::TempFolder folder;
    const auto wav = folder / "chord.wav";
    const auto mp3 = folder / "chord.mp3";
    writeWav (wav, 4.0, chordAt);
    ASSERT_TRUE (encodeMp3 (wav, mp3)) << "lame did not make the MP3 (Debian package lame)";

    // Each header claims days of audio, or (an MP3 tag without a frame count) a length that
    // JUCE's reader takes from memory it never set, so that it changed with the files before.
    const auto setHuge = [] (unsigned char* field) { std::memset (field, 0x7f, 4); };
    ASSERT_TRUE (writeDamagedCopy (wav, folder / "huge size.wav", "data", setHuge));
    ASSERT_TRUE (writeDamagedCopy (mp3, folder / "huge count.mp3", "Info",
                                   [&] (unsigned char* flags) { setHuge (flags + 4); }));
    ASSERT_TRUE (writeDamagedCopy (mp3, folder / "no count.mp3", "Info",
                                   [] (unsigned char* flags) { flags[3] &= 0xfe; }));

    const juce::StringArray names{"huge size.wav", "huge count.mp3", "chord.mp3", "no count.mp3",
                                  "chord.wav"};
    std::map<juce::String, juce::String> firstRun;

    for (const auto reversed : {false, true})
    {
        juce::StringArray args;

        for (const auto& name : names)
            args.add ((folder / name).getFullPathName());

        if (reversed)
            std::reverse (args.begin(), args.end());

        const auto run = runAnalyseTool (folder.get(), args);
        ASSERT_TRUE (run.endedInTime) << "sonivault-analyse read on past the end of a damaged file";
        ASSERT_EQ (run.lines.size(), names.size()) << run.lines.joinIntoString ("\n");

        std::map<juce::String, juce::String> results;

        for (const auto& line : run.lines)
            results[line.upToFirstOccurrenceOf (" bpm=", false, false)] =
                line.fromFirstOccurrenceOf (" bpm=", true, false);

        EXPECT_EQ (fieldOf (run.lines[reversed ? 0 : 4], "key"), "C_major")
            << run.lines.joinIntoString ("\n");
        EXPECT_EQ (results["huge size.wav"], results["chord.wav"]);
        EXPECT_EQ (results["huge count.mp3"], results["chord.mp3"]);
        EXPECT_EQ (results["no count.mp3"], results["chord.mp3"]);
        EXPECT_TRUE (results["chord.mp3"].isNotEmpty()) << run.lines.joinIntoString ("\n");

        if (reversed)
            EXPECT_EQ (results, firstRun);
        else
            firstRun = results;
    }
}

// Real libraries hold AIFF files called ".wav" and WAV files called ".aif", which every audio
// editor opens: each is analysed as the sound it holds. A file cut off before its first chunk is
// refused under either name alike.
TEST (AnalyseTool, FilesNamedForAnotherFormatAreAnalysedAsWhatTheyHold)
{
    svtest::TempFolder folder;
    const auto audio =
        svtest::makeTestAudio (1, (int)(4 * rate), [] (int, int i) { return chordAt (i / rate); });
    writeWav (folder / "chord.wav", 4.0, chordAt);
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::AiffAudioFormat().createWriterFor (
            new juce::FileOutputStream (folder / "chord.aif"), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    const auto copyAs = [&] (const juce::String& from, const juce::String& to, size_t bytes)
    {
        juce::MemoryBlock data;
        return (folder / from).loadFileAsData (data) &&
               (folder / to).replaceWithData (data.getData(), juce::jmin (bytes, data.getSize()));
    };

    ASSERT_TRUE (copyAs ("chord.aif", "aiff chord.wav", 1u << 30));
    ASSERT_TRUE (copyAs ("chord.wav", "wav chord.aif", 1u << 30));
    // "FORM", its size and "AIFF": a header with nothing after it.
    ASSERT_TRUE (copyAs ("chord.aif", "cut.aif", 12));
    ASSERT_TRUE (copyAs ("chord.aif", "cut aiff.wav", 12));

    const juce::StringArray names{"chord.wav",     "chord.aif", "aiff chord.wav",
                                  "wav chord.aif", "cut.aif",   "cut aiff.wav"};
    juce::StringArray args;

    for (const auto& name : names)
        args.add ((folder / name).getFullPathName());

    const auto run = runAnalyseTool (folder.get(), args);
    ASSERT_TRUE (run.endedInTime);
    EXPECT_EQ (run.exitCode, 0);
    ASSERT_EQ (run.lines.size(), names.size()) << run.lines.joinIntoString ("\n");

    std::map<juce::String, juce::String> results;

    for (int i = 0; i < names.size(); ++i)
    {
        ASSERT_TRUE (run.lines[i].startsWith (names[i] + " ")) << run.lines[i];
        // An error names its file: the name is taken out so that the two names compare.
        results[names[i]] = run.lines[i].substring (names[i].length()).replace (names[i], "<file>");
    }

    // Both files hold the same 16-bit audio, so a file analyses as its namesake holding the other
    // format (the file-type tag goes by the name).
    EXPECT_EQ (fieldOf (run.lines[0], "key"), "C_major") << run.lines[0];
    EXPECT_EQ (fieldOf (run.lines[1], "key"), "C_major") << run.lines[1];
    EXPECT_EQ (results["aiff chord.wav"], results["chord.wav"]);
    EXPECT_EQ (results["wav chord.aif"], results["chord.aif"]);
    EXPECT_EQ (results["cut.aif"], " error=Error! - can't read file: <file>");
    EXPECT_EQ (results["cut aiff.wav"], results["cut.aif"]);
}

// The file that kept the key analysis busy for hours: a FLAC whose stream information claims
// 1,048,575 Hz, 8 channels, 24 bits and 64,424,597,640 samples over mono 16-bit frames. It is
// refused as an unreadable file, and the run goes on to the next.
TEST (AnalyseTool, AFlacWhoseStreamInformationNoFileCouldHaveIsRefusedAndTheRunGoesOn)
{
    svtest::TempFolder folder;
    const auto audio = svtest::makeTestAudio (1, (int)(4 * rate), [] (int, int i) { return chordAt (i / rate); });
    juce::MemoryBlock flac;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (flac, false), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    ASSERT_TRUE ((folder / "chord.flac").replaceWithData (flac.getData(), flac.getSize()));

    // After "fLaC", the block header's 4 bytes and the block sizes' 10: rate, channels, bits, length.
    const auto packed = (1048575ull << 44) | (7ull << 41) | (23ull << 36) | 64424597640ull;

    for (size_t i = 0; i < 8; ++i)
        flac[18 + i] = (char)(packed >> (56 - 8 * i));

    ASSERT_TRUE ((folder / "damaged.flac").replaceWithData (flac.getData(), flac.getSize()));

    const auto run = runAnalyseTool (
        folder.get(), {(folder / "damaged.flac").getFullPathName(), (folder / "chord.flac").getFullPathName()});
    ASSERT_TRUE (run.endedInTime) << "sonivault-analyse read on past the end of a damaged file";
    EXPECT_EQ (run.exitCode, 0);
    ASSERT_EQ (run.lines.size(), 2) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (run.lines[0].startsWith ("damaged.flac error=")) << run.lines[0];
    EXPECT_EQ (fieldOf (run.lines[1], "key"), "C_major") << run.lines[1];
}

TEST (AnalyseTool, WithoutArgumentsItFails)
{
    svtest::TempFolder folder;
    EXPECT_EQ (runAnalyseTool (folder.get(), {}).exitCode, 2);
}
