// The data modules' own storage: the MIDI file's event search and track index, and the "Data" rows
// of MIDI and data files as a state text or a script grows them while the audio thread reads.

#include "../engine_test_modules.h"

#include <engine/containers/data_file.h>
#include <engine/containers/midi_file.h>
#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/instrument.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** Events of two integers each at the given times (the second word is left 0). */
std::vector<int32_t> eventsAt (const std::vector<int32_t>& times)
{
    std::vector<int32_t> events;

    for (int32_t time : times)
    {
        events.push_back (time);
        events.push_back (0);
    }

    return events;
}

int32_t findIn (const std::vector<int32_t>& events, int32_t time)
{
    return MidiFile::findEvent (time, events.data(), static_cast<int32_t> (events.size() / 2));
}

bool storeData (Module& file, int32_t row, int32_t value, int32_t slot)
{
    return file.setParameter (row, {&value, slot});
}

int32_t event (int32_t track, int32_t status)
{
    return static_cast<int32_t> (static_cast<uint32_t> (track) << 24 | static_cast<uint32_t> (status) << 16);
}
} // namespace

TEST (MidiFileEvents, FindEventGivesTheFirstEventNotBeforeTheTime)
{
    struct Case
    {
        std::vector<int32_t> times;
        int32_t time, index;
    };

    const Case cases[] = {
        {{10, 20, 30}, 5, 0},
        {{10, 20, 30}, 15, 1},
        {{10, 20, 30}, 30, 2},
        {{10, 20, 30}, 31, 3},
        {{10, 20, 30}, 10, 0},
        {{10, 20, 30}, 0, 0}, // times below 1 give the first event
        {{10, 20, 30}, INT_MIN, 0},
        {{10, 20, 30}, INT_MAX, 3}, // the guess must not overflow
        {{}, 15, 0},                // no events
        {{0, 0, 0}, 1, 3},          // a last time of 0 is no divisor
        {{0, 0, 0}, 0, 0},
        {{5, 5, 5, 5, 9}, 5, 0},                                    // the first of equal times
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1000000}, 13, 12}, // a guess far from the answer
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " among " << c.times.size() << " events");
        EXPECT_EQ (findIn (eventsAt (c.times), c.time), c.index);
    }

    EXPECT_EQ (MidiFile::findEvent (15, nullptr, 4), 0) << "a file without data";
}

// Unevenly spaced events (the proportional guess lands off) must still narrow to the exact event,
// as a full binary search would.
TEST (MidiFileEvents, FindEventAgreesWithABinarySearchOnUnevenEvents)
{
    std::vector<int32_t> times;

    for (int32_t i = 0; i < 3000; ++i)
        times.push_back (i * i / 7 + (i % 3 == 0 ? 1 : 0));

    std::sort (times.begin(), times.end());
    const auto events = eventsAt (times);

    for (int32_t time = 1; time < times.back() + 3; time += 97)
    {
        const auto expected =
            static_cast<int32_t> (std::lower_bound (times.begin(), times.end(), time) - times.begin());
        ASSERT_EQ (findIn (events, time), expected) << "time " << time;
    }

    // Out of order (a state text may hold anything): still an index of the list.
    const auto shuffled = eventsAt ({50, 3, 40, 2, 60, 1, 70});

    for (int32_t time : {1, 2, 30, 45, 65, 70})
    {
        const int32_t index = findIn (shuffled, time);
        EXPECT_TRUE (index >= 0 && index <= 7) << index;
    }
}

TEST (MidiFileEvents, EventsOfTracksTheHeaderLacksStayInTheListOfAllEvents)
{
    // A header of no tracks: every event stays in record 0, with no per-track record.
    MidiFile midi (nullptr);
    const int32_t data[] = {0, 0, 10, event (0, 0x90), 20, event (255, 0x80)};

    for (int32_t i = 0; i < 6; ++i)
        ASSERT_TRUE (storeData (midi, MidiFile::dataRow, data[i], i));

    ASSERT_TRUE (midi.indexTracks());
    EXPECT_EQ (midi.getNumTracks(), 0);
    ASSERT_NE (midi.getTrackIndex(), nullptr);
    EXPECT_EQ (midi.getTrackIndex()[0].count, 2);
    EXPECT_EQ (midi.getTrackIndex()[0].events[2], 20);

    // Indexed again with a header of one track: only the track-0 event joins record 1.
    ASSERT_TRUE (storeData (midi, MidiFile::dataRow, 1 << 24, 1));
    ASSERT_TRUE (midi.indexTracks());
    ASSERT_EQ (midi.getNumTracks(), 1);
    ASSERT_EQ (midi.getTrackIndex()[1].count, 1);
    EXPECT_EQ (midi.getTrackIndex()[1].events[0], 10);
    EXPECT_EQ (midi.getTrackIndex()[0].count, 2);
}

