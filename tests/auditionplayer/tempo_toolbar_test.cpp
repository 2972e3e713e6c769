// The tempo toolbar against a real audition tempo and live editor tracks: what the user
// types, drags and clicks must reach the "controls" tree, the tempo and the track, and what the
// tempo and the track hold must show in the toolbar.

#include <common/sv_test_support.h>

#include "tempo_toolbar_test_support.h"
#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_audition_player_ui_state.h>
#include <auditionplayer/sv_tempo_toolbar.h>
#include <editor/editor_track.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
juce::ValueTree makeTempoToolbarControls()
{
    juce::ValueTree controls (AuditionPlayerUiState::controls);
    controls.setProperty (AuditionPlayerUiState::volume, 1.0, nullptr);
    controls.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);
    return controls;
}

/** A toolbar on a fresh tempo (user source, 120 BPM) following a live track, with the
    construction's own notifications already delivered.
*/
struct TempoToolbarFixture
{
    explicit TempoToolbarFixture (bool withTrack = true)
    {
        if (withTrack)
            track = std::make_unique<EditorTrack> (&session);

        toolbar = std::make_unique<AuditionBpmToolbar> (tempo, controls, track.get());
        toolbar->setBounds (0, 0, AuditionBpmToolbar::preferredWidth, 44);
        svtest::deliverPendingMessages();
    }

    ~TempoToolbarFixture() { toolbar.reset(); }

    double userTempo() const { return controls[AuditionPlayerUiState::userTempo]; }
    bool locked() const { return controls[AuditionPlayerUiState::lockToUserTempo]; }
    bool doubleSpeed() const { return controls[AuditionPlayerUiState::doubleSpeedToggle]; }
    bool halfSpeed() const { return controls[AuditionPlayerUiState::halfSpeedToggle]; }

