// What a group shows while it plays: the zone of its newest voice to a zone display, and the
// newest voice's place in its sample to a meter, held a moment after the last voice ends.

#include "../engine_test_modules.h"
#include "../voice/voice_test_support.h"

#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/state_text.h>
#include <engine/voice/voice_pool.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace OndrelEngine;

namespace
{
struct ZoneDisplay : ZoneWatcher
{
    void zoneChanged (Zone& zone) noexcept override { shown.push_back (&zone); }

    std::vector<Zone*> shown;
};

struct CountingMeter : ModuleMeter
{
    void attach (Module*, double, double) override {}
    void update() override {}
};

/** A prepared instrument with one group of two one-key zones (keys 60 and 62) of a long tone,
    whose voices play until they are released. */
struct PlayingGroup
{
    PlayingGroup()
    {
        instrument.reset (static_cast<Instrument*> (readModuleTree (
            "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
            " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone', 'Low Key':60, 'High Key':60},"
            "                                       {'Module':'Zone', 'Low Key':62, 'High Key':62}]}]}",
            nullptr)));

        if (instrument == nullptr)
            return;

        sample.frames = 44100;
        sample.sampleRate = 44100.0f;

        for (auto* module : group().zones)
        {
            auto& zone = *static_cast<Zone*> (module);
            zone.sample = &sample;
            zone.end = sample.frames;
        }

        Module* tone = new voice_test::ToneFilter (&group());
        group().setParameter (Group::filtersRow, {&tone, 0});
        instrument->prepare (&context);
    }

    Group& group() const { return *static_cast<Group*> (instrument->getList (Instrument::List::groups)[0]); }
    Zone* zone (int index) const { return static_cast<Zone*> (group().zones[index]); }

    void block()
    {
        instrument->render (0, 64);
        instrument->advance (64);
    }

    engine_test::ScopedEngineTypes types;
    StreamedSample sample{"tone.wav", nullptr};
    EngineContext context;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

TEST (GroupDisplay, TheZoneDisplayFollowsTheNewestVoiceAndFallsBackWhenItEnds)
{
    PlayingGroup playing;
    ASSERT_NE (playing.instrument, nullptr);
    ZoneDisplay display;
    playing.group().zoneWatcher = &display;
    auto& pool = playing.instrument->getVoicePool();

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    playing.block();
    playing.instrument->handleMidi (0x90, 62, 100, 0.0f);
    playing.block();
    ASSERT_EQ (display.shown, (std::vector<Zone*>{playing.zone (0), playing.zone (1)}));

    // The newest voice ends: the display goes back to the zone of the one still playing.
    playing.instrument->handleMidi (0x80, 62, 0, 0.0f);

    for (int block = 0; block < 2000 && pool.getNumActive() > 1; ++block)
        playing.block();

    ASSERT_EQ (pool.getNumActive(), 1);
    EXPECT_EQ (display.shown, (std::vector<Zone*>{playing.zone (0), playing.zone (1), playing.zone (0)}));
    EXPECT_EQ (display.currentZone, playing.zone (0));

    // An older voice ending changes nothing shown.
    playing.instrument->handleMidi (0x90, 62, 100, 0.0f);
    playing.block();
    playing.instrument->handleMidi (0x80, 60, 0, 0.0f);

    for (int block = 0; block < 2000 && pool.getNumActive() > 1; ++block)
        playing.block();

    ASSERT_EQ (pool.getNumActive(), 1);
    EXPECT_EQ (display.shown.back(), playing.zone (1));
    EXPECT_EQ (display.shown.size(), 4u);
    playing.group().zoneWatcher = nullptr;
}

TEST (GroupDisplay, AMeterShowsThePlaceInTheSampleAndHoldsItAnEighthOfASecond)
{
    PlayingGroup playing;
    ASSERT_NE (playing.instrument, nullptr);
    auto& group = playing.group();
    auto& pool = playing.instrument->getVoicePool();
    CountingMeter meter;

    // Without a meter nothing is shown.
    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    playing.block();
    ASSERT_EQ (pool.getNumActive(), 1);
    pool.getFirstActive()->reader.position = 11025;
    playing.block();
    EXPECT_EQ (group.meterPosition, 0.0f);

    group.setMeter (&meter);
    pool.getFirstActive()->reader.position = 11025;
    playing.block();
    EXPECT_NEAR (group.meterPosition, 0.25f, 0.01f) << "a quarter of the sample's frames";

    // A state text's or a stretch's position beyond the sample shows the end, never more.
    pool.getFirstActive()->reader.position = 1000000;
    playing.block();
    EXPECT_EQ (group.meterPosition, 1.0f);

    pool.getFirstActive()->reader.position = 22050;
    playing.block();
    playing.instrument->handleMidi (0x80, 60, 0, 0.0f);

    for (int block = 0; block < 2000 && pool.getNumActive() > 0; ++block)
        playing.block();

    ASSERT_EQ (pool.getNumActive(), 0);
    const float shown = group.meterPosition;
    EXPECT_GT (shown, 0.0f);

    // 44100 >> 3 = 5512 samples: the first silent block starts the hold, 87 more use up 5568.
    int blocks = 0;

    while (group.meterPosition > 0.0f && blocks < 1000)
    {
        EXPECT_EQ (group.meterPosition, shown);
        playing.block();
        ++blocks;
    }

    EXPECT_EQ (group.meterPosition, 0.0f);
    EXPECT_EQ (blocks, 1 + 87);
    group.setMeter (nullptr);
}
