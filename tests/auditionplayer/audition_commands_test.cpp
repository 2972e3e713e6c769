// The audition player's commands as the command manager sees them (ids, names, keys, category,
// icons, ticks) and what each does when invoked, with and without a lightweight player; and the
// time Play starts from.

#include <auditionplayer/sv_audition_commands.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A host whose state the test sets, recording every action as a word. */
struct RecordingHost : public AuditionCommandHost
{
    bool hasLightweightPlayer() override { return lightweight; }
    bool isLightweightPlayerPlaying() override { return lightweightPlaying; }
    // The three lightweight actions only record a word. They leave the two lightweight flags as
    // they are, so a test sets the state each command is to meet.
    void playLightweightPlayer() override { calls.push_back ("lightweight play"); }
    void stopLightweightPlayer() override { calls.push_back ("lightweight stop"); }
    void removeLightweightPlayer() override { calls.push_back ("lightweight remove"); }

    // The cases below use 2 for playing, 1 for paused and 0 for stopped. stopRenderThread() does
    // not change the value, so a test that needs the stopped state afterwards must set it itself.
    int getPlayState() override { return playState; }
    void stopRenderThread() override { calls.push_back ("stop"); }
    void jumpToTime (double seconds) override
    {
        // Fixed to three decimals so that a jump can be compared as text: a start time of 1.5 is
        // recorded as "jump 1.500".
        calls.push_back ("jump " + juce::String (seconds, 3).toStdString());
    }
    bool isLooping() override { return looping; }
    void setLooping (bool shouldLoop) override
    {
        calls.push_back (shouldLoop ? "looping on" : "looping off");
        // The new state is kept as well as recorded, because the next loop command asks
        // isLooping() again and has to find it flipped.
        looping = shouldLoop;
    }

    std::optional<double> getStartCursorTime() override { return cursor; }
    void hideStartCursor() override
    {
        calls.push_back ("hide cursor");
        // Dropping the cursor is what a later play sees: getStartCursorTime() then answers nothing
        // and the start time falls back to 0.
        cursor.reset();
    }
    std::optional<TrackTiming> getCurrentTrackTiming() override { return timing; }

    bool anyTrackSoloed() override { return soloed; }
    void soloCurrentTrackExclusively() override
    {
        calls.push_back ("solo current");
        // Kept so that anyTrackSoloed() answers true at the next solo command, which then clears
        // the solo instead of setting it again.
        soloed = true;
    }
    void clearSolo() override
    {
        calls.push_back ("clear solo");
        soloed = false;
    }
    void reloadUsedItems() override { calls.push_back ("reload"); }

    // The transport toggles are recorded but hold no state here. Their place in the list shows
    // that they are set after the host's own looping or solo state.
    void setTransportLoopToggle (bool on) override
    {
        calls.push_back (on ? "transport loop on" : "transport loop off");
    }
    void setTransportSoloToggle (bool on) override
    {
        calls.push_back (on ? "transport solo on" : "transport solo off");
    }

    // Looping starts on and solo off, so the first loop command in a test switches off while the
    // first solo command switches on.
    bool lightweight = false, lightweightPlaying = false, looping = true, soloed = false;
    int playState = 0;
    std::optional<double> cursor;
    std::optional<TrackTiming> timing;
    // Compared as a whole list, so an extra, missing or reordered action fails a test just as a
    // wrong one does.
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

/** A manager with the player's commands as its first target. */
struct CommandsFixture : public ::testing::Test
{
    // Called by each test rather than from SetUp(), so that a test can first set the host state
    // which the initial ticks are taken from.
    void make()
    {
        commands = std::make_unique<AuditionPlayerCommands> (manager, host);
        manager.setFirstCommandTarget (commands.get());
    }

    void TearDown() override
    {
        // The manager keeps a plain pointer to its first target, so it has to be cleared before
        // the commands are destroyed. Both steps also work when there are no commands left, which
        // lets a test call this itself before the framework does.
        manager.setFirstCommandTarget (nullptr);
        commands.reset();
    }

    /** Invokes as a key or a menu does, and takes what the host was asked. */
    Calls invoke (juce::CommandID id)
    {
        host.calls.clear();
        // With false the command runs before the call returns, so the host's list is complete when
        // it is read. A true result means that a target took the command.
        EXPECT_TRUE (manager.invokeDirectly (id, false));
        return host.calls;
    }

    juce::ApplicationCommandManager manager;
    RecordingHost host;
    // Declared after the manager and the host it refers to, so it is destroyed before them.
    std::unique_ptr<AuditionPlayerCommands> commands;
};
} // namespace