    /** A click as the mouse makes it: the button's click arrives from the message loop. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        svtest::deliverPendingMessages();
    }

    juce::ValueTree controls = makeTempoToolbarControls();
    AuditionPlayerTempo tempo{nullptr, controls};
    TempoToolbarTrackSession session;
    std::unique_ptr<EditorTrack> track;
    std::unique_ptr<AuditionBpmToolbar> toolbar;
};

juce::MouseEvent makeTempoBoxEvent (juce::Component& target, juce::Point<float> downAt,
                                    juce::Point<float> now, juce::ModifierKeys mods, bool moved)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (2000), downAt, juce::Time (1000), 1,
                             moved);
}
} // namespace

//==============================================================================
TEST (TempoToolbarLayout, RowsAndColumnsFollowTheWidth)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> lock, title, box, doubleButton, halfButton;
    } cases[] = {
        // The strip's width: a 64-pixel box and 28-pixel speed buttons at x 66.
        {95, 44, {73, 0, 21, 21}, {1, 0, 72, 21}, {1, 22, 64, 22}, {66, 22, 28, 11}, {66, 33, 28, 11}},
        {95, 45, {73, 0, 21, 21}, {1, 0, 72, 21}, {1, 22, 64, 23}, {66, 22, 28, 11}, {66, 33, 28, 12}},
        // Narrow: the box takes the whole inner width and the speed buttons none.
        {50, 30, {35, 0, 14, 14}, {1, 0, 34, 14}, {1, 15, 47, 15}, {49, 15, 0, 7}, {49, 22, 0, 8}},
    };

    TempoToolbarFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        f.toolbar->setSize (c.width, c.height);
        EXPECT_EQ (f.toolbar->getLockButton().getBounds(), c.lock);
        EXPECT_EQ (f.toolbar->getTitle().getBounds(), c.title);
        EXPECT_EQ (f.toolbar->getBpmBox().getBounds(), c.box);
        EXPECT_EQ (f.toolbar->getDoubleButton().getBounds(), c.doubleButton);
        EXPECT_EQ (f.toolbar->getHalfButton().getBounds(), c.halfButton);
    }
}

TEST (TempoToolbarParts, NamesIdsAndTooltips)
{
    TempoToolbarFixture f;
    EXPECT_EQ (f.toolbar->getTitle().getText(), "Bpm");
    EXPECT_EQ (f.toolbar->getBpmBox().getComponentID(), "bpm_box");
    EXPECT_EQ (f.toolbar->getDoubleButton().getComponentID(), "double_speed_button");
    EXPECT_EQ (f.toolbar->getHalfButton().getComponentID(), "half_speed_button");
    EXPECT_EQ (f.toolbar->getDoubleButton().getTooltip(), "Play at double the tempo");
    EXPECT_EQ (f.toolbar->getHalfButton().getTooltip(), "Play at half the tempo");
    EXPECT_EQ (f.toolbar->getLockButton().getTooltip(),
               "Bpm lock: Prevents selecting a new sample changing the tempo.");
    EXPECT_EQ (f.toolbar->getDoubleButton().getSymbolText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x97"
                                                                                                   "2")));
    EXPECT_EQ (f.toolbar->getHalfButton().getSymbolText(), juce::String (juce::CharPointer_UTF8 ("\xc3\xb7"
                                                                                                 "2")));
    EXPECT_DOUBLE_EQ (f.toolbar->getBpmBox().getMinimum(), 10.0);
    EXPECT_DOUBLE_EQ (f.toolbar->getBpmBox().getMaximum(), 999.0);
}

//==============================================================================
TEST (TempoToolbarBox, ShowsTheFewestDecimalsThatAreExact)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {120.0, "120"}, {120.5, "120.5"}, {87.25, "87.25"}, {10.0, "10"}, {999.0, "999"}, {99.9, "99.9"},
    };

    TempoToolbarFixture f;
    auto& box = f.toolbar->getBpmBox();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (box.getTextFromValue (c.value), c.text);
    }

    // A value that went through the box's step carries binary noise and still shows two decimals.
    box.setValue (120.48, juce::dontSendNotification);
    EXPECT_EQ (box.getTextFromValue (box.getValue()), "120.48");
}

TEST (TempoToolbarBox, TypedValuesAreKeptInRangeAndJunkChangesNothing)
{
    const struct
    {
        const char* typed;
        double expected;
    } cases[] = {
        {"140", 140.0},  {"87.256", 87.26}, {" +133 ", 133.0}, {"5", 10.0},    {"-40", 10.0},
        {"2000", 999.0}, {"abc", 120.0},    {"", 120.0},       {"bpm", 120.0}, {"98,5", 98.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        TempoToolbarFixture f;
        auto& box = f.toolbar->getBpmBox();

        box.showEditor();
        auto* editor = box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed, false);
        box.textEditorReturnKeyPressed (*editor);
        svtest::deliverPendingMessages();

        EXPECT_NEAR (box.getValue(), c.expected, 1.0e-9);
        EXPECT_NEAR (f.userTempo(), c.expected, 1.0e-9);
        EXPECT_NEAR (f.tempo.getTempo(), c.expected, 1.0e-9);
        EXPECT_FALSE (f.locked()); // typing sets the tempo but does not lock it
    }
}

//==============================================================================
TEST (TempoToolbarBox, DragsMoveInWholeBpmAndCtrlInHundredths)
{
    const struct
    {
        const char* name;
        double startTempo;
        float dx, dy;
        bool ctrl;
        double expected;
    } cases[] = {
        // 10 pixels of the 4080 that cover 989 BPM: 2.42, shown whole.
        {"right", 120.0, 10.0f, 0.0f, false, 122.0},
        {"up", 120.0, 0.0f, -10.0f, false, 122.0},
        {"left", 120.0, -10.0f, 0.0f, false, 118.0},
        // Five times finer, and kept to the hundredth.
        {"ctrl right", 120.0, 10.0f, 0.0f, true, 120.48},
        {"past the top", 998.0, 100.0f, 0.0f, false, 999.0},
        {"past the bottom", 12.0, -100.0f, 0.0f, false, 10.0},
        // A fine tempo stays as it is when the mouse has not moved it.
        {"no movement", 120.37, 0.0f, 0.0f, false, 120.37},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoToolbarFixture f;
        f.tempo.setUserTempo (c.startTempo);
        svtest::deliverPendingMessages();

        auto& box = f.toolbar->getBpmBox();
        ASSERT_DOUBLE_EQ (box.getValue(), c.startTempo);

        const auto keys = c.ctrl ? juce::ModifierKeys::ctrlModifier : 0;
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier | keys);
        const juce::Point<float> from (30.0f, 10.0f);
        const auto to = from.translated (c.dx, c.dy);
        const auto moved = c.dx != 0.0f || c.dy != 0.0f;

        box.mouseDown (makeTempoBoxEvent (box, from, from, held, false));
        EXPECT_TRUE (f.toolbar->isDragging());
        EXPECT_TRUE (f.locked()); // the lock goes on as the drag starts

        box.mouseDrag (makeTempoBoxEvent (box, from, to, held, moved));
        EXPECT_NEAR (box.getValue(), c.expected, 1.0e-9);
        EXPECT_DOUBLE_EQ (f.userTempo(), c.startTempo); // nothing written while dragging

        box.mouseUp (makeTempoBoxEvent (box, from, to, juce::ModifierKeys (keys), moved));
        svtest::deliverPendingMessages();
        EXPECT_FALSE (f.toolbar->isDragging());
        EXPECT_NEAR (f.userTempo(), c.expected, 1.0e-9);
        EXPECT_NEAR (f.tempo.getTempo(), c.expected, 1.0e-9);
        EXPECT_NEAR (box.getValue(), c.expected, 1.0e-9);
    }
}

TEST (TempoToolbarBox, TheWheelKeepsHundredthsAndWritesTheTempoWhenItStops)
{
    TempoToolbarFixture f;
    auto& box = f.toolbar->getBpmBox();

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.02f;
    box.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                                          0.0f, 0.0f, 0.0f, 0.0f, &box, &box, juce::Time (5000), {},
                                          juce::Time (5000), 0, false),
                        wheel);
    svtest::deliverPendingMessages();

    // 0.003 of the 989 BPM range: 2.967, rounded only to the box's hundredth.
    EXPECT_NEAR (box.getValue(), 122.97, 1.0e-9);
    EXPECT_NEAR (f.userTempo(), 122.97, 1.0e-9);
    EXPECT_TRUE (f.locked());
    EXPECT_FALSE (f.toolbar->isDragging());
}

//==============================================================================
TEST (TempoToolbarLock, TheButtonSwitchesTheLockBothWays)
{
    TempoToolbarFixture f;
    EXPECT_FALSE (f.tempo.isLockedToUserTempo());

    f.click (f.toolbar->getLockButton());
    EXPECT_TRUE (f.locked());
    EXPECT_TRUE (f.tempo.isLockedToUserTempo());
    EXPECT_EQ (f.toolbar->getLockButton().getGlyphColour (false), SvColours::accent);

    f.click (f.toolbar->getLockButton());
    EXPECT_FALSE (f.locked());
    EXPECT_NE (f.toolbar->getLockButton().getGlyphColour (false), SvColours::accent);

    f.toolbar->setEnabled (false);
    EXPECT_TRUE (f.toolbar->getLockButton().getGlyphColour (false).isTransparent());
}

TEST (TempoToolbarLock, ALockedUserTempoWinsWhenAFileIsSelected)
{
    TempoToolbarFixture f;
    f.click (f.toolbar->getLockButton());

    f.tempo.setFileTempo (97.0);
    svtest::deliverPendingMessages();

    EXPECT_EQ (f.tempo.getTempoSource(), AuditionPlayerTempo::userSource);
    EXPECT_DOUBLE_EQ (f.toolbar->getBpmBox().getValue(), 120.0);
}

//==============================================================================
TEST (TempoToolbarSpeed, ClicksWriteTheTreeAndTheTracksMultiplier)
{
    enum Click
    {
        doubleClick,
        halfClick
    };

    const struct
    {
        const char* name;
        std::vector<Click> clicks;
        bool doubleOn, halfOn;
        double multiplier;
    } cases[] = {
        {"double", {doubleClick}, true, false, 2.0},
        {"half", {halfClick}, false, true, 0.5},
        {"double then half", {doubleClick, halfClick}, false, true, 0.5},
        {"half then double", {halfClick, doubleClick}, true, false, 2.0},
        {"half twice", {doubleClick, halfClick, halfClick}, false, false, 1.0},
        {"double twice", {doubleClick, doubleClick}, false, false, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoToolbarFixture f;

        for (auto click : c.clicks)
            f.click (click == doubleClick ? (juce::Button&)f.toolbar->getDoubleButton()
                                          : (juce::Button&)f.toolbar->getHalfButton());

        EXPECT_EQ (f.toolbar->getDoubleButton().getToggleState(), c.doubleOn);
        EXPECT_EQ (f.toolbar->getHalfButton().getToggleState(), c.halfOn);
        EXPECT_EQ (f.doubleSpeed(), c.doubleOn);
        EXPECT_EQ (f.halfSpeed(), c.halfOn);
        EXPECT_DOUBLE_EQ (f.track->getTempoMultiplier(), c.multiplier);
    }
}

TEST (TempoToolbarSpeed, WithoutATrackTheButtonsCannotStayOn)
{
    TempoToolbarFixture f (false);

    for (auto* button : {&f.toolbar->getDoubleButton(), &f.toolbar->getHalfButton()})
    {
        f.click (*button);
        EXPECT_FALSE (f.toolbar->getDoubleButton().getToggleState());
        EXPECT_FALSE (f.toolbar->getHalfButton().getToggleState());
        EXPECT_FALSE (f.doubleSpeed());
        EXPECT_FALSE (f.halfSpeed());
    }
}

TEST (TempoToolbarSpeed, TheFollowedTracksMultiplierLightsTheButtonsAndIsLeftAsItIs)
{
    const struct
    {
        double multiplier;
        bool doubleOn, halfOn;
    } cases[] = {
        {0.25, false, true}, {0.5, false, true}, {0.75, false, false},
        {1.0, false, false}, {2.0, true, false}, {4.0, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.multiplier);
        TempoToolbarFixture f;

        // Selected while carrying the multiplier, then changed while followed.
        EditorTrack selected (&f.session);
        selected.setTempoMultiplier (c.multiplier);
        f.toolbar->selectedTrackChanged (&selected);
        svtest::deliverPendingMessages();

        EXPECT_EQ (f.toolbar->getFollowedTrack(), &selected);
        EXPECT_EQ (f.toolbar->getDoubleButton().getToggleState(), c.doubleOn);
        EXPECT_EQ (f.toolbar->getHalfButton().getToggleState(), c.halfOn);
        EXPECT_DOUBLE_EQ (selected.getTempoMultiplier(), c.multiplier); // 4 is not turned into 2

        selected.setTempoMultiplier (1.0);
        EXPECT_FALSE (f.toolbar->getDoubleButton().getToggleState());
        EXPECT_FALSE (f.toolbar->getHalfButton().getToggleState());

        selected.setTempoMultiplier (c.multiplier);
        EXPECT_EQ (f.toolbar->getDoubleButton().getToggleState(), c.doubleOn);
        EXPECT_EQ (f.toolbar->getHalfButton().getToggleState(), c.halfOn);

        f.toolbar->selectedTrackChanged (nullptr);
        EXPECT_FALSE (f.toolbar->getDoubleButton().getToggleState());
        EXPECT_FALSE (f.toolbar->getHalfButton().getToggleState());
        EXPECT_DOUBLE_EQ (selected.getTempoMultiplier(), c.multiplier);
    }
}

//==============================================================================
TEST (TempoToolbarSource, TheTooltipAndTheBoxFollowTheTempoSource)
{
    const auto userText = "Adjust the tempo.  Your tempo is currently set manually.";
    const auto fileText =
        "The tempo.  This is currently being set automatically from the last loop you've selected.";
    const auto dawText = "You are connected to a DAW.  The tempo is set automatically.";

    const struct
    {
        const char* name;
        std::function<void (AuditionPlayerTempo&)> change;
        int source;
        double shown;
        const char* tooltip;
    } cases[] = {
        {"user", [] (AuditionPlayerTempo& t) { t.setUserTempo (133.0); }, AuditionPlayerTempo::userSource,
         133.0, userText},
        {"file", [] (AuditionPlayerTempo& t) { t.setFileTempo (97.5); }, AuditionPlayerTempo::fileSource,
         97.5, fileText},
        {"daw",
         [] (AuditionPlayerTempo& t)
         {
             t.setDawTempo (128.0);
             t.setDawConnected (true);
         },
         AuditionPlayerTempo::dawSource, 128.0, dawText},
        {"elektron",
         [] (AuditionPlayerTempo& t)
         {
             t.setElektronTempo (140.0);
             t.setElektronActive (true);
         },
         AuditionPlayerTempo::elektronSource, 140.0, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoToolbarFixture f;
        c.change (f.tempo);
        svtest::deliverPendingMessages();

        // Showing a file's or the host's tempo does not make it the user's: the source stays.
        EXPECT_EQ (f.tempo.getTempoSource(), c.source);
        EXPECT_DOUBLE_EQ (f.toolbar->getBpmBox().getValue(), c.shown);
        EXPECT_EQ (f.toolbar->getTooltip(), c.tooltip);
        EXPECT_EQ (f.toolbar->getBpmBox().getTooltip(), c.tooltip);
        EXPECT_DOUBLE_EQ (f.userTempo(), c.source == AuditionPlayerTempo::userSource ? 133.0 : 120.0);
    }

    EXPECT_EQ (AuditionBpmToolbar::getTooltipForSource (7), "");
}
