/*
 * Drives the pitch analyser from a file on disk to a key verdict and also tests its stages alone:
 * loading to mono, the harmonic or percussive pre-analysis, and the rules that turn 24 key
 * strengths into a tonic, a mode and a conclusive flag. Fixture tests feed it synthesised audio,
 * then look at the returned error text, the result and the lines caught by the logger. An empty
 * error text means success. Log texts are compared literally, so changing a message in the
 * analyser breaks tests here.
 */
#include "key_test_signals.h"

#include <analysis/sv_analysis_exceptions.h>
#include <analysis/sv_pitch_analyser.h>

#include <common/sv_test_support.h>
#include <foundation/wav_fixture.h>
#include <foundation/z_file_logger.h>

#include <gtest/gtest.h>

namespace pitchanalysertest
{
using namespace SvAnalysis;

/** Keeps every line, warnings marked. */
struct LineLog : public SvLogger
{
    juce::StringArray lines;

    // Plain text is stored unmarked, so a check for a plain line fails if the analyser sends it as
    // a warning or an error instead.
    void log (const juce::String& text) override { lines.add (text); }
    void logWarning (const juce::String& text) override { lines.add ("warning: " + text); }
    void logError (const juce::String& text) override { lines.add ("error: " + text); }
    // Events leave no line, so the order of the stored lines is the order of the text calls alone.
    void logEvent (const LogEvent&) override {}

    // Matches a whole line, with its case and leading spaces; startingWith serves where the line
    // ends in a computed number.
    bool has (const juce::String& line) const { return lines.contains (line); }

    // Gives the first match since the log was last cleared, or an empty string when there is none,
    // so loops that use it clear the log before each case.
    juce::String startingWith (const juce::String& start) const
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return line;

        return {};
    }
};

// Gives each test a fresh folder, log and analyser. The analyser is declared after the log, so it
// is destroyed first, while the logger it was given still exists.
struct PitchAnalyserTest : public ::testing::Test
{
    PitchAnalyserTest() { analyser.setLogger (log); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto file = folder / name;
        // ASSERT macros work only in functions returning void, so a failed write is recorded here
        // and the path is returned all the same.
        EXPECT_TRUE (svtest::writeTestWav (file, audio, rate, 24));
        return file;
    }

    svtest::TempFolder folder;
    LineLog log;
    PitchAnalyser analyser;
};

//==============================================================================
TEST_F (PitchAnalyserTest, LoaderSkipsLeadingSilenceAndStopsAfterFifteenSeconds)
{
    // 20 s of stereo at 44.1 kHz: 5 s of silence, then a tone with different levels per channel.
    constexpr double rate = 44100.0;
    constexpr int silent = 5 * 44100;
    juce::AudioBuffer<float> audio (2, 20 * 44100);
    audio.clear();

    for (int i = silent; i < audio.getNumSamples(); ++i)
    {
        // The phase counts from the start of the file, not of the tone, so a sample's value shows
        // which file position it came from.
        const auto v = (float)std::sin (0.03 * i);
        audio.setSample (0, i, 0.5f * v);
        audio.setSample (1, i, 0.3f * v);
    }

    const auto file = write ("late start.wav", audio, rate);
    juce::AudioBuffer<float> mono;
    double loadedRate = 0.0;

    ASSERT_EQ (analyser.loadForPitch (file.getFullPathName(), mono, loadedRate), "");
    EXPECT_EQ (loadedRate, rate);
    ASSERT_EQ (mono.getNumChannels(), 1);
    // 15 x 44100 samples, counted from the first chunk that is kept, not from the start of the
    // file.
    ASSERT_EQ (mono.getNumSamples(), 661500);

    EXPECT_TRUE (log.has ("Attempting to load file for pitch analysis: late start.wav"));
    EXPECT_TRUE (log.has ("Reading 661500 of 882000 samples..."));
    // 13 whole chunks of 16384 lie in the silence; 40 full chunks and one of 6140 fill the 15 s.
    EXPECT_TRUE (log.has ("   Read 41 chunks and skipped 13 silent chunks."))
        << log.lines.joinIntoString ("\n");

    // The output begins with the chunk in which the sound starts (at 13 * 16384), mixed with gain
    // 1 / channels; 24-bit files quantise the levels a little.
    const auto offset = silent - 13 * 16384;
    // Chunks are skipped or kept whole, so 220500 - 212992 = 7508 silent samples still precede the
    // tone. This is the last of them.
    EXPECT_EQ (mono.getSample (0, offset - 1), 0.0f);

    // The mix is (0.5 + 0.3) / 2 = 0.4 of the sine. Output index i stands for file position i +
    // 212992, which is what the sine's argument works out to. Index 600000 lies beyond the first
    // chunks, so a chunk written at the wrong place would show up there.
    for (int i : {offset + 10, offset + 1000, 600000})
        EXPECT_NEAR (mono.getSample (0, i), 0.4f * (float)std::sin (0.03 * (i - offset + silent)), 1.0e-5f)
            << i;
}

