#include "key_test_signals.h"

#include <analysis/sv_pitch_analyser.h>

#include <common/sv_test_support.h>

#include <foundation/z_file_logger.h>

#include <gtest/gtest.h>

#include <map>

namespace keyaccuracytest
{
using SvAnalysis::PitchAnalyser;

/** Keeps the figures the analyser logs about the spread of the key probabilities. */
struct SpreadLog : public SvLogger
{
    double range = 0.0, z = 0.0, ratio = 0.0;

    void log (const juce::String& text) override
    {
        if (text.startsWith ("   Range = "))
            range = text.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
        else if (text.startsWith ("   Max = Mean + StdDev * "))
            z = text.fromLastOccurrenceOf ("* ", false, false).getDoubleValue();
        else if (text.startsWith ("   Major/Minor probability ratio = "))
            ratio = text.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
    }

    void logWarning (const juce::String& text) override { log (text); }
    void logError (const juce::String& text) override { log (text); }
    void logEvent (const LogEvent&) override {}
};

enum class Material
{
    triad,
    seventh,
    scale,
    powerChord // root and fifth: a tonic without a mode
};

struct Case
{
    Material material;
    int tonic; // 0 = C
    bool minor;
};

const char* materialName (Material m)
{
    return m == Material::triad     ? "triad"
           : m == Material::seventh ? "seventh"
           : m == Material::scale   ? "scale"
                                    : "power";
}

juce::String keyText (int tonic, int mode)
{
    auto text = PitchAnalyser::getTonicName (tonic);
    return mode == 0 ? text : text + " " + PitchAnalyser::getModeName (mode);
}

/** exact, tonic (right tonic, mode left open), relative, fifth, wrong or inconclusive; a power chord
    has no mode to find, so it is exact with the right tonic and no mode, "mode added" with one. */
juce::String verdictOf (const Case& c, const SvAnalysis::PitchResult& r)
{
    if (!r.conclusive)
        return "inconclusive";

    if (c.material == Material::powerChord)
        return r.tonic != c.tonic ? "wrong" : r.mode == 0 ? "exact" : "mode added";

    const auto expectedMode = c.minor ? 2 : 1;

    if (r.tonic == c.tonic && r.mode == expectedMode)
        return "exact";
    if (r.tonic == c.tonic && r.mode == 0)
        return "tonic";

    const auto relativeTonic = (c.tonic + (c.minor ? 3 : 9)) % 12;

    if (r.tonic == relativeTonic && r.mode == (c.minor ? 1 : 2))
        return "relative";
    if ((r.tonic == (c.tonic + 7) % 12 || r.tonic == (c.tonic + 5) % 12) && r.mode == expectedMode)
        return "fifth";

    return "wrong";
}

juce::AudioBuffer<float> render (const Case& c, double rate)
{
    const auto root = 60 + c.tonic;

    switch (c.material)
    {
        case Material::triad:
            return keysignals::makeChord (keysignals::triad (root, c.minor), rate, 3.0);
        case Material::seventh:
            return keysignals::makeChord (keysignals::seventh (root, c.minor), rate, 3.0);
        case Material::powerChord:
            return keysignals::makeChord ({root, root + 7, root + 12}, rate, 3.0);
        case Material::scale:
            break;
    }

    // Up and down again, so the tonic starts and ends the run as it would in a phrase.
    auto notes = keysignals::scale (root, c.minor);

    for (int i = (int)notes.size() - 2; i >= 0; --i)
        notes.push_back (notes[(size_t)i]);

    return keysignals::makeSequence (notes, rate, 0.3);
}

TEST (KeyAccuracy, ChordsAndScalesInMajorAndMinorKeys)
{
    const int majorTonics[] = {0, 2, 4, 6, 7, 9, 10}; // C D E F# G A Bb
    const int minorTonics[] = {9, 1, 2, 4, 5, 7};     // A C# D E F G
    std::vector<Case> cases;

    for (auto tonic : majorTonics)
        cases.push_back ({Material::powerChord, tonic, false});

    for (auto material : {Material::triad, Material::seventh, Material::scale})
    {
        for (auto tonic : majorTonics)
            cases.push_back ({material, tonic, false});
        for (auto tonic : minorTonics)
            cases.push_back ({material, tonic, true});
    }

    svtest::TempFolder folder;
    PitchAnalyser analyser;
    SpreadLog spread;
    analyser.setLogger (spread);
    std::map<juce::String, int> counts;
    std::map<juce::String, int> triadCounts;
    juce::String table;
    table << "material  expected     found        prob    range   z       ratio   verdict\n";

    for (const auto& c : cases)
    {
        const auto file = folder / (juce::String (materialName (c.material)) + "_" + juce::String (c.tonic) +
                                    (c.minor ? "m" : "") + ".wav");
        ASSERT_TRUE (svtest::writeTestWav (file, render (c, 44100.0), 44100.0, 24));

        const auto error = analyser.analyse (file.getFullPathName());
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto& r = analyser.getResult();
        const auto verdict = verdictOf (c, r);
        ++counts[verdict];

        if (c.material == Material::triad)
            ++triadCounts[verdict];

        table << juce::String (materialName (c.material)).paddedRight (' ', 10)
              << keyText (c.tonic, c.material == Material::powerChord ? 0
                                   : c.minor                          ? 2
                                                                      : 1)
                     .paddedRight (' ', 13)
              << keyText (r.tonic, r.mode).paddedRight (' ', 13)
              << juce::String (r.probability, 3).paddedRight (' ', 8)
              << juce::String (spread.range, 3).paddedRight (' ', 8)
              << juce::String (spread.z, 3).paddedRight (' ', 8)
              << juce::String (spread.ratio, 3).paddedRight (' ', 8) << verdict << "\n";

        if (c.material == Material::triad)
        {
            EXPECT_EQ (verdict, "exact")
                << keyText (c.tonic, c.minor ? 2 : 1) << " triad came out as " << keyText (r.tonic, r.mode);
        }
    }

    table << "counts:";

    for (const auto& [verdict, count] : counts)
        table << " " << verdict << " " << count;

    std::cout << table << std::endl;
}
} // namespace keyaccuracytest

