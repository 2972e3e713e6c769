// How the shell plays a host block through an engine instance: the slices it cuts the block
// into, where the output bus points for each, and when each MIDI event reaches the engine.

#include <shell/host_block_renderer.h>

#include <common/sv_allocation_counter.h>
#include <engine/engine_context.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** A MIDI event as the host's buffer hands it out. */
struct Event
{
    std::vector<uint8_t> bytes;
    int samplePosition = 0;

    // The fields the renderer reads, as JUCE's MidiMessageMetadata names them.
    const uint8_t* data = nullptr;
    int numBytes = 0;
};

std::vector<Event> makeEvents (std::vector<Event> events)
{
    for (auto& event : events)
    {
        event.data = event.bytes.data();
        event.numBytes = static_cast<int> (event.bytes.size());
    }

    return events;
}

/** Writes down every call the renderer makes, with the frame the bus points at while rendering. */
class RecordingEngine
{
public:
    explicit RecordingEngine (float* const* hostChannelsToWatch) : hostChannels (hostChannelsToWatch)
    {
        bus.channels = 2;
        context.outputBuses = &bus;
        context.numOutputBuses = 1;
    }

    OndrelEngine::EngineContext& getEngineContext() noexcept { return context; }

    void render (int offset, int frames)
    {
        const auto left = bus.channelPointers[0] - hostChannels[0];
        const auto right = bus.channelPointers[1] - hostChannels[1];
        calls.push_back ("render " + std::to_string (offset) + "+" + std::to_string (frames) + " at " +
                         std::to_string (left) +
                         (left == right ? "" : " (right at " + std::to_string (right) + ")"));
    }

    void advance (int frames) { calls.push_back ("advance " + std::to_string (frames)); }

    void sendMidiEvent (int status, int data1, int data2, float offset)
    {
        calls.push_back ("midi " + std::to_string (status) + " " + std::to_string (data1) + " " +
                         std::to_string (data2) + " at offset " + std::to_string (static_cast<int> (offset)));
    }

    std::vector<std::string> calls;

private:
    float* const* hostChannels;
    OndrelEngine::AudioBus bus;
    OndrelEngine::EngineContext context;
};

struct BlockCase
{
    const char* name;
    int numFrames;
    std::vector<Event> events;
    std::vector<std::string> expectedCalls;
};

class HostBlockRendererTest : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (HostBlockRendererTest, CutsTheBlockIntoEngineSlicesAndSendsEachEventAtItsFrame)
{
    const auto& block = GetParam();

    std::vector<float> left (static_cast<size_t> (block.numFrames) + 1), right (left.size());
    float* const channels[] = {left.data(), right.data()};

    RecordingEngine engine (channels);
    HostBlockRenderer::render (engine, channels, block.numFrames, makeEvents (block.events));

    EXPECT_EQ (engine.calls, block.expectedCalls);
}

const std::vector<uint8_t> noteOn{0x90, 60, 100};
const std::vector<uint8_t> noteOff{0x80, 60, 0};