TEST_F (PitchAnalyserTest, LoaderAndAnalyseReportUnreadablePaths)
{
    const auto folderPath = (folder / "Some Folder").getFullPathName();
    (folder / "Some Folder").createDirectory();
    const auto text = folder / "not audio.wav";
    text.replaceWithText ("this is not a wave file");

    struct Case
    {
        juce::String path, error;
    };

    // The message ends with the last part of the path, also when a separator trails it, and with
    // nothing after the colon for an empty path. An existing folder counts as not found, while a
    // file with the wrong content gets the other message.
    for (const auto& c :
         {Case{"", "Error! - file not found:"}, Case{folderPath, "Error! - file not found:Some Folder"},
          Case{folderPath + "/", "Error! - file not found:Some Folder"},
          Case{(folder / "missing.wav").getFullPathName(), "Error! - file not found:missing.wav"},
          Case{text.getFullPathName(), "Error! - can't read file: not audio.wav"}})
    {
        juce::AudioBuffer<float> mono;
        double rate = 0.0;
        EXPECT_EQ (analyser.loadForPitch (c.path, mono, rate), c.error) << c.path;
        // The full analysis must pass the loader's error on unchanged and leave no conclusive
        // result behind.
        EXPECT_EQ (analyser.analyse (c.path), c.error) << c.path;
        EXPECT_FALSE (analyser.getResult().conclusive);
    }
}

