/*
 * Puts the audition player's decisions to the test as plain function calls: items, tempos, options
 * or sample buffers go in and the answer is compared, without a player, a device or a message
 * loop. Most rules are checked with a table of cases run through one loop, whose failure message
 * names the case. The remaining tests follow one small scene step by step, so their later lines
 * build on slots or samples set earlier. No state is shared between tests.
 */
#include <auditionplayer/sv_audition_player_rules.h>

#include <gtest/gtest.h>

namespace
{
// Each call draws a new uuid, so two items made with the same name are still different items.
ItemReference makeRulesItem (const juce::String& name, bool directory = false)
{
    ItemReference item;
    item.uuid = juce::Uuid();
    item.name = name;
    item.directory = directory;
    return item;
}

//==============================================================================
TEST (AuditionPlayerRules, ItemsOfferedForPlayback)
{
    const auto loaded = makeRulesItem ("loaded.wav");
    auto sameAsLoaded = makeRulesItem ("renamed.wav");
    // Same uuid under another name: the cases below hold only if the loaded item is recognised by
    // uuid, not by name.
    sameAsLoaded.uuid = loaded.uuid;

    struct Case
    {
        const char* what;
        ItemReference item;
        bool hasLightweightPlayer;
        bool removesLightweightPlayer;
        bool loads;
    };

    // Removing the lightweight player and loading are separate answers: the loaded item offered
    // again clears the preview but is not loaded a second time. Folders, session files and an
    // empty reference leave both alone. The session match is case-sensitive and needs the whole
    // extension or the whole name.
    const Case cases[] = {
        { "a new sample", makeRulesItem ("kick.wav"), false, false, true },
        { "a new sample over a lightweight player", makeRulesItem ("kick.wav"), true, true, true },
        { "the loaded item again", sameAsLoaded, false, false, false },
        { "the loaded item again over a lightweight player", sameAsLoaded, true, true, false },
        { "a folder", makeRulesItem ("Drums", true), true, false, false },
        { "a session file", makeRulesItem ("beat.svsession"), true, false, false },
        { "a session file without an extension", makeRulesItem ("svsession"), true, false, false },
        { "a name that only ends like a session", makeRulesItem ("beat.mysvsession"), false, false, true },
        { "a session extension in capitals", makeRulesItem ("beat.SVSESSION"), false, false, true },
        { "no item", ItemReference(), true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto decision = AuditionPlayerRules::decideItem (c.item, loaded, c.hasLightweightPlayer);
        EXPECT_EQ (decision.removeLightweightPlayer, c.removesLightweightPlayer) << c.what;
        EXPECT_EQ (decision.loadIntoEditor, c.loads) << c.what;
    }
}

TEST (AuditionPlayerRules, TempoMultiplierAroundTheThresholds)
{
    struct Case
    {
        double auditionTempo, itemBpm, expected;
    };

    // The ratio is audition tempo over item tempo: below 0.625 the item is doubled, above 1.6 it
    // is halved, and both limits themselves still give 1. For 10 / 40 the ratio 0.25 would ask for
    // doubling, but a tempo of exactly 10 is ruled out first; 10.5 / 40 passes and gives 2.
    const Case cases[] = {
        { 120.0, 200.0, 2.0 },  // 0.6
        { 120.0, 190.0, 1.0 },  // 0.63
        { 120.0, 192.0, 1.0 },  // exactly 0.625
        { 120.0, 74.0, 0.5 },   // 1.62
        { 120.0, 75.0, 1.0 },   // exactly 1.6
        { 120.0, 70.0, 0.5 },   // 1.71
        { 120.0, 120.0, 1.0 },
        { 120.0, 10.0, 1.0 },   // item tempo must be above 10
        { 10.0, 40.0, 1.0 },    // audition tempo must be above 10
        { 10.5, 40.0, 2.0 },
        { 120.0, 0.0, 1.0 },
        { 120.0, -80.0, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AuditionPlayerRules::tempoMultiplierFor (c.auditionTempo, c.itemBpm), c.expected)
            << c.auditionTempo << " / " << c.itemBpm;
}

TEST (AuditionPlayerRules, TempoMultiplierIsChosenUnlessASingleTrackPlaysAtTheUsersTempo)
{
    // Of the pairs asked, only a single track (false) at the user's tempo (true) answers no.
    EXPECT_FALSE (AuditionPlayerRules::shouldChooseTempoMultiplier (false, true));
    EXPECT_TRUE (AuditionPlayerRules::shouldChooseTempoMultiplier (false, false));
    EXPECT_TRUE (AuditionPlayerRules::shouldChooseTempoMultiplier (true, true));
}

TEST (AuditionPlayerRules, PreDownloadSlotsAreClamped)
{
    struct Case
    {
        juce::var option;
        int expected;
    };

    // The result stays within 0 to 16. Numeric text is read as a number and other text counts as
    // 0; fractions are cut, not rounded, so 3.7 gives 3. NaN needs an answer of its own, because
    // converting it to an int is undefined in C++.
    const Case cases[] = {
        { juce::var(), 0 },   { juce::var (4), 4 },      { juce::var (0), 0 },
        { juce::var (-3), 0 }, { juce::var (16), 16 },   { juce::var (17), 16 },
        { juce::var (1000000), 16 }, { juce::var ("6"), 6 }, { juce::var ("99"), 16 },
        { juce::var ("many"), 0 }, { juce::var (3.7), 3 }, { juce::var (std::nan ("")), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AuditionPlayerRules::numberOfPreDownloadSlots (c.option), c.expected) << c.option.toString();
}

TEST (AuditionPlayerRules, NeighboursKeepTheirSlotsAndNewOnesTakeTheFreeOnes)
{
    const auto p = makeRulesItem ("P"), q = makeRulesItem ("Q"), r = makeRulesItem ("R"), s = makeRulesItem ("S");
    const auto t = makeRulesItem ("T"), u = makeRulesItem ("U"), v = makeRulesItem ("V");

    std::vector<ItemReference> slots { p, q, r, s };
    // The slots are updated in place, and only those whose item changed are returned. R and S stay
    // in slots 2 and 3 although they now lead the list; T and U replace P and Q.
    const auto changes = AuditionPlayerRules::placeNeighbours (slots, { r, s, t, u });

    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].slot, 0);
    EXPECT_TRUE (changes[0].previous.isSameItem (p));
    EXPECT_TRUE (changes[0].next.isSameItem (t));
    EXPECT_EQ (changes[1].slot, 1);
    EXPECT_TRUE (changes[1].previous.isSameItem (q));
    EXPECT_TRUE (changes[1].next.isSameItem (u));

    EXPECT_TRUE (slots[0].isSameItem (t));
    EXPECT_TRUE (slots[1].isSameItem (u));
    EXPECT_TRUE (slots[2].isSameItem (r));
    EXPECT_TRUE (slots[3].isSameItem (s));

    // More new neighbours than free slots: the surplus is dropped; empty slots are filled first.
    std::vector<ItemReference> two (2);
    const auto filled = AuditionPlayerRules::placeNeighbours (two, { t, u, v });
    ASSERT_EQ (filled.size(), 2u);
    // A slot that was empty reports a previous item with a null uuid.
    EXPECT_TRUE (filled[0].previous.uuid.isNull());
    EXPECT_TRUE (two[0].isSameItem (t));
    EXPECT_TRUE (two[1].isSameItem (u));

    // With no slots at all, nothing is placed and no change is reported.
    std::vector<ItemReference> none;
    EXPECT_TRUE (AuditionPlayerRules::placeNeighbours (none, { t, u }).empty());
}

TEST (AuditionPlayerRules, StartsTenMillisecondsBeforeTheFirstAudibleFrame)
{
    // At 1000 frames a second one frame is one millisecond, so the 10 ms lead is 10 frames.
    constexpr double rate = 1000.0;
    std::vector<float> left (1000, 0.0f), right (1000, 0.0f);
    // These point into the vectors, so samples written later are seen by the next call; resizing a
    // vector would leave them dangling.
    const float* channels[] = { left.data(), right.data() };

    EXPECT_EQ (AuditionPlayerRules::firstAudibleStartSeconds (channels, 2, 1000, rate), 0.0) << "silence";

    left[150] = 0.001f; // not above the threshold
    right[200] = -0.5f; // only the second channel sounds
    // Frame 200 less 10 is 190, hence 0.19 s; had frame 150 counted, it would be 0.14.
    EXPECT_DOUBLE_EQ (AuditionPlayerRules::firstAudibleStartSeconds (channels, 2, 1000, rate), 0.19);

    // 5 - 10 would be negative, so the start is held at 0.
    left[5] = 0.2f; // sounding within the first 10 ms starts at 0
    EXPECT_EQ (AuditionPlayerRules::firstAudibleStartSeconds (channels, 2, 1000, rate), 0.0);
}

TEST (AuditionPlayerRules, TheFirstAudibleFrameOfASoundPlayedAtAGain)
{
    std::vector<float> left (100, 0.0f), right (100, 0.0f);
    const float* channels[] = { left.data(), right.data() };
    left[40] = 0.0015f; // audible at full level, not at half
    right[70] = 0.01f;

    EXPECT_EQ (AuditionPlayerRules::firstAudibleFrame (channels, 2, 100, 1.0f), 40);
    // At half gain frame 40 falls to 0.00075 and is passed over, while frame 70 still has 0.005.
    EXPECT_EQ (AuditionPlayerRules::firstAudibleFrame (channels, 2, 100, 0.5f), 70);
    EXPECT_EQ (AuditionPlayerRules::firstAudibleFrame (channels, 2, 60, 0.5f), -1) << "not within the frames looked at";
    // The -1 for nothing audible becomes a start at 0, not a negative time.
    EXPECT_EQ (AuditionPlayerRules::startSecondsForAudibleFrame (-1, 1000.0), 0.0);
    EXPECT_DOUBLE_EQ (AuditionPlayerRules::startSecondsForAudibleFrame (70, 1000.0), 0.06);
}
} // namespace
