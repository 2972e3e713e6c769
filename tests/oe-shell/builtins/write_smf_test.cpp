/*
 * Drives the standard MIDI file writer through its calls and compares the bytes in its buffer with
 * expectations written out by hand. Tests of single events begin a file, add events and read the
 * still open track through trackData. Tests of whole files call finish, which returns the length
 * of the file, and cut that many bytes out of the buffer. Where the structure matters more than
 * the bytes, JUCE parses the result instead. Order counts throughout: init comes before initFile,
 * initFile before the first event, and ticks or beats before the event they delay.
 */
#include <builtins/write_smf.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using oe_smf_writer::WriteSMF;

namespace
{
using Bytes = std::vector<int>;

/** The track data written after the header and the first chunk's header, unfinished. */
Bytes trackData (const WriteSMF& writer)
{
    Bytes bytes;

    // The offset 22 is the 14 bytes of the MThd chunk (4 of name, 4 of length, 6 of data) plus the
    // 8 bytes of name and length that open the first MTrk chunk. If nothing was added after them,
    // the loop does not run and the result is empty, which is what the cases of dropped events
    // expect.
    for (int i = 22; i < writer.getLength(); ++i)
        bytes.push_back (writer.getData()[i]);

    return bytes;
}

// The length is the one finish returned, or getLength after it, so the range stays within what was
// written. The bytes are widened to int to compare with the int literals of the tests.
Bytes fileBytes (const WriteSMF& writer, int length)
{
    return Bytes (writer.getData(), writer.getData() + length);
}

// Two sequences are compared as text so that a failed test prints them as readable hex.
std::string hex (const Bytes& bytes)
{
    std::string text;

    for (const int b : bytes)
    {
        // Room for two digits, the space and the terminator: 0x90 gives "90 ". A value above 0xFF
        // would need a fifth character and lose its space.
        char cell[4];
        std::snprintf (cell, sizeof (cell), "%02X ", b);
        text += cell;
    }

    return text;
}

/** A writer with a file begun at 480 ticks per quarter note and no track name. */
struct Writer : WriteSMF
{
    // The result of init is not looked at here, so a test passes a size that init accepts; 64 is
    // the smallest one used and 63 is refused. Without a buffer initFile writes nothing, hence the
    // order of the two calls.
    explicit Writer (int size = 4096, int division = 480)
    {
        init (size);
        initFile (nullptr, division);
    }
};

/** JUCE's reading of a finished file. */
juce::MidiFile readBack (const WriteSMF& writer, int length)
{
    // The last argument keeps the stream from copying the bytes, so it reads the writer's own
    // buffer, which must not change until the file is parsed.
    juce::MemoryInputStream stream (writer.getData(), static_cast<size_t> (length), false);
    juce::MidiFile file;
    // With false JUCE adds no note-offs of its own, so the event counts are those of the bytes.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE (file.readFrom (stream, false)) << "JUCE does not read the file";
    return file;
}
} // namespace

//==============================================================================
TEST (WriteSmf, DeltaTimesAreVariableLengthQuantities)
{
    struct Case
    {
        double ticks;
        Bytes delta;
    };

    // Each byte carries seven bits, the highest first, and has its top bit set except for the last
    // one. So 128 is 1 * 128 + 0 and becomes 81 00, while 16384 is 1 * 128 * 128 and becomes 81 80
    // 00.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097152, {0x81, 0x80, 0x80, 0x00}},
        {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
        {1.0e12, {0xFF, 0xFF, 0xFF, 0x7F}}, // more than four bytes hold: the longest wait
        {-5, {0x00}},                       // negative steps move nothing
        {std::nan (""), {0x00}},
        {0.75, {0x00}}, // whole ticks only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ticks " << c.ticks);
        Writer writer;
        // Adding ticks writes no bytes by itself; the wait is held until the next event and
        // written in front of it.
        writer.addTicks (c.ticks);
        writer.addChannelEvent (0x90, 60, 100);

        auto expected = c.delta;
        expected.insert (expected.end(), {0x90, 60, 100});
        EXPECT_EQ (hex (trackData (writer)), hex (expected));
    }
}