// The loader skips silent chunks until the file has handed out all its audio: a header that
// claims more must not keep it reading silence up to the claim. Chunks are counted, not timed.
TEST_F (PitchAnalyserTest, LoaderReadsNoMoreThanTheFileHoldsWhateverItsHeaderClaims)
{
    const auto writeFlac = [] (const juce::AudioBuffer<float>& audio, int bits)
    {
        juce::MemoryBlock flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (flac, false), 44100.0, (unsigned int)audio.getNumChannels(), bits, {}, 0));

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());

        return flac;
    };

    // The 64 bits after the block header's 4 and the block sizes' 10: rate, channels, bits, length.
    const auto setStreamInformation = [] (juce::MemoryBlock data, juce::uint64 rate, juce::uint64 channels,
                                          juce::uint64 bits, juce::uint64 length)
    {
        // From the top: 20 bits of rate, 3 of channels less one, 5 of bits less one and 36 of
        // length. Nothing is masked, so a value too large for its field would spill into the one
        // above it. Mono 16 bit, for example, stores 0 and 15.
        const auto packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | length;

        // The fields are stored with the highest byte first: i = 0 shifts by 56 and writes byte
        // 18, i = 7 shifts by 0 and writes byte 25.
        for (size_t i = 0; i < 8; ++i)
            data[18 + i] = (char)(packed >> (56 - 8 * i));

        return data;
    };

    // 3 s of mono silence, a chunk being 16384 samples: 9 chunks, the last in part. Then 8 s of
    // frames of another stream, stereo 24 bit, which the reader refuses as it reaches them (too
    // many for their end to show where the stream's own frames end), and the stream information
    // claims 1,000,000 samples (62 chunks), as much as a file of this size could hold.
    juce::AudioBuffer<float> silence (1, 3 * 44100);
    silence.clear();
    const auto other = writeFlac (svtest::makeVariedAudio (2, 8 * 44100, 44100.0), 24);
    const auto* otherBytes = static_cast<const juce::uint8*> (other.getData());
    size_t otherFrames = 4; // after "fLaC" and the metadata blocks

    // Steps from one metadata block to the next. The bound keeps the four header bytes read below
    // inside the data.
    for (bool last = false; !last && otherFrames + 4 <= other.getSize();)
    {
        // The top bit of a block's first byte marks the last block, and the next three bytes hold
        // its length without the header. A first block of 34 bytes moves the offset from 4 to 42.
        // When the loop ends after the last block, the offset is at the first audio frame.
        last = (otherBytes[otherFrames] & 0x80) != 0;
        otherFrames += 4 + (((size_t)otherBytes[otherFrames + 1] << 16) | ((size_t)otherBytes[otherFrames + 2] << 8) |
                            otherBytes[otherFrames + 3]);
    }

    auto spliced = setStreamInformation (writeFlac (silence, 16), 44100, 1, 16, 1000000);
    // Only frames are appended, without the other stream's marker and metadata, so they follow the
    // silence as if they belonged to the same stream.
    spliced.append (otherBytes + otherFrames, other.getSize() - otherFrames);
    const auto claimsMore = folder / "claims more.flac";
    ASSERT_TRUE (claimsMore.replaceWithData (spliced.getData(), spliced.getSize()));

    juce::AudioBuffer<float> mono;
    double rate = 0.0;
    ASSERT_EQ (analyser.loadForPitch (claimsMore.getFullPathName(), mono, rate), "");
    // 132300 samples make eight full chunks and a ninth of 1228. A loader that trusted the claimed
    // length would report far more skipped chunks.
    EXPECT_TRUE (log.has ("   Read 0 chunks and skipped 9 silent chunks.")) << log.lines.joinIntoString ("\n");

    // The file that kept the analysis busy for hours: its stream information claims 1,048,575 Hz,
    // 8 channels, 24 bits and 64,424,597,640 samples, and its frames are of another shape. It is
    // refused as a file that cannot be read.
    const auto damaged = folder / "damaged.flac";
    // Each value still fits its field: 1048575 is the largest 20-bit number, 8 channels are stored
    // as 7, the largest in 3 bits, and the length is below 2 to the power 36. The header therefore
    // carries exactly these claims.
    const auto field = setStreamInformation (writeFlac (silence, 16), 1048575, 8, 24, 64424597640ull);
    ASSERT_TRUE (damaged.replaceWithData (field.getData(), field.getSize()));
    EXPECT_EQ (analyser.loadForPitch (damaged.getFullPathName(), mono, rate),
               "Error! - can't read file: damaged.flac");
}

TEST_F (PitchAnalyserTest, SilentFileIsNotTonal)
{
    juce::AudioBuffer<float> audio (1, 44100);
    audio.clear();
    const auto file = write ("silence.wav", audio, 44100.0);

    // Silence is a valid outcome, not an error: the text is empty and only the log tells that the
    // key analysis was skipped.
    EXPECT_EQ (analyser.analyse (file.getFullPathName()), "");
    // 44100 samples are two full chunks and a part of one, and the part counts as a chunk too.
    EXPECT_TRUE (log.has ("   Read 0 chunks and skipped 3 silent chunks."));
    EXPECT_TRUE (log.has ("Pitch analysis didn't read any valid (or non-silent) audio. Assuming atonal."));
    EXPECT_TRUE (log.has ("Sound not tonal, skipping key analysis"));
}

