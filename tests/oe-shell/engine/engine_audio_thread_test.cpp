/*
 * Checks the rules of the audio thread: rendering, transport changes and printing must not
 * allocate, and events sent by other threads must wait for the start of a block. The tests drive
 * OEPub with pairs of render and advance and read what reached the instrument from a recorder set
 * as the script runtime's listener. Lines printed inside an AudioThreadScope go into a bounded
 * queue and appear on stdout only after flushQueued. Both queues have a fixed size and drop what
 * does not fit, and the tests fill each of them on purpose.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace OndrelEngine;

// The sanitizer builds replace the allocator themselves, so only the normal build counts.
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (EngineAudioThread, TenThousandBlocksWithTransportChangesAllocateNothing)
{
    // Declared before the engine, so it is destroyed after it and the types stay in place for the
    // engine's whole life.
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    engine_test::RuntimeRecorder recorder;
    pub.getInstrument()->getScriptRuntime().setListener (&recorder);

    float buffers[4][256] = {};
    float* pointers[] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    // Channel counts per bus, ended by a zero: two stereo buses that use up the four pointers.
    const int layout[] = {2, 2, 0};
    pub.setSampleRate (48000.0f);
    pub.setupOutputBuses (pointers, layout);
    pub.prepareAndReleaseLoadLock();

    // Warm up once, so that first-use set-up of the thread's state is not counted.
    pub.render (0, 64);
    // These 64 frames stay on the clock, which is why the sum checked at the end starts at 64.
    pub.advance (64);

    TransportInfo transport;
    constexpr int blocks = 10000;

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < blocks; ++block)
            {
                // A new tempo every 500 blocks, for example 90 + 500 % 7 = 93 at block 500.
                transport.tempo = block % 500 == 0 ? 90.0 + block % 7 : transport.tempo;
                // Plays for 1000 blocks, then stops for 1000. The stops fall on blocks 1000, 3000,
                // 5000, 7000 and 9000, five in all.
                transport.playing = (block / 1000) % 2 == 0;
                // Quarter notes in 256 frames: at tempo 90 that is 256 · 1.5 / 48000 = 0.008.
                transport.position += 256 * transport.tempo / 60.0 / 48000.0;

                if (block % 333 == 0)
                    transport.position += 1.5; // off the grid: the jumped flag

                // 2.5 quarter notes is no whole number of bars in either time signature used here,
                // so the bar grid has to move.
                if (block % 1200 == 0)
                    transport.barStart += 2.5;

                if (block % 2500 == 0)
                    transport.numerator = transport.numerator == 4 ? 3 : 4;

                pub.updateTransport (transport);

                // The shell's way: host blocks of 256 frames in engine pieces of 64, MIDI between them.
                for (int piece = 0; piece < 4; ++piece)
                {
                    pub.render (0, 64);

                    // Sent between render and advance of the second piece. The tenth blocks give
                    // the even keys from 60 to 70.
                    if (piece == 1 && block % 10 == 0)
                        pub.sendMidiEvent (0x90, 60 + block % 12, 100, 0.0f);

                    pub.advance (64);
                }

                if (block % 97 == 0)
                    pub.setChord (block % 12, (block + 5) % 12, 1920);

                (void)pub.getActiveBusMask();
            }
        });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (pub.getEngineContext().sampleClock, static_cast<uint32_t> (64 + blocks * 256));
    // Key 60 needs a block divisible by both 10 and 12, so by 60: blocks 0 to 9960, which makes
    // 167.
    EXPECT_EQ (recorder.countMidi (0x90, 60), 167) << "key 60 on every sixtieth block";
    EXPECT_EQ (recorder.countMidi (176, 123), 5) << "one All Notes Off for each stop";
    // The loop calls setChord on 104 blocks, from 0 to 9991, so the bound leaves a little room.
    EXPECT_GT (recorder.countEvents (ScriptEvent::chordChanged), 100);
}
#endif

TEST (EngineAudioThread, EventsFromOtherThreadsWaitForTheNextBlock)
{
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    engine_test::RuntimeRecorder recorder;
    pub.getInstrument()->getScriptRuntime().setListener (&recorder);
    // Rendering here makes the test's own thread play the audio thread; the events below come from
    // a second one.
    pub.render (0, 64);
    pub.advance (64);

    std::thread scriptHost (
        [&]
        {
            // Note-offs: held notes would keep events of the runtime's pool until released.
            for (int i = 0; i < static_cast<int> (OEPub::midiQueueSize) + 10; ++i)
                pub.sendMidiEvent (0x90, i % 128, 0, 0.0f);

            // Sent after the MIDI messages have filled the queue, so this event is lost as well.
            pub.setSection (2, 3, 7680);
        });
    // Joining first means the recorder is read only after the other thread has finished.
    scriptHost.join();

    EXPECT_TRUE (recorder.midi.empty()) << "nothing reaches the instrument beside the audio thread";

    pub.render (0, 64);
    EXPECT_EQ (recorder.midi.size(), OEPub::midiQueueSize) << "a full queue drops the rest";
    EXPECT_EQ (recorder.countEvents (ScriptEvent::sectionChanged), 0) << "the queue was full";

    pub.sendMidiEvent (0x80, 64, 0, 0.0f);
    EXPECT_EQ (recorder.countMidi (0x80, 64), 1) << "on the audio thread a message is handled at once";

    pub.render (0, 32);
    // Sent while a block is half rendered. The render at offset 32 continues that block and must
    // leave the event in the queue; the next render at offset 0 takes it.
    std::thread ([&] { pub.setSection (2, 3, 7680); }).join();
    pub.render (32, 32);
    pub.advance (64);
    EXPECT_EQ (recorder.countEvents (ScriptEvent::sectionChanged), 0) << "drained only where a block starts";
    pub.render (0, 64);
    EXPECT_EQ (recorder.countEvents (ScriptEvent::sectionChanged), 1);
    EXPECT_EQ (*pub.getInstrument()->getScriptRuntime().findHostVariable ("HOST_SECTION_LENGTH"), 7680);
}

// Queued lines appear after lines printed directly, even when those came later: "after" is written
// before the flush and so comes ahead of the audio thread's lines.
TEST (EngineAudioThread, LinesPrintedOnTheAudioThreadAreWrittenOutLater)
{
    testing::internal::CaptureStdout();
    EngineOutput::printLine ("before");

    {
        EngineOutput::AudioThreadScope audio;
        EXPECT_TRUE (EngineOutput::isOnAudioThread());

        const auto printBoth = []
        {
            EngineOutput::printLine ("from the audio thread");
            // print adds no line end, so the text brings its own, unlike the printLine above.
            EngineOutput::print ("NO FREE EVENTS - STEALING\n");
        };
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
        EXPECT_EQ (svtest_alloc::countAllocationsDuring (printBoth), 0);
#else
        // Still has to run when nothing is counted, because the expected output contains both
        // lines.
        printBoth();
#endif

        // 40 characters over the limit. The string is built outside the counted call because
        // making it may allocate.
        const std::string tooLong (EngineOutput::maxQueuedLineLength + 40, 'x');
        EngineOutput::printLine (tooLong.c_str());
    }

    EXPECT_FALSE (EngineOutput::isOnAudioThread());
    EngineOutput::printLine ("after");
    EngineOutput::flushQueued();

    // The cut line keeps exactly the maximum length, and the line end comes on top of it.
    const std::string cut (EngineOutput::maxQueuedLineLength, 'x');
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "before\nafter\nfrom the audio thread\nNO FREE EVENTS - STEALING\n" + cut + "\n");
}

TEST (EngineAudioThread, FullRingDropsLinesAndSaysSo)
{
    testing::internal::CaptureStdout();

    {
        EngineOutput::AudioThreadScope audio;

        // 300 lines into a ring that keeps 256 leave 44 to be dropped, the number the notice must
        // give.
        for (int i = 0; i < 300; ++i)
            EngineOutput::printLine ("line");
    }

    EngineOutput::flushQueued();
    const auto output = testing::internal::GetCapturedStdout();

    size_t lines = 0;

    // Counts whole "line" entries. The notice is not counted, since its "lines" is followed by a
    // space and not by a line end.
    for (size_t at = output.find ("line\n"); at != std::string::npos; at = output.find ("line\n", at + 1))
        ++lines;

    EXPECT_EQ (lines, 256u);
    EXPECT_NE (output.find ("(44 engine lines dropped)\n"), std::string::npos);
}