// Running status leaves out a status byte that equals the one before it. A reader takes the number
// of data bytes from the status, so a wrong count or a wrongly omitted status would shift the
// meaning of what follows in the track.
TEST (WriteSmf, ChannelEventsUseRunningStatusAndTheirOwnNumberOfDataBytes)
{
    struct Case
    {
        const char* name;
        std::function<void (WriteSMF&)> write;
        Bytes expected;
    };

    const Case cases[] = {
        {"two note-ons on one channel write the status once",
         [] (WriteSMF& w)
         {
             w.addChannelEvent (0x90, 60, 100);
             w.addChannelEvent (0x90, 64, 90);
         },
         {0x00, 0x90, 60, 100, 0x00, 64, 90}},
        {"another channel writes its status",
         [] (WriteSMF& w)
         {
             w.addChannelEvent (0x90, 60, 100);
             w.addChannelEvent (0x91, 60, 100);
         },
         {0x00, 0x90, 60, 100, 0x00, 0x91, 60, 100}},
        {"a program change has one data byte, and a second one its data byte alone",
         [] (WriteSMF& w)
         {
             // The 99 is a second data byte that a program change does not have, so it must not
             // appear in the output.
             w.addChannelEvent (0xC0, 5, 99);
             w.addChannelEvent (0xC0, 7, 99);
         },
         {0x00, 0xC0, 5, 0x00, 7}},
        {"channel pressure has one data byte, pitch bend two",
         [] (WriteSMF& w)
         {
             w.addChannelEvent (0xD3, 40, 99);
             w.addChannelEvent (0xE3, 0, 64);
         },
         {0x00, 0xD3, 40, 0x00, 0xE3, 0, 64}},
        {"a meta event in between ends the running status",
         [] (WriteSMF& w)
         {
             w.addChannelEvent (0x90, 60, 100);
             // The status is the same on both sides of the text. It must still be written again,
             // because a meta event cancels running status for the reader.
             w.addMetaText ("x", 1);
             w.addChannelEvent (0x90, 62, 100);
         },
         {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x90, 62, 100}},
        {"so does a raw event",
         [] (WriteSMF& w)
         {
             // In a file a system exclusive event is F0, the number of bytes that follow, then
             // those bytes; here that is one byte, the closing F7.
             const std::uint8_t reset[] = {0xF0, 0x01, 0xF7};
             w.addChannelEvent (0x90, 60, 100);
             w.addRaw (reset, 3);
             w.addChannelEvent (0x90, 62, 100);
         },
         {0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x90, 62, 100}},
        {"statuses outside the channel events are dropped, data bytes keep seven bits",
         [] (WriteSMF& w)
         {
             // 0x7F lies below the first channel status and 0xF0 above the last one, 0xEF, so
             // neither leaves even a delta time. In the third call 0xBC loses its top bit and
             // becomes 0x3C, and 0x140 becomes 0x40.
             w.addChannelEvent (0x7F, 1, 2);
             w.addChannelEvent (0xF0, 1, 2);
             w.addChannelEvent (0x80, 0xBC, 0x140);
         },
         {0x00, 0x80, 0x3C, 0x40}},
        {"nothing without bytes",
         [] (WriteSMF& w)
         {
             // A null pointer or a count of zero makes no event, and no delta time is left behind
             // without one.
             w.addRaw (nullptr, 3);
             const std::uint8_t one[] = {0xF8};
             w.addRaw (one, 0);
             w.addMetaText (nullptr, 1);
         },
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Writer writer;
        c.write (writer);
        EXPECT_EQ (hex (trackData (writer)), hex (c.expected));
    }
}

TEST (WriteSmf, TempoAndTimeSignature)
{
    struct Case
    {
        double bpm;
        int numerator, denominator;
        Bytes expected;
    };

    // The tempo is stored as microseconds per quarter note, 60000000 / bpm: 120 gives 500000 (07
    // A1 20) and 140 gives 428571 after rounding (06 8A 1B). The time signature stores its
    // denominator as a power of two, so 8 is written as 3, and 5 counts as 8. A numerator of 0
    // leaves the signature out.
    const Case cases[] = {
        {120, 0, 4, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {120, 3, 8, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08}},
        {140, 4, 4, {0x00, 0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}},
        // the denominator as the smallest power of two not below it
        {120, 5, 5, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x05, 0x03, 0x18, 0x08}},
        {120, 2, 1, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x02, 0x00, 0x18, 0x08}},
        // three bytes hold at most 16777215 microseconds a quarter note, and at least 1
        {1, 0, 4, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
        {1.0e9, 0, 4, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}},
        // no positive finite tempo: nothing to divide by
        {0, 4, 4, {}},
        {-120, 4, 4, {}},
        {std::nan (""), 4, 4, {}},
        {std::numeric_limits<double>::infinity(), 4, 4, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm " << c.numerator << "/" << c.denominator);
        Writer writer;
        // An unusable tempo drops the whole call, so its valid 4/4 signature is not written
        // either.
        writer.addTempo (c.bpm, c.numerator, c.denominator);
        EXPECT_EQ (hex (trackData (writer)), hex (c.expected));
    }
}