//==============================================================================
TEST_F (PitchAnalyserTest, PreAnalysisTellsDrumsFromSustainedChords)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        bool tonal;
    };

    // The first case has an interval longer than the sound, so it holds a single hit. The scale
    // sounds mostly one note after another, so harmonic must not depend on a full chord.
    const Case cases[] = {
        {"snare hit", keysignals::makeSnareHits (44100.0, 1.0, 2.0), false},
        {"snare hits", keysignals::makeSnareHits (44100.0, 4.0, 0.5), false},
        {"drum loop", keysignals::makeDrumLoop (44100.0, 4.0), false},
        {"major chord", keysignals::makeChord (keysignals::triad (60, false), 44100.0, 3.0), true},
        {"minor seventh", keysignals::makeChord (keysignals::seventh (57, true), 44100.0, 5.0), true},
        {"scale", keysignals::makeSequence (keysignals::scale (62, false), 44100.0, 0.4), true},
    };

    for (const auto& c : cases)
    {
        log.lines.clear();
        EXPECT_EQ (analyser.isTonal (c.audio, 44100.0), c.tonal) << c.what << "\n"
                                                                 << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.has (juce::String ("Pre-analysis determined that sound is ") +
                              (c.tonal ? "harmonic." : "not harmonic.")))
            << c.what;
        // 44100 / 3 = 14700: the rate is divided by a whole number.
        EXPECT_TRUE (
            log.has ("Original sample rate = 44100Hz, downsampling to 14700Hz for spectral processing."));
        EXPECT_TRUE (log.has ("Performing median filtering with medianFrames = 15, medianBins = 17"));
        EXPECT_TRUE (log.startingWith ("   Harmonic level   = ").isNotEmpty());
        EXPECT_TRUE (log.startingWith ("   Percussive level = ").isNotEmpty());
    }
}

TEST_F (PitchAnalyserTest, PreAnalysisReducesHighRatesByAnInteger)
{
    // Both median windows follow from the rate after reduction: 96000 / 6 and 48000 / 3 both give
    // 16000 Hz, and so the same windows as a sound that is at 16000 Hz already. At 18000 Hz no
    // reduction takes place and the window spans 19 frames.
    struct Case
    {
        double rate;
        juce::String reduction; // empty: no reduction
        int medianFrames, medianBins;
    };

    for (const auto& c :
         {Case{96000.0, "downsampling to 16000Hz", 17, 15}, Case{48000.0, "downsampling to 16000Hz", 17, 15},
          Case{18000.0, "", 19, 15}, Case{16000.0, "", 17, 15}})
    {
        log.lines.clear();
        const auto audio = keysignals::makeChord (keysignals::triad (60, false), c.rate, 2.0);
        EXPECT_TRUE (analyser.isTonal (audio, c.rate)) << c.rate;

        const auto line = log.startingWith ("Original sample rate = ");
        // Every string contains the empty one, so for a case without reduction the left side is
        // true as soon as the line exists. The comparison then demands that no such line was
        // logged at all.
        EXPECT_EQ (line.contains (c.reduction) && line.isNotEmpty(), c.reduction.isNotEmpty()) << line;
        EXPECT_TRUE (
            log.has ("Performing median filtering with medianFrames = " + juce::String (c.medianFrames) +
                     ", medianBins = " + juce::String (c.medianBins)))
            << c.rate << "\n"
            << log.lines.joinIntoString ("\n");
    }
}

TEST_F (PitchAnalyserTest, PreAnalysisOfTooLittleAudio)
{
    juce::AudioBuffer<float> empty;
    EXPECT_FALSE (analyser.isTonal (empty, 44100.0));
    EXPECT_TRUE (log.has ("Pitch analysis didn't read any valid (or non-silent) audio. Assuming atonal."));

    // Two samples reduce to none at 14700 Hz: no frames.
    log.lines.clear();
    juce::AudioBuffer<float> tiny (1, 2);
    // A new AudioBuffer does not clear its samples, so without this the test would run on whatever
    // the memory held.
    tiny.clear();
    EXPECT_FALSE (analyser.isTonal (tiny, 44100.0));
    EXPECT_TRUE (log.has ("Error - Couldn't get spectrum for analysis.")) << log.lines.joinIntoString ("\n");
}