TEST_F (CommandsFixture, RegisteredWithNamesKeysCategoryAndIcons)
{
    make();

    struct Expected
    {
        juce::CommandID id;
        const char* name;
        juce::KeyPress key;
    };

    const Expected table[] = {
        {140, "Debug - Reload Audio", juce::KeyPress ('r', juce::ModifierKeys (5), 0)},
        {5705, "Stop", juce::KeyPress (46, juce::ModifierKeys(), 0)},
        {5702, "Play", juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)},
        {5706, "Loop", juce::KeyPress ('l', juce::ModifierKeys::altModifier, 0)},
        {5707, "Solo", juce::KeyPress ('s', juce::ModifierKeys::altModifier, 0)},
        {5703, "Play/stop toggle", juce::KeyPress (juce::KeyPress::spaceKey)},
    };

    juce::Array<juce::CommandID> all;
    commands->getAllCommands (all);
    // The equal count, together with finding each of the six different ids below, shows that the
    // player offers these commands and no others.
    EXPECT_EQ (all.size(), (int)std::size (table));

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.name);
        const auto* info = manager.getCommandForID (e.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, e.name);
        EXPECT_EQ (info->description, e.name);
        EXPECT_EQ (info->categoryName, "PLAYER");
        // Compares the whole array, so a second default key on a command would fail too.
        EXPECT_EQ (info->defaultKeypresses, juce::Array<juce::KeyPress> (e.key));
        EXPECT_EQ ((info->flags & juce::ApplicationCommandInfo::isDisabled), 0);
        EXPECT_TRUE (all.contains (e.id));
    }

    // The FontAwesome 4 glyphs exist in the embedded face; the solid face's loop and solo
    // glyphs may not, and then the command simply has no icon.
    for (const auto id : {140, 5705, 5702, 5703})
        EXPECT_NE (commands->getCommandIcon (id), nullptr) << id;
}

TEST_F (CommandsFixture, LoopAndSoloStartTickedAsTheHostStands)
{
    struct Case
    {
        bool looping, soloed;
    };

    // The two cases are opposites, so a tick with a fixed value, or loop and solo swapped, fails
    // in at least one of them.
    for (const auto c : {Case{true, false}, Case{false, true}})
    {
        host.looping = c.looping;
        host.soloed = c.soloed;
        make();
        EXPECT_EQ (commands->isTicked (AuditionPlayerCommands::loop), c.looping);
        EXPECT_EQ (commands->isTicked (AuditionPlayerCommands::solo), c.soloed);
        // Without this, the next make() would delete the old commands while the manager still
        // points to them.
        TearDown();
    }
}

TEST_F (CommandsFixture, ActionsOnTheRenderThreadAndTheLightweightPlayer)
{
    struct Case
    {
        const char* what;
        juce::CommandID id;
        bool lightweight, lightweightPlaying;
        int playState;
        std::optional<double> cursor;
        Calls expected;
    };

    // Where a lightweight player exists, its own playing flag decides the toggle and playState is
    // ignored: with playState 2 and the lightweight player stopped, the toggle plays it. Without
    // one, only playState 2 makes the toggle stop; 0 and 1 both start from the cursor.
    const Case cases[] = {
        {"stop while playing", 5705, false, false, 2, 1.5, {"stop"}},
        {"stop when stopped hides the cursor", 5705, false, false, 0, 1.5, {"hide cursor", "stop"}},
        {"stop removes the lightweight player", 5705, true, true, 2, 1.5, {"lightweight remove"}},
        {"play from the cursor", 5702, false, false, 0, 1.5, {"jump 1.500"}},
        {"play without a cursor", 5702, false, false, 1, std::nullopt, {"jump 0.000"}},
        {"play the lightweight player", 5702, true, false, 0, 1.5, {"lightweight play"}},
        {"toggle while playing stops", 5703, false, false, 2, 1.5, {"stop"}},
        {"toggle while paused plays", 5703, false, false, 1, 1.5, {"jump 1.500"}},
        {"toggle while stopped plays", 5703, false, false, 0, std::nullopt, {"jump 0.000"}},
        {"toggle stops a playing lightweight player",
         5703,
         true,
         true,
         0,
         std::nullopt,
         {"lightweight stop"}},
        {"toggle plays a stopped lightweight player",
         5703,
         true,
         false,
         2,
         std::nullopt,
         {"lightweight play"}},
        {"reload", 140, false, false, 2, std::nullopt, {"reload"}},
    };

    // One set of commands serves all the cases, so each command has to ask the host for its state
    // when invoked instead of remembering it from construction.
    make();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.lightweight = c.lightweight;
        host.lightweightPlaying = c.lightweightPlaying;
        host.playState = c.playState;
        // Set afresh for each case, since a stop in the stopped state clears it: the second case
        // would otherwise leave the later ones without their 1.5.
        host.cursor = c.cursor;
        // A track without offset, so the cursor's time is the start time.
        host.timing = AuditionCommandHost::TrackTiming{0.0, 120.0, 1.0, 0.0, 4.0};
        EXPECT_EQ (invoke (c.id), c.expected);
    }
}

