#include <editor/audio_region_factory.h>

#include <gtest/gtest.h>

namespace
{
struct FactoryTestTrack : public AudioLaneTrack
{
    juce::Uuid uuid;
    EditorAudio::Ptr audio;
    double sourceBeats = 0.0;

    juce::Uuid getSourceUuid() const override { return uuid; }
    EditorAudio::Ptr getSourceAudio() const override { return audio; }
    double getSourceLengthInBeats() const override { return sourceBeats; }
    SessionTimebase getRegionTiming() const override { return { 44100.0, 120.0 }; }
    double getTranspose() const override { return 0.0; }
};

TEST (AudioRegionFactoryTest, NewRegionPlaysTheTracksItemForTheLengthOfItsAudio)
{
    struct Case
    {
        const char* name;
        double audioTempo; // < 0: no audio yet
        int audioSamples;
        double sourceBeats;
        double expectedLength;
    };

    const Case cases[] {
        { "no audio yet", -1.0, 0, 7.0, 1.0 / 1024.0 },
        { "audio with a tempo: its length in beats", 120.0, 88200, 7.0, 4.0 },
        { "audio without a tempo: the source's length", 0.0, 88200, 3.5, 3.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FactoryTestTrack track;
        track.uuid = juce::Uuid ("0123456789abcdef0123456789ABCDEF");
        track.sourceBeats = c.sourceBeats;

        if (c.audioTempo >= 0.0)
            track.audio = EditorAudio::create (1, c.audioSamples, AudioProcessingSpec { { 44100.0, c.audioTempo } },
                                               AudioSourceKind::localFile);

        AudioRegionFactory factory (nullptr, &track);
        auto region = factory.createNewRegion (nullptr);

        ASSERT_NE (dynamic_cast<AudioRegion*> (region.get()), nullptr);
        EXPECT_TRUE (region->getState().hasType ("region"));
        EXPECT_EQ (region->getState()["sourceUuid"].toString(), "01234567-89ab-cdef-0123-456789abcdef");
        EXPECT_NEAR (region->getLength(), c.expectedLength, 1.0e-9);
    }
}

TEST (AudioRegionFactoryTest, StoredTreesOfOtherKindsGetNoRegion)
{
    AudioRegionFactory factory (nullptr, nullptr);
    EXPECT_EQ (factory.createRegion (juce::ValueTree ("effectregion"), nullptr), nullptr);

    juce::ValueTree stored ("region");
    stored.setProperty ("length", 2.0, nullptr);
    auto region = factory.createRegion (stored, nullptr);
    ASSERT_NE (dynamic_cast<AudioRegion*> (region.get()), nullptr);
    EXPECT_EQ (region->getState(), stored);
}
} // namespace