TEST_F (PitchAnalyserTest, NotANumberInTheSpectrumRaises)
{
    // At 16000 Hz the sound is not reduced first, as the rate test above shows, so the bad sample
    // goes into the spectrum as it is. It must raise an exception rather than end in a tonal or
    // atonal verdict.
    auto audio = keysignals::makeChord (keysignals::triad (60, false), 16000.0, 1.0);
    audio.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    EXPECT_THROW (analyser.isTonal (audio, 16000.0), SpecException);
}

//==============================================================================
TEST_F (PitchAnalyserTest, AnalyseFindsTheKeyOfAChordFile)
{
    const auto file =
        write ("pad.wav", keysignals::makeChord (keysignals::triad (69, true), 48000.0, 3.0, 2), 48000.0);

    ASSERT_EQ (analyser.analyse (file.getFullPathName()), "");
    const auto& r = analyser.getResult();
    EXPECT_TRUE (r.conclusive);
    // MIDI note 69 is an A, and 69 % 12 = 9 counts semitones up from C. Mode 2 is minor.
    EXPECT_EQ (r.tonic, 9);
    EXPECT_EQ (r.mode, 2);
    EXPECT_GT (r.probability, 0.0f);
    EXPECT_FLOAT_EQ (r.tuningFrequency, 440.0f);

    // The log is new with each test, so index 0 is the first thing this analysis reported.
    EXPECT_EQ (log.lines[0], "Analysing pitch of pad.wav");
    EXPECT_TRUE (log.has ("Evaluated key A minor, probability = " + juce::String (r.probability)));
    // The two lines spell the key differently: the evaluated one uses the detector's name with a
    // small "minor", the selected one the analyser's own mode name with a capital. Both expect the
    // number exactly as juce::String prints the float.
    EXPECT_TRUE (
        log.has ("Selected most likely key of A Minor, probability = " + juce::String (r.probability)));
    EXPECT_TRUE (log.has ("Probability stats:"));

    for (auto start : {"   Mean = ", "   Min = ", "   Max = ", "   Range = ", "   StdDev = ",
                       "   Max = Mean + StdDev * ", "   Major/Minor probability ratio = "})
        EXPECT_TRUE (log.startingWith (start).isNotEmpty()) << start;

    // A drum file afterwards starts from a fresh result.
    const auto drums = write ("drums.wav", keysignals::makeSnareHits (48000.0, 2.0, 0.5), 48000.0);
    ASSERT_EQ (analyser.analyse (drums.getFullPathName()), "");
    // The same analyser has just found A minor, so tonic 9 and mode 2 would still be here if the
    // result were not reset before the key analysis is skipped.
    EXPECT_FALSE (analyser.getResult().conclusive);
    EXPECT_EQ (analyser.getResult().mode, 0);
    EXPECT_EQ (analyser.getResult().tonic, 0);
    EXPECT_TRUE (log.has ("Pre-analysis determined that sound is not harmonic."));
    EXPECT_TRUE (log.has ("Sound not tonal, skipping key analysis"));
}

TEST_F (PitchAnalyserTest, AnalyserWorksWithoutALogger)
{
    // A separate analyser, because the fixture's constructor has already given its own one a
    // logger.
    PitchAnalyser quiet;
    const auto file =
        write ("quiet.wav", keysignals::makeChord (keysignals::triad (62, false), 44100.0, 2.0), 44100.0);
    ASSERT_EQ (quiet.analyse (file.getFullPathName()), "");
    EXPECT_EQ (quiet.getResult().tonic, 2);
}