TEST_F (CommandsFixture, StopTwiceMakesTheNextPlayStartAtTheBeginning)
{
    make();
    host.cursor = 2.0;
    host.timing = AuditionCommandHost::TrackTiming{0.0, 120.0, 1.0, 0.0, 4.0};
    host.playState = 2;

    EXPECT_EQ (invoke (AuditionPlayerCommands::stop), Calls ({"stop"}));
    // The first stop left the cursor at 2.0, so a play here would still jump to 2.000. Only a stop
    // that finds the state at 0 hides the cursor and sends the next play to 0.000.
    host.playState = 0;
    EXPECT_EQ (invoke (AuditionPlayerCommands::stop), Calls ({"hide cursor", "stop"}));
    EXPECT_EQ (invoke (AuditionPlayerCommands::play), Calls ({"jump 0.000"}));
}

TEST_F (CommandsFixture, LoopAndSoloToggleTheStateTheTransportAndTheTick)
{
    make();

    EXPECT_EQ (invoke (AuditionPlayerCommands::loop), Calls ({"looping off", "transport loop off"}));
    EXPECT_FALSE (commands->isTicked (AuditionPlayerCommands::loop));
    EXPECT_EQ (invoke (AuditionPlayerCommands::loop), Calls ({"looping on", "transport loop on"}));
    EXPECT_TRUE (commands->isTicked (AuditionPlayerCommands::loop));

    EXPECT_EQ (invoke (AuditionPlayerCommands::solo), Calls ({"solo current", "transport solo on"}));
    EXPECT_TRUE (commands->isTicked (AuditionPlayerCommands::solo));
    EXPECT_EQ (invoke (AuditionPlayerCommands::solo), Calls ({"clear solo", "transport solo off"}));
    EXPECT_FALSE (commands->isTicked (AuditionPlayerCommands::solo));
}

//==============================================================================
TEST (AuditionPlayStartTime, CursorLessTheOffsetWrappedByOneLoop)
{
    using Timing = AuditionCommandHost::TrackTiming;

    struct Case
    {
        const char* what;
        std::optional<double> cursor;
        // The values are, in order, the offset in beats, the tempo, the tempo multiplier, and the
        // loop's start and end in beats. Without a track, or without a cursor, the start time is
        // 0.
        std::optional<Timing> track;
        double expected;
    };

    // In the loop from beat 1 to 3, 0.0 less one beat of 0.5 s is -0.5, and the loop's two beats
    // add 1 s, giving 0.5. An empty loop adds nothing, so the result can stay negative. A negative
    // effective tempo is treated like none, with beats as seconds: 0.5 - 1 + 4 = 3.5.
    const Case cases[] = {
        {"no cursor", std::nullopt, Timing{1.0, 120.0, 1.0, 0.0, 4.0}, 0.0},
        {"no track", 3.0, std::nullopt, 0.0},
        {"no offset", 1.25, Timing{0.0, 120.0, 1.0, 0.0, 4.0}, 1.25},
        // One beat at 120 BPM is 0.5 s.
        {"offset", 1.25, Timing{1.0, 120.0, 1.0, 0.0, 4.0}, 0.75},
        // The multiplier doubles the effective tempo: one beat is 0.25 s.
        {"multiplier", 1.25, Timing{1.0, 120.0, 2.0, 0.0, 4.0}, 1.0},
        // 0.25 - 0.5 < 0: one loop of 4 beats (2 s) is added.
        {"wraps by one loop", 0.25, Timing{1.0, 120.0, 1.0, 0.0, 4.0}, 1.75},
        // The loop end before the start counts as the start: a loop of nothing.
        {"empty loop", 0.25, Timing{1.0, 120.0, 1.0, 2.0, 1.0}, -0.25},
        {"loop from beat 1 to 3", 0.0, Timing{1.0, 120.0, 1.0, 1.0, 3.0}, 0.5},
        // Without a tempo the beats count as seconds.
        {"no tempo", 3.0, Timing{1.0, 0.0, 1.0, 0.0, 4.0}, 2.0},
        {"negative effective tempo", 0.5, Timing{1.0, 120.0, -1.0, 0.0, 4.0}, 3.5},
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (AuditionPlayerCommands::getPlayStartTime (c.cursor, c.track), c.expected) << c.what;
}
