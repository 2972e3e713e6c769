// A zone's slice table grows while the audio thread may be reading it: what it replaces waits on
// the engine's retired list for the block in progress to finish.

#include "../engine_test_modules.h"

#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <memory>

using namespace OndrelEngine;

namespace
{
struct InstrumentWithZone
{
    explicit InstrumentWithZone (bool prepared)
    {
        instrument.reset (static_cast<Instrument*> (
            readModuleTree ("{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
                            " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}]}]}",
                            nullptr)));

        if (instrument != nullptr && prepared)
            instrument->prepare (&context);
    }

    Zone& zone() const
    {
        auto& group = *static_cast<Group*> (instrument->getList (Instrument::List::groups)[0]);
        return *static_cast<Zone*> (group.zones[0]);
    }

    bool setSlice (int32_t slot, int32_t value)
    {
        return zone().setParameter (Zone::slicesRow, {&value, slot});
    }

    const int32_t* slicesAsAScriptFindsThem() const
    {
        return static_cast<const int32_t*> (zone().getValueEntries()[Zone::slicesRow].values);
    }

    engine_test::ScopedEngineTypes types;
    EngineContext context;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

TEST (ZoneSlices, TwoGrowthsWithinOneAudioBlockKeepWhatTheBlockReadsUntilItEnds)
{
    InstrumentWithZone setup (true);
    ASSERT_NE (setup.instrument, nullptr);
    auto& retired = setup.context.retiredStorage;

    ASSERT_TRUE (setup.setSlice (1, 5));
    ASSERT_EQ (retired.pendingCount(), 0) << "nothing was replaced yet";

    // A block begins and finds the table; two growths follow before it ends.
    const int32_t* const readByTheBlock = setup.slicesAsAScriptFindsThem();
    ASSERT_TRUE (setup.setSlice (40, 6));
    ASSERT_TRUE (setup.setSlice (100, 7));

    EXPECT_EQ (readByTheBlock[1], 5) << "the block still reads the table it found";
    EXPECT_EQ (retired.pendingCount(), 2);

    const int32_t* const values = setup.slicesAsAScriptFindsThem();
    ASSERT_EQ (setup.zone().getValueEntries()[Zone::slicesRow].count, 150);
    EXPECT_EQ (values[1], 5);
    EXPECT_EQ (values[40], 6);
    EXPECT_EQ (values[100], 7);

    // Once the block is over, nothing can read the old tables.
    retired.blockFinished();
    retired.collect();
    EXPECT_EQ (retired.pendingCount(), 0);
}

TEST (ZoneSlices, AnInstrumentThatIsNotRenderedFreesReplacedTablesAtOnce)
{
    InstrumentWithZone setup (false);
    ASSERT_NE (setup.instrument, nullptr);

    ASSERT_TRUE (setup.setSlice (1, 5));
    ASSERT_TRUE (setup.setSlice (40, 6));
    ASSERT_TRUE (setup.setSlice (100, 7));

    EXPECT_EQ (setup.context.retiredStorage.pendingCount(), 0);
    EXPECT_EQ (setup.slicesAsAScriptFindsThem()[1], 5);
}