//==============================================================================
/** A detection whose best key is `best` (tonic, minor) with probability p, the parallel key at
    p / ratio and the other 22 keys spread evenly below. */
KeyDetection makeDetection (int tonic, bool minor, float p, float parallel, float others, float spread)
{
    // Builds the 24 strengths in the detector's order, the twelve major keys from C and then the
    // twelve minor ones. The parallel argument is the strength itself, not a ratio, so callers do
    // the division.
    KeyDetection d;

    for (int index = 0; index < 24; ++index)
    {
        KeyEstimate key;
        key.tonic = index % 12;
        key.minor = index >= 12;
        key.name = KeyDetector::getKeyName (key.tonic, key.minor);

        // The other keys rise in even steps with their tonic, from others - spread / 2 to others +
        // spread / 2. With 0 and 0.2 that is -0.1 for C up to 0.1 for B, but the chosen tonic's
        // own step drops out.
        if (key.tonic == tonic && key.minor == minor)
            key.probability = p;
        else if (key.tonic == tonic)
            key.probability = parallel;
        else
            key.probability = others + spread * (float)(index % 12) / 11.0f - spread / 2.0f;

        d.evaluated.push_back (key);

        // Copied only after the probability is set, so that best equals its entry in the list.
        if (key.tonic == tonic && key.minor == minor)
            d.best = key;
    }

    return d;
}

TEST_F (PitchAnalyserTest, ConclusiveAndModeRules)
{
    struct Case
    {
        const char* what;
        KeyDetection detection;
        double seconds;
        bool conclusive;
        int mode;
        juce::String logLine;
    };

    // The cases take the limit from the analyser, so they stay on either side of it if it is
    // changed: p divided by p / (ratio + 0.1) lies above it, and by p / (ratio - 0.001) just
    // below.
    const auto ratio = PitchAnalyser::minimumModeRatio;
    // Conclusive and mode are judged apart. A mode left open (0) still gives a conclusive tonic,
    // and the last three cases keep mode 1 though no key is selected. In the last one the other
    // keys reach 0.75 against 0.8, which puts the best key only about 1.6 standard deviations
    // above the mean of all 24.
    const Case cases[] = {
        {"clear C major", makeDetection (0, false, 0.8f, 0.8f / (ratio + 0.1f), 0.0f, 0.2f), 2.0, true, 1,
         "Selected most likely key of C Major, probability = 0.8"},
        {"clear A minor", makeDetection (9, true, 0.7f, 0.7f / (ratio + 0.1f), 0.0f, 0.2f), 2.0, true, 2,
         "Selected most likely key of A Minor, probability = 0.7"},
        {"C, mode just below the ratio", makeDetection (0, false, 0.8f, 0.8f / (ratio - 0.001f), 0.0f, 0.2f),
         2.0, true, 0, "Selected most likely key of C, probability = 0.8"},
        {"parallel key negative", makeDetection (4, false, 0.8f, -0.2f, 0.0f, 0.2f), 2.0, true, 0,
         "Selected most likely key of E, probability = 0.8"},
        {"all close together", makeDetection (0, false, 0.31f, 0.1f, 0.3f, 0.02f), 2.0, false, 1,
         "No conclusive key match found"},
        {"too short", makeDetection (0, false, 0.8f, 0.5f, 0.0f, 0.2f), 0.1, false, 1,
         "No conclusive key match found"},
        {"best key barely above the rest", makeDetection (0, false, 0.8f, 0.5f, 0.2f, 1.1f), 2.0, false, 1,
         "No conclusive key match found"},
    };

    for (const auto& c : cases)
    {
        log.lines.clear();
        // Takes a ready detection and a length in seconds, so the rules are tested without audio.
        // The analyser is shared by all cases, and each call must replace the result of the one
        // before.
        analyser.applyKeyDetection (c.detection, c.seconds);
        const auto& r = analyser.getResult();
        EXPECT_EQ (r.conclusive, c.conclusive) << c.what << "\n" << log.lines.joinIntoString ("\n");
        EXPECT_EQ (r.mode, c.mode) << c.what;
        EXPECT_EQ (r.tonic, c.detection.best.tonic) << c.what;
        EXPECT_FLOAT_EQ (r.probability, c.detection.best.probability) << c.what;
        EXPECT_TRUE (log.has (c.logLine)) << c.what << "\n" << log.lines.joinIntoString ("\n");
    }

    EXPECT_EQ (PitchAnalyser::getModeName (0), "");
    EXPECT_EQ (PitchAnalyser::getModeName (1), "Major");
    EXPECT_EQ (PitchAnalyser::getModeName (2), "Minor");
    EXPECT_EQ (PitchAnalyser::getTonicName (0), "C");
    EXPECT_EQ (PitchAnalyser::getTonicName (10), "A#");
}