namespace keyaccuracytest
{
/** Sounds without a key, handed straight to the key detector as if the pre-analysis had let them
    through: the spread rules alone must keep the drums inconclusive. */
TEST (KeyAccuracy, NoiseAndDrumsAreNotConclusive)
{
    struct Atonal
    {
        const char* name;
        juce::AudioBuffer<float> audio;
    };

    std::vector<Atonal> sounds;

    for (int seed = 1; seed <= 4; ++seed)
    {
        sounds.push_back ({"white noise", keysignals::makeNoise (44100.0, 3.0 + seed, 0.3f, seed)});
        sounds.push_back ({"drum loop", keysignals::makeDrumLoop (44100.0, 2.0 + 2 * seed, seed)});
        sounds.push_back ({"snare hits", keysignals::makeSnareHits (44100.0, 1.0 + seed, 0.5, seed)});
    }

    PitchAnalyser analyser;
    SpreadLog spread;
    analyser.setLogger (spread);
    juce::String table ("sound        range   z       ratio   conclusive\n");

    for (const auto& sound : sounds)
    {
        int error = 0;
        auto detector = SvAnalysis::KeyDetector::create (44100, 1, error);
        ASSERT_NE (detector, nullptr);
        const float* channel = sound.audio.getReadPointer (0);
        detector->process (&channel, sound.audio.getNumSamples());
        analyser.applyKeyDetection (detector->finish(), sound.audio.getNumSamples() / 44100.0);

        table << juce::String (sound.name).paddedRight (' ', 13)
              << juce::String (spread.range, 3).paddedRight (' ', 8)
              << juce::String (spread.z, 3).paddedRight (' ', 8)
              << juce::String (spread.ratio, 3).paddedRight (' ', 8)
              << (analyser.getResult().conclusive ? "yes" : "no") << "\n";
        // White noise has a random chroma that may correlate with a key as well as a chord does,
        // so the spread rules cannot keep it out; it is only shown.
        if (juce::String (sound.name) != "white noise")
        {
            EXPECT_FALSE (analyser.getResult().conclusive) << sound.name;
        }
    }

    std::cout << table << std::endl;
}
} // namespace keyaccuracytest