// Rounding each step alone would let the error grow: seven steps of 68.57 ticks, each rounded to
// 69, would end at 483 instead of 480. The writer has to round the running sum and write the
// difference to the tick reached before.
TEST (WriteSmf, BeatStepsLandOnTheNearestTickWithoutDrift)
{
    struct Case
    {
        int division;
        std::vector<double> beats;
        std::vector<Bytes> deltas;
    };

    const double seventh = 1.0 / 7.0;
    // For the sevenths the sums 68.57, 137.14, 205.71, 274.29, 342.86, 411.43 and 480 round to 69,
    // 137, 206, 274, 343, 411 and 480, whose differences are the deltas below. At 96 ticks the
    // sums 0.096, 0.48 and 1.44 reach tick 1 only with the third step.
    const Case cases[] = {
        {480, {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, {{0x81, 0x20}, {0x81, 0x20}, {0x81, 0x20}}}, // 160 each
        {480,
         {seventh, seventh, seventh, seventh, seventh, seventh, seventh},
         {{69}, {68}, {69}, {68}, {69}, {68}, {69}}}, // 480 in all
        {96, {0.001, 0.004, 0.01}, {{0}, {0}, {1}}}, // 0.096, 0.384 and 0.96 ticks: rounded as they add up
        {480, {-1.0, std::nan (""), 0.25}, {{0}, {0}, {120}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "division " << c.division << " first step " << c.beats[0]);
        Writer writer (4096, c.division);
        Bytes expected;

        for (size_t i = 0; i < c.beats.size(); ++i)
        {
            writer.addBeats (c.beats[i]);
            // The controller's value is the index of the step, so a mismatch in the hex text shows
            // which step went wrong.
            writer.addChannelEvent (0xB0, 1, static_cast<int> (i));
            expected.insert (expected.end(), c.deltas[i].begin(), c.deltas[i].end());

            if (i == 0)
                expected.push_back (0xB0); // then running status

            expected.insert (expected.end(), {1, static_cast<int> (i)});
        }

        EXPECT_EQ (hex (trackData (writer)), hex (expected));
    }

    // whole ticks and beats add up in one delta
    Writer writer;
    writer.addTicks (10);
    // Half a beat is 240 ticks, which joins the 10 before it; 250 is 1 * 128 + 122, so 81 7A.
    writer.addBeats (0.5);
    writer.addChannelEvent (0x90, 60, 1);
    EXPECT_EQ (hex (trackData (writer)), hex ({0x81, 0x7A, 0x90, 60, 1})); // 250 ticks
}

TEST (WriteSmf, MetaTextCarriesItsLengthAsAQuantity)
{
    struct Case
    {
        size_t length;
        Bytes prefix;
    };

    // The length uses the same seven-bit form as the delta times: 200 is 1 * 128 + 72 (81 48) and
    // 300 is 2 * 128 + 44 (82 2C). An empty text is still an event, unlike a null pointer.
    for (const auto& c : {Case{0, {0x00, 0xFF, 0x05, 0x00}}, Case{127, {0x00, 0xFF, 0x05, 0x7F}},
                          Case{200, {0x00, 0xFF, 0x05, 0x81, 0x48}}, Case{300, {0x00, 0xFF, 0x05, 0x82, 0x2C}}})
    {
        SCOPED_TRACE (c.length);
        Writer writer;
        const std::string text (c.length, 'a');
        writer.addMetaText (text.c_str(), 5);

        auto expected = c.prefix;
        expected.insert (expected.end(), c.length, 'a');
        EXPECT_EQ (hex (trackData (writer)), hex (expected));
    }
}

TEST (WriteSmf, FilesAndTracks)
{
    {
        SCOPED_TRACE ("one named track");
        WriteSMF writer;
        ASSERT_TRUE (writer.init (1024));
        writer.initFile ("Kit", 960);
        writer.addChannelEvent (0x99, 36, 127);
        const int length = writer.finish();

        // The track length 15 counts 7 bytes for the name event, 4 for the note and 4 for the end
        // of the track, but not the 8 bytes of the chunk's own header. The division 960 is 03 C0.
        const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,
                                'M', 'T', 'r', 'k', 0, 0, 0, 15,
                                0x00, 0xFF, 0x03, 0x03, 'K', 'i', 't',
                                0x00, 0x99, 36, 127,
                                0x00, 0xFF, 0x2F, 0x00};
        EXPECT_EQ (hex (fileBytes (writer, length)), hex (expected));
        EXPECT_EQ (writer.finish(), length) << "a second finish closes nothing more";
        EXPECT_EQ (hex (fileBytes (writer, writer.getLength())), hex (expected));
    }

    {
        SCOPED_TRACE ("nothing but the header");
        WriteSMF writer;
        writer.init (1024);
        writer.initFile (nullptr, 480);
        // A track without events does not count as a file, so the result is 0 although the header
        // is in the buffer.
        EXPECT_EQ (writer.finish(), 0);
    }

    {
        SCOPED_TRACE ("a second track: format 1 with two tracks, the wait kept for it");
        Writer writer;
        writer.addChannelEvent (0x90, 60, 100);
        writer.addTicks (480);
        // The 480 ticks are still waiting when the track changes. They go in front of the new
        // track's name as 83 60, since 3 * 128 + 96 is 480, and the first track ends without them.
        writer.nextTrack ("Two");
        writer.addChannelEvent (0x90, 62, 100);
        const int length = writer.finish();

        const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0,
                                'M', 'T', 'r', 'k', 0, 0, 0, 8,
                                0x00, 0x90, 60, 100,
                                0x00, 0xFF, 0x2F, 0x00,
                                'M', 'T', 'r', 'k', 0, 0, 0, 16,
                                0x83, 0x60, 0xFF, 0x03, 0x03, 'T', 'w', 'o',
                                0x00, 0x90, 62, 100, // a new track states its status again
                                0x00, 0xFF, 0x2F, 0x00};
        EXPECT_EQ (hex (fileBytes (writer, length)), hex (expected));
    }

    {
        SCOPED_TRACE ("an event after finish joins the track before its end");
        Writer writer;
        writer.addChannelEvent (0x90, 60, 100);
        writer.finish();
        // The finished track already closes with its end event. The next event has to take that
        // place and the end has to be written again after it, or a reader would stop before the
        // note-off.
        writer.addTicks (10);
        writer.addChannelEvent (0x80, 60, 0);
        const int length = writer.finish();

        const auto file = readBack (writer, length);
        ASSERT_EQ (file.getNumTracks(), 1);
        const auto* track = file.getTrack (0);
        ASSERT_EQ (track->getNumEvents(), 3);
        EXPECT_TRUE (track->getEventPointer (1)->message.isNoteOff());
        EXPECT_EQ (track->getEventPointer (1)->message.getTimeStamp(), 10.0);
        EXPECT_TRUE (track->getEventPointer (2)->message.isEndOfTrackMetaEvent());
    }

    {
        SCOPED_TRACE ("without a buffer, or before a file is begun, nothing is written");
        // 63 is one below the smallest size accepted. The later calls must then do nothing instead
        // of writing through a missing buffer.
        for (const int size : {0, 63, -5})
        {
            WriteSMF writer;
            EXPECT_FALSE (writer.init (size));
            writer.initFile ("x", 480);
            writer.addChannelEvent (0x90, 1, 1);
            writer.nextTrack ("y");
            EXPECT_EQ (writer.finish(), 0);
            EXPECT_EQ (writer.getLength(), 0);
        }

        WriteSMF notBegun;
        notBegun.init (256);
        notBegun.addChannelEvent (0x90, 1, 1);
        notBegun.addTempo (120, 4, 4);
        notBegun.nextTrack ("y");
        EXPECT_EQ (notBegun.getLength(), 0);
        EXPECT_EQ (notBegun.finish(), 0);

        // 32768 needs the top bit of the 16-bit division field, which marks a time code format
        // instead of ticks per quarter note.
        for (const int division : {0, -1, 32768})
        {
            notBegun.initFile ("x", division);
            EXPECT_EQ (notBegun.getLength(), 0) << "division " << division;
        }
    }
}