TEST (PitchAnalyser, RootNoteNames)
{
    // A capital letter from A to G with at most one sharp or flat, including spellings such as B#
    // and Fb that name a white key.
    for (auto name : {"A",  "A#", "Ab", "B",  "B#", "Bb", "C",  "C#", "Cb", "D", "D#",
                      "Db", "E",  "E#", "Eb", "F",  "F#", "Fb", "G",  "G#", "Gb"})
        EXPECT_TRUE (PitchAnalyser::isRootNoteName (name)) << name;

    // Nothing is trimmed or converted: a small letter, a space, a second accidental or a mode
    // after the note is refused.
    for (auto name : {"", "a", "c#", "H", "C##", "Cm", " C", "C ", "A minor", "Bbb", "X"})
        EXPECT_FALSE (PitchAnalyser::isRootNoteName (name)) << name;
}

TEST (PitchAnalyser, BufferTools)
{
    juce::AudioBuffer<float> empty;
    // No samples give 0 rather than a division by zero, and no sample can exceed a limit, even one
    // of 0.
    EXPECT_EQ (PitchAnalyser::getRms (empty), 0.0f);
    EXPECT_TRUE (PitchAnalyser::isWithinMagnitude (empty, 10, 0.0f));

    juce::AudioBuffer<float> buffer (2, 4);
    const float left[] = {0.5f, -0.5f, 0.5f, -0.5f};
    const float right[] = {0.0f, 0.0f, 0.0f, -0.9f};
    buffer.copyFrom (0, 0, left, 4);
    buffer.copyFrom (1, 0, right, 4);

    // All samples of all channels go into one mean, 1.81 / 8 = 0.22625 with a root near 0.476, not
    // an average of each channel's own level.
    EXPECT_NEAR (PitchAnalyser::getRms (buffer), std::sqrt ((4 * 0.25f + 0.81f) / 8.0f), 1.0e-6f);
    // The second argument counts samples from the start of each channel, and a sample equal to the
    // limit still passes.
    EXPECT_TRUE (PitchAnalyser::isWithinMagnitude (buffer, 3, 0.5f)); // the -0.9 is the fourth sample
    EXPECT_FALSE (PitchAnalyser::isWithinMagnitude (buffer, 4, 0.5f));
    // A count beyond the end is cut to the four samples there are, so the -0.9 is found; a
    // negative count, as below, checks none.
    EXPECT_FALSE (PitchAnalyser::isWithinMagnitude (buffer, 100, 0.5f));
    EXPECT_TRUE (PitchAnalyser::isWithinMagnitude (buffer, -1, 0.0f));
    EXPECT_FALSE (PitchAnalyser::isWithinMagnitude (buffer, 1, 0.4f));

    // Any comparison with NaN is false, so a check that only looks for samples above the limit
    // would let it through. It must count as outside.
    buffer.setSample (1, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (PitchAnalyser::isWithinMagnitude (buffer, 1, 1.0f));
}
} // namespace pitchanalysertest