//==============================================================================
struct DataRowCase
{
    const char* type;
    int32_t dataRow;
};

const DataRowCase dataRowCases[] = {{"MidiFile", MidiFile::dataRow}, {"DataFile", DataFile::dataRow}};

class DataRows : public testing::TestWithParam<DataRowCase>
{
protected:
    engine_test::ScopedEngineTypes types;
};

// A state text holds at most a million values a list; a slot beyond that (or before 0) is refused,
// leaves the list as it was and says so, except on the audio thread, which must not print.
TEST_P (DataRows, RefuseASlotBeyondTheMillionValuesOfAStateText)
{
    std::unique_ptr<Module> file (Module::create (GetParam().type, nullptr));
    ASSERT_NE (file, nullptr);
    const int32_t row = GetParam().dataRow;
    ASSERT_TRUE (storeData (*file, row, 7, 3));

    for (int32_t slot : {IntegerList::maximumLength, INT_MAX, -1, INT_MIN})
    {
        SCOPED_TRACE (slot);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (storeData (*file, row, 1, slot));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE (printed.find ("refused"), std::string::npos) << printed;
        EXPECT_EQ (file->getValueEntries()[row].count, 4);
    }

    {
        EngineOutput::AudioThreadScope audio;
        testing::internal::CaptureStdout();
        EXPECT_FALSE (storeData (*file, row, 1, IntegerList::maximumLength));
        EngineOutput::flushQueued();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    }

    ASSERT_TRUE (storeData (*file, row, 9, IntegerList::maximumLength - 1));
    const auto& entry = file->getValueEntries()[row];
    ASSERT_EQ (entry.count, IntegerList::maximumLength);
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[3], 7);
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[IntegerList::maximumLength - 1], 9);
}

// Two growths within one audio block: the block the audio thread took before the first must stay
// readable until a block has finished (the sanitizer run sees a read of freed storage).
TEST_P (DataRows, HandReplacedBlocksToTheEnginesRetiredList)
{
    EngineContext context;
    Instrument instrument (nullptr);
    instrument.prepare (&context);

    Module* file = Module::create (GetParam().type, &instrument);
    ASSERT_NE (file, nullptr);
    const int32_t row = GetParam().dataRow;

    for (int32_t i = 0; i < 6; ++i)
        ASSERT_TRUE (storeData (*file, row, i == 1 ? 1 << 24 : 10 * i, i));

    const bool midi = std::string (GetParam().type) == "MidiFile";
    const auto list =
        Instrument::getListRow (midi ? Instrument::List::midiFiles : Instrument::List::dataFiles);
    ASSERT_TRUE (instrument.setParameter (list, {&file, 0}));

    const auto* readByAudio = static_cast<const int32_t*> (file->getValueEntries()[row].values);
    const MidiFile::Track* indexReadByAudio = midi ? static_cast<MidiFile*> (file)->getTrackIndex() : nullptr;
    ASSERT_EQ (midi, indexReadByAudio != nullptr);

    ASSERT_TRUE (storeData (*file, row, 1, 200));
    ASSERT_TRUE (storeData (*file, row, 2, 400));

    EXPECT_EQ (readByAudio[4], 40) << "still readable after two growths";

    if (midi)
    {
        EXPECT_EQ (indexReadByAudio[1].events[2], 40);
        EXPECT_EQ (static_cast<MidiFile*> (file)->getTrackIndex(), nullptr)
            << "the index pointed at the old block";
    }

    EXPECT_EQ (context.retiredStorage.pendingCount(), midi ? 4 : 2);

    const auto& entry = file->getValueEntries()[row];
    ASSERT_EQ (entry.count, 401);
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[4], 40);
    EXPECT_EQ (static_cast<const int32_t*> (entry.values)[200], 1);

    context.retiredStorage.blockFinished();
    context.retiredStorage.collect();
    EXPECT_EQ (context.retiredStorage.pendingCount(), 0);

    if (midi)
    {
        ASSERT_TRUE (static_cast<MidiFile*> (file)->indexTracks());
        EXPECT_EQ (static_cast<MidiFile*> (file)->getTrackIndex()[1].count, 199)
            << "every pair names track 0";
    }
}

INSTANTIATE_TEST_SUITE_P (DataModules, DataRows, testing::ValuesIn (dataRowCases),
                          [] (const testing::TestParamInfo<DataRowCase>& typeInfo)
                          { return std::string (typeInfo.param.type); });