INSTANTIATE_TEST_SUITE_P (
    Shell, HostBlockRendererTest,
    ::testing::Values (BlockCase{"EmptyBlock", 0, {}, {}},
                       BlockCase{"ShorterThanAnEngineBlock", 40, {}, {"render 0+40 at 0", "advance 40"}},
                       BlockCase{"WholeEngineBlocksAndARest",
                                 150,
                                 {},
                                 {"render 0+64 at 0", "advance 64", "render 0+64 at 64", "advance 64",
                                  "render 0+22 at 128", "advance 22"}},
                       BlockCase{"EventsCutTheSlices",
                                 200,
                                 {{noteOn, 10}, {noteOff, 150}},
                                 {"render 0+10 at 0", "advance 10", "midi 144 60 100 at offset 0",
                                  "render 0+64 at 10", "advance 64", "render 0+64 at 74", "advance 64",
                                  "render 0+12 at 138", "advance 12", "midi 128 60 0 at offset 0",
                                  "render 0+50 at 150", "advance 50"}},
                       BlockCase{"AnEventAtTheStartComesFirst",
                                 64,
                                 {{noteOn, 0}},
                                 {"midi 144 60 100 at offset 0", "render 0+64 at 0", "advance 64"}},
                       BlockCase{"EventsAtOneFrameMakeNoEmptySlice",
                                 20,
                                 {{noteOn, 5}, {noteOff, 5}},
                                 {"render 0+5 at 0", "advance 5", "midi 144 60 100 at offset 0",
                                  "midi 128 60 0 at offset 0", "render 0+15 at 5", "advance 15"}},
                       BlockCase{"AnEventOnAnEngineBlockBoundary",
                                 128,
                                 {{noteOn, 64}},
                                 {"render 0+64 at 0", "advance 64", "midi 144 60 100 at offset 0",
                                  "render 0+64 at 64", "advance 64"}},
                       // Hosts are not always tidy: events outside the block are held to its ends.
                       BlockCase{"EventsOutsideTheBlockAreKeptToItsEnds",
                                 30,
                                 {{noteOn, -3}, {noteOff, 31}},
                                 {"midi 144 60 100 at offset 0", "render 0+30 at 0", "advance 30",
                                  "midi 128 60 0 at offset 0"}},
                       // Short messages go through with their missing data bytes as 0; system exclusive
                       // messages and bytes without a status are not for the engine and cut no slice.
                       BlockCase{"OnlyShortMessagesReachTheEngine",
                                 40,
                                 {{{0xc0, 7}, 10},
                                  {{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}, 20},
                                  {{0xf0, 0xf7}, 25},
                                  {{0x40, 0x40}, 30},
                                  {{}, 35}},
                                 {"render 0+10 at 0", "advance 10", "midi 192 7 0 at offset 0",
                                  "render 0+30 at 10", "advance 30"}}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
/** A prepared engine instance with the shell's stereo bus, as the processor sets it up. */
class HostBlockRendererEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        float* const unplaced[2] = {};
        const int channelCounts[] = {2, 0};
        engine.setSampleRate (48000.0f);
        engine.setupOutputBuses (unplaced, channelCounts);
        engine.prepareAndReleaseLoadLock();
    }

    OndrelEngine::OEPub engine;
    std::array<std::vector<float>, 2> host{std::vector<float> (512), std::vector<float> (512)};
    float* const channels[2] = {host[0].data(), host[1].data()};
};

TEST_F (HostBlockRendererEngineTest, TheClockMovesByTheBlockAndTheBusEndsOnTheHostsLastSlice)
{
    const auto before = engine.getEngineContext().sampleClock.load();
    HostBlockRenderer::render (engine, channels, 300, makeEvents ({{noteOn, 100}, {noteOff, 299}}));

    const auto& context = engine.getEngineContext();
    EXPECT_EQ (context.sampleClock.load() - before, 300u);
    ASSERT_EQ (context.numOutputBuses, 1);
    EXPECT_EQ (context.outputBuses[0].channelPointers[0], channels[0] + 299);
    EXPECT_EQ (context.outputBuses[0].channelPointers[1], channels[1] + 299);
}

// The audio thread's promise: host blocks of every length, events and all, allocate nothing.
TEST_F (HostBlockRendererEngineTest, BlocksWithEventsAllocateNothing)
{
    const auto events = makeEvents ({{noteOn, 0}, {{0xb0, 1, 64}, 200}, {noteOff, 511}});

    // The first block may set up what the engine keeps for the audio thread.
    HostBlockRenderer::render (engine, channels, 512, events);

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < 2000; ++block)
            {
                OndrelEngine::TransportInfo transport;
                transport.playing = (block / 100) % 2 == 0;
                transport.position = block * 0.25;
                HostBlockRenderer::pointBusAt (engine, channels, 0);
                engine.updateTransport (transport);
                HostBlockRenderer::render (engine, channels, 1 + block % 512, events);
            }
        });

    EXPECT_EQ (allocations, 0);
}
} // namespace
