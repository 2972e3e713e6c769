// The simulated sampler's demo state, which the run script starts the program with.

#include "sampler_connection_helpers.h"

#include <elektron/sv_sample_file.h>

namespace
{
// Adds nothing to the shared fixture; the type exists so that these tests run under their own
// name.
class SimulatedSamplerDemoTest : public sampler_connection::SamplerFixture
{
};

// Starts the sampler twice with the demo option still on. The first start has to fill the drive,
// the RAM slots and the tracks; the second has to leave the edits made in between alone.
TEST_F (SimulatedSamplerDemoTest, ADemoSamplerStartsWithSoundsInRamAndOnTracksOnce)
{
    options.demo = true;
    ASSERT_NO_FATAL_FAILURE (startSampler());

    // The order counts: entry i is compared with RAM slot i and track i below. The first four are
    // expected in RAM and on a track, while the fifth, Pluck, is expected on the drive alone.
    const juce::StringArray expected{"/Demo/Drums/Kick", "/Demo/Drums/Snare", "/Demo/Drums/Hat",
                                     "/Demo/Synth/Bass", "/Demo/Synth/Pluck"};
    const auto drive = sampler->getDriveFolder (false);
    const auto slots = sampler->getRamSlots();
    const auto tracks = sampler->getTracks();

    for (int i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i]);
        // The leading slash has to go, because getChildFile takes a path that starts with one as
        // absolute on Unix systems and would leave the drive folder.
        const auto file = drive.getChildFile (expected[i].substring (1));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // A sample file of the drive, shorter than half a second at 48000 Hz.
        std::vector<std::int16_t> samples;
        int numSamples = 0, rate = 0, loopType = 0, loopStart = 0, loopEnd = 0;
        const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
        ASSERT_TRUE (elektron::midi_rpc::decodeSampleFile ({data, data + bytes.getSize()}, samples,
                                                           numSamples, rate, loopType, loopStart, loopEnd)
                         .success);
        EXPECT_EQ (rate, 48000);
        EXPECT_GT (numSamples, 0);
        EXPECT_LT (numSamples, 24000);

        if (i < 4)
        {
            EXPECT_EQ (slots[(size_t)i].size, (juce::uint32)bytes.getSize());
            EXPECT_NE (slots[(size_t)i].hash, 0u);
            EXPECT_EQ (tracks[(size_t)i].hash, slots[(size_t)i].hash);
            // A track names its slot counting from 1, while the array counts from 0: Kick at index
            // 0 expects 1. The fifth track below expects 0, which here means no slot.
            EXPECT_EQ ((int)tracks[(size_t)i].ramSlot, i + 1);
        }
    }

    EXPECT_EQ (slots[4].hash, 0u);
    EXPECT_EQ (tracks[4].ramSlot, 0);

    // What is done to the sampler afterwards outlives a restart.
    ASSERT_TRUE (drive.getChildFile ("Demo/Drums/Kick").deleteFile());
    // setRamSlot counts from 1 as well, so this empties what getRamSlots returns at index 0.
    ASSERT_TRUE (sampler->setRamSlot (1, {}));
    sampler.reset();
    ASSERT_NO_FATAL_FAILURE (startSampler());
    EXPECT_FALSE (drive.getChildFile ("Demo/Drums/Kick").exists());
    EXPECT_EQ (sampler->getRamSlots()[0].hash, 0u);
    // Snare's slot is still filled, which shows that one slot was emptied and that the others came
    // through the restart.
    EXPECT_NE (sampler->getRamSlots()[1].hash, 0u);
}
} // namespace