TEST (WriteSmf, NoRunOfCallsWritesPastTheBuffer)
{
    // Each writer fills its buffer with one kind of call, then a mix; the length may never pass
    // the buffer's size, and what is finished is still a file JUCE reads.
    struct Case
    {
        const char* name;
        // The int is the number of the call, from 0 to 1999, by which a case can vary what it
        // writes.
        std::function<void (WriteSMF&, int)> call;
    };

    const std::string longText (100, 't');
    const std::uint8_t raw[] = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}; // a system exclusive event

    const Case cases[] = {
        {"next track", [] (WriteSMF& w, int) { w.nextTrack (nullptr); }},
        {"finish", [] (WriteSMF& w, int) { w.finish(); }},
        {"finish and next track", [] (WriteSMF& w, int i) { i % 2 == 0 ? (void) w.finish() : w.nextTrack ("t"); }},
        {"tempo with time signature and long waits",
         [] (WriteSMF& w, int)
         {
             // This is above the longest delta of 268435455 ticks, so the tempo event is written
             // with a four-byte wait, the largest it can need.
             w.addTicks (1.0e9);
             w.addTempo (97.0, 7, 8);
         }},
        {"note events", [] (WriteSMF& w, int i) { w.addChannelEvent (0x90 + i % 16, i % 128, 100); }},
        {"meta texts", [&] (WriteSMF& w, int) { w.addMetaText (longText.c_str(), 1); }},
        {"raw events", [&] (WriteSMF& w, int) { w.addRaw (raw, static_cast<int> (sizeof (raw))); }},
        {"a mix",
         [&] (WriteSMF& w, int i)
         {
             switch (i % 6)
             {
                 case 0: w.addTempo (120, 4, 4); break;
                 case 1: w.addChannelEvent (0xC0, i % 128, 0); break;
                 // Starting further into the text varies its length: call 2 writes 98 characters
                 // and call 98 writes 2, so the buffer's end is met at different places.
                 case 2: w.addMetaText (longText.c_str() + i % 100, 1); break;
                 case 3: w.nextTrack ("t"); break;
                 case 4: w.finish(); break;
                 default: w.addRaw (raw, static_cast<int> (sizeof (raw))); break;
             }
         }},
    };

    for (const auto& c : cases)
    {
        for (const int size : {64, 65, 96, 200, 1000})
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << size << " bytes");
            Writer writer (size);

            for (int i = 0; i < 2000; ++i)
            {
                c.call (writer, i);
                // Checked after each call, so the first one to pass the end is named, and the run
                // stops there.
                ASSERT_LE (writer.getLength(), size) << "after call " << i;
            }

            const int length = writer.finish();
            ASSERT_LE (length, size);

            // A length of 0 means there was no file to finish, and JUCE would rightly refuse to
            // read one.
            if (length > 0)
                readBack (writer, length);
        }
    }
}
