/*
 * Checks the lookup between analysis feature ids and names in both directions, with getFeatureName
 * going from id to name and tryGetFeatureId from name to id. A fixed table pins the names at the
 * edges of the id groups, and a walk over the whole range then shows that the two containers
 * mirror each other. The remaining tests cover refused input and concurrent lookups, where all
 * threads must end up with the same table object.
 */
#include <analysis/sv_feature_names.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace feature_names_test_helpers
{
struct NamedId
{
    int id;
    const char* name;
};

// The first and last id of every group, where a wrong count or order inside a group would show.
const NamedId groupBoundaries[] = {
    {0, "File name"},
    {13, "Temporal centroid (norm)"},
    {14, "Log duration"},
    {20, "Log temporal centroid"},
    {25, "RMS level periodicity"},
    {28, "Stereo width (quiet)"},
    {32, "Thump periodicity"},
    {33, "Spectral centroid"},
    {34, "Spectral centroid stddev"},
    {35, "Spectral centroid periodicity"},
    {36, "Spectral spread"},
    {59, "Spectral flux periodicity"},
    {60, "Bass proportion"},
    {61, "Treble proportion"},
    {65, "High Rolloff Frequency"},
    {88, "Log high rolloff frequency periodicity"},
    {89, "Energy band 1"},
    {94, "Energy band 6"},
    {95, "Energy band 1 stddev"},
    {106, "Energy band 6 periodicity"},
    {107, "MFCC 1"},
    {119, "MFCC 13"},
    {120, "MFCC 1 stddev"},
    {145, "MFCC 13 periodicity"},
    {146, "MFCC 1 RMS delta"},
    {158, "MFCC 13 RMS delta"},
    {159, "Chroma A"},
    {170, "Chroma Ab"},
    {171, "Chroma A stddev"},
    {194, "Chroma Ab periodicity"},
    {195, "Chroma max average"},
    {196, "Chroma min average"},
    {210, "Chroma periodicity stddev"},
    {211, "Monophonicity"},
    {222, "Even harmonic energy periodicity"},
    {223, "Swing"},
    {224, "Rhythmic density"},
    {225, "Frame data"},
};
} // namespace feature_names_test_helpers

TEST (AnalysisFeatureNames, NamesAndIdsAgreeAtEveryGroupBoundary)
{
    using namespace SvAnalysis;

    for (auto& c : feature_names_test_helpers::groupBoundaries)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (getFeatureName (c.id), juce::String (c.name));

        // Starts at -1, which no table entry uses, so a lookup that reports success without
        // writing the id still fails the comparison.
        AnalysisFeatureId id = -1;
        EXPECT_TRUE (tryGetFeatureId (c.name, id));
        EXPECT_EQ (id, c.id);
    }
}

TEST (AnalysisFeatureNames, EveryIdHasADistinctNameAndTheMapsAreInverses)
{
    using namespace SvAnalysis;

    // The sizes are asserted before the loop indexes by id. Equal sizes plus a matching round trip
    // for each id rule out duplicates: if two ids shared a name, the map could hold only one of
    // them and the other would fail.
    ASSERT_EQ ((int)featureNames().size(), numAnalysisFeatures);
    ASSERT_EQ ((int)featureIdsByName().size(), numAnalysisFeatures);

    for (int id = 0; id < numAnalysisFeatures; ++id)
    {
        auto& name = getFeatureName (id);
        EXPECT_FALSE (name.isEmpty()) << id;
        EXPECT_EQ (featureIdsByName().at (name), id) << name;
    }
}

TEST (AnalysisFeatureNames, UnknownNamesAndIdsAreRefused)
{
    using namespace SvAnalysis;

    // Near misses show that matching is exact: letter case, zero padding and a trailing space all
    // count.
    for (auto* text :
         {"spectral spread", "MFCCs", "", "MFCC 01", "Spectral spread ", "high rolloff frequency"})
    {
        AnalysisFeatureId id = 1234;
        EXPECT_FALSE (tryGetFeatureId (text, id)) << text;
        EXPECT_EQ (id, 1234) << "a failed lookup must leave the id alone";
    }

    // Valid ids run from 0 to 225, so 226 and -1 are the nearest values outside either end.
    EXPECT_THROW (getFeatureName (226), std::out_of_range);
    EXPECT_THROW (getFeatureName (-1), std::out_of_range);
}

TEST (AnalysisFeatureNames, ThreadsRacingForFirstUseSeeOneTable)
{
    // Analysis jobs on several pool threads may be the first to ask; each must see the same,
    // complete table rather than one built twice or half-built.
    std::vector<const void*> seen (8, nullptr);
    std::vector<std::thread> threads;

    // Each thread writes only its own slot and the vector is never resized, so no lock is needed.
    // A failed lookup leaves the slot null, which the comparison after the joins reports.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back (
            [&seen, i]
            {
                SvAnalysis::AnalysisFeatureId id = -1;
                if (SvAnalysis::tryGetFeatureId ("Frame data", id) && id == 225)
                    seen[i] = &SvAnalysis::featureIdsByName();
            });

    for (auto& t : threads)
        t.join();

    for (auto* p : seen)
        EXPECT_EQ (p, &SvAnalysis::featureIdsByName());
}
