// The audition transport panel over a real session and loop editor body: button layout, the
// play state on the buttons, the solo button's round hit area, the edit button's dot rules and
// switch, the tracks it follows, the commands its buttons invoke, and screenshots of the panel
// in a test window (an item loaded, compact and multi-track), written to test-output/.

#include <auditionplayer/sv_audition_commands.h>
#include <auditionplayer/sv_audition_layout.h>
#include <auditionplayer/sv_audition_transport.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor_views/editor_file_name_strip.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>

#include "../ui/image_checks.h"

#include <gtest/gtest.h>

namespace
{
/** A target that records the commands that reach it. */
struct RecordingTarget : public juce::ApplicationCommandTarget
{
    // Returning null ends the chain of targets at this object, so commands are answered here and
    // are not passed on to a parent.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        // The manager learns from this list which ids it may dispatch here. Of these, 5702, 5705,
        // 5706 and 5707 are the ones the button test expects from play, stop, loop and solo.
        ids.addArray ({5702, 5703, 5705, 5706, 5707});
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Replacing the whole info leaves its flags at zero, so the command does not count as
        // disabled and can be invoked. The short name has to be non-empty, because JUCE asserts on
        // registering a command without one.
        info = juce::ApplicationCommandInfo (id);
        info.shortName = "command";
    }
    bool perform (const InvocationInfo& info) override
    {
        // Returning true tells the manager that the command was handled, so it looks no further.
        invoked.add (info.commandID);
        return true;
    }

    // Ids in order of arrival with repeats kept, so a test can check the order and the number of
    // commands as well as which ones came.
    juce::Array<juce::CommandID> invoked;
};

/** A session with its own undo manager, bus and options, its loop editor body and the panel. */
struct TransportFixture : public ::testing::Test
{
    // Registering makes the manager query the target for its ids and infos. Making it the first
    // target as well sends commands straight to it, where the manager would otherwise search from
    // the focused component.
    TransportFixture()
    {
        manager.registerAllCommandsForTarget (&target);
        manager.setFirstCommandTarget (&target);
    }

    // Tears down from the outside in: the panel was given raw pointers to the editor and the
    // session, and the editor was built on the session, so the session has to go last.
    ~TransportFixture() override
    {
        transport.reset();
        editor.reset();
        session.reset();
        manager.setFirstCommandTarget (nullptr);
        // Messages posted during the tests or the teardown are delivered while the bus, options
        // and manager still exist, and do not leak into the next test.
        svtest::deliverPendingMessages();
    }

    // Runs from the initialiser of session, before the constructor body. It hands out the
    // addresses of members, so these have to be declared ahead of session.
    AppServices makeServices()
    {
        AppServices s;
        s.undoManager = &undoManager;
        s.messageBus = &bus;
        s.options = &options;
        return s;
    }

    // Called by the tests and not by the constructor, so that a test can choose the first toggle
    // states: looping sets the loop button and compact sets the edit button. Until then transport
    // is null.
    void makeTransport (bool looping = true, bool compact = true)
    {
        AuditionPlayerTransport::Setup setup;
        setup.commandManager = &manager;
        setup.session = session.get();
        setup.loopEditor = editor.get();
        setup.looping = looping;
        setup.compact = compact;
        // Only records what the panel asks for. Nothing here changes a layout, so tests that need
        // the other view set it themselves.
        setup.setCompactView = [this] (bool c) { compactSwitches.push_back (c); };
        transport = std::make_unique<AuditionPlayerTransport> (std::move (setup));
    }

    // Declared first because the options file lies in this folder: it has to exist before options
    // is built and is destroyed after it.
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    juce::ApplicationCommandManager manager;
    RecordingTarget target;
    // The declaration order matters from here: session needs the services above it, and editor is
    // built on *session.
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession> (makeServices());
    std::unique_ptr<LoopEditorComponent> editor = std::make_unique<LoopEditorComponent> (*session);
    std::unique_ptr<AuditionPlayerTransport> transport;
    // One entry for each view switch the panel asked for, true meaning compact.
    std::vector<bool> compactSwitches;
};
} // namespace

//==============================================================================
TEST (AuditionTransportLayout, FourEqualSlotsFromTheLeft)
{
    using Rect = juce::Rectangle<int>;

    // Expected bounds for the four buttons, from left to right, at one panel size.
    struct Case
    {
        int width, height;
        std::array<Rect, 4> bounds;
    };

    // The width is divided by four with the remainder dropped, and each button leaves 3 pixels at
    // both sides of its slot and 8 above and below. For 250 x 74 the slot is 62, so the buttons
    // are 62 - 6 = 56 wide and 74 - 16 = 58 high, at x = 3, 65, 127 and 189. Sizes that would turn
    // negative are held at zero, as in the 0 x 0 row.
    const Case cases[] = {
        {200, 60, {Rect (3, 8, 44, 44), Rect (53, 8, 44, 44), Rect (103, 8, 44, 44), Rect (153, 8, 44, 44)}},
        {250, 74, {Rect (3, 8, 56, 58), Rect (65, 8, 56, 58), Rect (127, 8, 56, 58), Rect (189, 8, 56, 58)}},
        // Slots of 6 pixels are too narrow for a button; a height of 16 leaves none.
        {24, 16, {Rect (3, 8, 0, 0), Rect (9, 8, 0, 0), Rect (15, 8, 0, 0), Rect (21, 8, 0, 0)}},
        {0, 0, {Rect (3, 8, 0, 0), Rect (3, 8, 0, 0), Rect (3, 8, 0, 0), Rect (3, 8, 0, 0)}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AuditionPlayerTransport::computeButtonBounds (c.width, c.height), c.bounds)
            << c.width << " x " << c.height;
}

// At 40 x 40 the circle has radius 20 around (20, 20), and its edge counts as inside: (0, 20) is
// exactly 20 away. On the diagonal, (34, 34) is about 19.8 away and hits, while (35, 35) is about
// 21.2 away and misses.
TEST (AuditionTransportSoloButton, HitAreaIsTheCircleOfHalfTheWidth)
{
    AuditionPlayerTransport::SoloButton solo;
    solo.setBounds (0, 0, 40, 40);

    struct Case
    {
        int x, y;
        bool inside;
    };

    const Case cases[] = {
        {20, 20, true}, {0, 20, true},   {20, 0, true},  {40, 20, true},
        {2, 2, false},  {35, 35, false}, {34, 34, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (solo.hitTest (c.x, c.y), c.inside) << c.x << ", " << c.y;
}

// The rows fit a letter 4 pixels smaller than the width, never below zero, where only a fifth of
// what exceeds 15 is added. Width 19 gives 15 exactly; width 44 gives 40, so 15 + 25 / 5 = 20;
// width 69 gives 65, so 15 + 50 / 5 = 25. No row has a height below its width.
TEST (AuditionTransportSoloButton, LetterGrowsSlowlyPastFifteenPixels)
{
    struct Case
    {
        int width, height;
        float letter;
    };

    const Case cases[] = {{0, 0, 0.0f},    {3, 40, 0.0f},  {19, 40, 15.0f},
                          {44, 44, 20.0f}, {10, 40, 6.0f}, {69, 80, 25.0f}};

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (AuditionPlayerTransport::SoloButton::getLetterHeight (c.width, c.height), c.letter)
            << c.width << " x " << c.height;
}

// The rows fit two reasons for a dot: more than one used track, or an effect on the first track
// with content, provided that track is used. Two plain samples therefore show a dot without any
// effect, and an effect on an unused track shows none.
TEST (AuditionTransportEditButton, DotRulesAndPlace)
{
    using Facts = AuditionPlayerTransport::TrackFacts;

    struct Case
    {
        const char* what;
        std::vector<Facts> tracks;
        bool dot;
    };

    // Going by the row labels, the three flags say whether the track is used, has content and has
    // an effect, in that order. A default Facts stands for an empty track.
    const Case cases[] = {
        {"empty session", {Facts{}, Facts{}}, false},
        {"one plain sample", {Facts{true, true, false}, Facts{}}, false},
        {"one sample with an effect", {Facts{true, true, true}, Facts{}}, true},
        {"two used tracks", {Facts{true, true, false}, Facts{}, Facts{true, true, false}}, true},
        // The first track with content decides, even when another one holds the effect.
        {"first content decides", {Facts{false, true, false}, Facts{true, true, true}}, false},
        {"content without use", {Facts{false, true, true}}, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AuditionPlayerTransport::shouldShowEditDot (c.tracks), c.dot) << c.what;

    // The dot is 6 pixels across and keeps 7 pixels to the top and right edges, so x is the width
    // less 13: 56 gives 43 and 20 gives 7.
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getDotBounds (56), juce::Rectangle<int> (43, 7, 6, 6));
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getDotBounds (20), juce::Rectangle<int> (7, 7, 6, 6));

    // The overlay has to contrast with the button colour under it: white over a dark one, black
    // over a light one.
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getHoverOverlayBase (juce::Colour (0xff4c4c4c)),
               juce::Colours::white);
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getHoverOverlayBase (juce::Colour (0xffd0d0d0)),
               juce::Colours::black);
    // Green weighs most in perceived brightness: pure green is bright, pure blue dark.
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getHoverOverlayBase (juce::Colour (0xff00ff00)),
               juce::Colours::black);
    EXPECT_EQ (AuditionPlayerTransport::EditButton::getHoverOverlayBase (juce::Colour (0xff0000ff)),
               juce::Colours::white);
}

//==============================================================================
TEST_F (TransportFixture, ButtonsNamesIdsAndFirstToggles)
{
    // The two flags differ on purpose: if the loop and edit toggles took each other's flag, the
    // toggle checks below would fail.
    makeTransport (false, true);

    EXPECT_EQ (transport->getComponentID(), "preview_controls");

    // The buttons have different classes, so the table reaches them through juce::Button, which
    // offers all that the loop checks.
    struct Expected
    {
        juce::Button* button;
        const char* name;
        const char* id;
    };

    const Expected expected[] = {
        {&transport->getStopButton(), "stop", "stop_button"},
        {&transport->getPlayButton(), "play", "play_button"},
        {&transport->getLoopButton(), "loop", "loop_button"},
        {&transport->getSoloButton(), "solo", "solo_button"},
        {&transport->getEditButtonComponent(), "Add New Track Button", ""},
    };

    for (const auto& e : expected)
    {
        EXPECT_EQ (e.button->getName(), e.name);
        EXPECT_EQ (e.button->getComponentID(), e.id);
        EXPECT_TRUE (e.button->isVisible()) << e.name;
        EXPECT_EQ (e.button->getParentComponent(), transport.get()) << e.name;
    }

    EXPECT_EQ (transport->getEditButtonComponent().getTooltip(), "Open/close the multi-track editor");
    EXPECT_EQ (transport->getLoopButton().getTooltip(),
               "Play in a loop.  Disable this if you only want to hear each sound once when it is selected.");
    EXPECT_FALSE (transport->getLoopButton().getToggleState());
    EXPECT_TRUE (transport->getEditButtonComponent().getToggleState());
    EXPECT_EQ (transport->getPlayButton().getGlyph(), 0xf04b);
    EXPECT_EQ (transport->getStopButton().getGlyph(), 0xf04d);
    // Both getters have to lead to the same object, one as a pointer and one as a reference.
    EXPECT_EQ (transport->getEditButton(), &transport->getEditButtonComponent());
}

TEST_F (TransportFixture, PlayStateShowsOnPlayAndStop)
{
    makeTransport();

    struct Case
    {
        int state;
        bool pending, play, stop;
    };

    // State 1 is the pending one: play is lit and also active. State 2 lights play alone, and
    // state 0 lights stop alone. The last row goes back to 1 after the stop, which shows that the
    // pending look returns and that no earlier state sticks.
    for (const auto c : {Case{1, true, true, false}, Case{2, false, true, false}, Case{0, false, false, true},
                         Case{1, true, true, false}})
    {
        transport->setPlayState (c.state);
        EXPECT_EQ (transport->getPlayButton().isActive(), c.pending) << c.state;
        EXPECT_EQ (transport->getPlayButton().getToggleState(), c.play) << c.state;
        EXPECT_EQ (transport->getStopButton().getToggleState(), c.stop) << c.state;
    }

    // Clicks and commands travel as messages, so without this delivery the check below would pass
    // even if one were still waiting in the queue.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (target.invoked.isEmpty()) << "showing the state clicks nothing";
}

TEST_F (TransportFixture, ButtonsInvokeThePlayerCommandsAsynchronously)
{
    makeTransport();

    transport->getPlayButton().triggerClick();
    transport->getStopButton().triggerClick();
    transport->getSoloButton().triggerClick();
    transport->getLoopButton().triggerClick();

    // triggerClick() itself posts the click; the commands then run from the message loop.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return target.invoked.size() == 4; }));
    // The order follows the clicks above, play, stop, solo and loop, which is why 5707 comes
    // before 5706.
    EXPECT_EQ (target.invoked, juce::Array<juce::CommandID> ({5702, 5705, 5707, 5706}));
}

TEST_F (TransportFixture, ToggleSettersSendNoClicks)
{
    makeTransport();

    // makeTransport() starts with loop and edit on, so switching these two off is a real change
    // that could have sent a click.
    transport->setLoopToggle (false);
    transport->setSoloToggle (true);
    transport->setEditToggle (false);
    svtest::deliverPendingMessages();

    EXPECT_FALSE (transport->getLoopButton().getToggleState());
    EXPECT_TRUE (transport->getSoloButton().getToggleState());
    EXPECT_FALSE (transport->getEditButtonComponent().getToggleState());
    EXPECT_TRUE (target.invoked.isEmpty());
    // The edit button reports through the callback and not through a command, so the command
    // record alone would miss a click from it.
    EXPECT_TRUE (compactSwitches.empty());
}

TEST_F (TransportFixture, EditButtonFlipsItsToggleAndSwitchesTheView)
{
    // Compact starts the edit toggle on. The first click turns it off and reports false, the
    // second turns it on and reports true.
    makeTransport (true, true);
    auto& edit = transport->getEditButtonComponent();

    edit.triggerClick();
    // The click is posted, so the toggle may be read only after the callback has arrived.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return compactSwitches.size() == 1; }));
    EXPECT_FALSE (edit.getToggleState());

    edit.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return compactSwitches.size() == 2; }));
    EXPECT_TRUE (edit.getToggleState());

    EXPECT_EQ (compactSwitches, std::vector<bool> ({false, true}));
}

TEST_F (TransportFixture, FollowsExactlyTheCurrentTrack)
{
    makeTransport();
    auto* first = session->getTrack (0);
    auto* second = session->getTrack (1);
    // Nothing has been picked yet, so the panel must have asked the editor for its current track
    // while being built.
    ASSERT_EQ (transport->getWatchedTrack(), first) << "the editor's current track at construction";

    auto& edit = transport->getEditButtonComponent();

    // A stale dot shows whether a track's change still reaches the panel: each change
    // recomputes it (off, in an empty session).
    auto reachesPanel = [&edit] (EditorTrack& track, double volume)
    {
        // Setting the dot by hand arms the probe again, whatever the previous call left. The
        // volume passed in differs from the earlier ones for that track, so that the call is a
        // real change.
        edit.setDot (true);
        track.setVolume (volume);
        return !edit.hasDot();
    };

    EXPECT_TRUE (reachesPanel (*first, -6.0));

    // The user picks tracks in the editor: the panel follows each pick.
    editor->setCurrentTrackIndex (1);
    // Going back and forth shows that leaving a track also ends the watch on it; a watch left over
    // from an earlier pick would show up in the next check.
    editor->setCurrentTrackIndex (0);
    editor->setCurrentTrackIndex (1);
    EXPECT_EQ (transport->getWatchedTrack(), second);

    // The first track was watched twice by now, so a single remaining registration would clear the
    // dot here.
    EXPECT_FALSE (reachesPanel (*first, -7.0));
    EXPECT_TRUE (reachesPanel (*second, -8.0));

    // Null means no current track: the panel lets go of the second track and follows none.
    transport->currentTrackChanged (nullptr);
    EXPECT_FALSE (reachesPanel (*second, -9.0));

    // Gone before the editor, the panel is no longer told of its picks.
    transport.reset();
    // There is no expectation to check here: the call itself is the test, because a panel still
    // registered with the editor would be called after its destruction.
    editor->setCurrentTrackIndex (0);
}

TEST_F (TransportFixture, PaintsButtonsAndTheDot)
{
    makeTransport();
    // At this size the layout gives buttons of 56 x 58, large enough for the dot to lie fully
    // inside the edit button.
    transport->setBounds (0, 0, 250, 74);
    transport->setPlayState (2);

    // The two pictures are taken with the same state and differ only in the dot, so a change at
    // its place comes from the dot.
    auto withoutDot = transport->createComponentSnapshot (transport->getLocalBounds(), true, 1.0f);
    transport->getEditButtonComponent().setDot (true);
    auto withDot = transport->createComponentSnapshot (transport->getLocalBounds(), true, 1.0f);

    // The dot sits in the edit button's top right corner, in the accent colour.
    const auto editBounds = transport->getEditButtonComponent().getBounds();
    // getDotBounds() counts from the edit button's own corner, while the pictures show the whole
    // panel, so the button's position is added. Reading the position from the button keeps the
    // test independent of its slot.
    const auto dot = AuditionPlayerTransport::EditButton::getDotBounds (editBounds.getWidth())
                         .translated (editBounds.getX(), editBounds.getY());
    // The centre is sampled because the rim of a round dot is blended with the background and
    // would not match the colour exactly.
    EXPECT_EQ (withDot.getPixelAt (dot.getCentreX(), dot.getCentreY()), SvColours::accent);
    EXPECT_NE (withoutDot.getPixelAt (dot.getCentreX(), dot.getCentreY()), SvColours::accent);

    // Outside the buttons the panel shows its background.
    EXPECT_EQ (withoutDot.getPixelAt (1, 1), SvColours::editorToolbarBg);
}

//==============================================================================
namespace
{
/** The audition panel's top bar as the player lays it out: the transport, a toolbar stand-in,
    the loop editor body with the file-name strip, and the track selector band.
*/
struct PanelWindow : public juce::Component
{
    // Only the strip and the selector belong to this window. The transport and the editor are the
    // fixture's and have to outlive it.
    PanelWindow (AuditionPlayerTransport& transportToShow, LoopEditorComponent& editorToShow)
        : transport (transportToShow), editor (editorToShow)
    {
        addAndMakeVisible (transport);
        addAndMakeVisible (editor);
        editor.addAndMakeVisible (strip);
        addAndMakeVisible (selector);
    }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::editorToolbarBg); }

    // Drawn after the children, since the editor body would cover a badge painted in paint(). The
    // tests use step 0 for no rendering and step 2 for rendering in progress.
    void paintOverChildren (juce::Graphics& g) override
    {
        RenderingIndicator::paint (g, editor.getBounds(), renderingStep);
    }

    // Reads compact each time, so changing that flag has no effect until the next layout.
    void resized() override
    {
        const auto layout = AuditionPlayerLayout::compute (getWidth(), getHeight(), compact);
        transport.setBounds (layout.transport);
        editor.setBounds (layout.editorBody);
        // The strip is a child of the editor, so it takes the editor's local bounds, which start
        // at (0, 0), and not the bounds within this window.
        strip.setBounds (editor.getLocalBounds());
        selector.setVisible (layout.trackSelectorVisible);
        selector.setBounds (layout.trackSelector);
    }

    AuditionPlayerTransport& transport;
    LoopEditorComponent& editor;
    EditorFileNameAndQualityComponent strip;
    juce::Label selector{"tracks", "Track selector"};
    bool compact = true;
    int renderingStep = 0;
};

void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    // FileOutputStream opens an existing file at its end, so without the deletion a new picture
    // would be appended to the one from an earlier run.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST_F (TransportFixture, ScreenshotsOfThePanelLoadedCompactAndMultiTrack)
{
    makeTransport (true, true);
    PanelWindow window (*transport, *editor);
    window.strip.setItemName ("Dusty Break 120.wav");
    window.strip.setQuality (EditorFileNameAndQualityComponent::preview);

    juce::DocumentWindow frame ("audition panel", juce::Colours::black, 0);
    // Non-owned, because window is a local object that the frame must not delete. False keeps the
    // frame from following the content's size.
    frame.setContentNonOwned (&window, false);
    frame.setVisible (true);

    // An item loaded and playing, compact.
    window.setSize (1400, 74);
    transport->setPlayState (2);
    const auto loaded = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    saveScreenshot (loaded, "audition_panel_loaded.png");

    const auto layout = AuditionPlayerLayout::compute (1400, 74, true);
    EXPECT_EQ (transport->getBounds(), layout.transport);

    // The body shows the name and the tag inside its bounds; the transport's buttons stand out
    // against the panel's background.
    const auto body = loaded.getClippedImage (layout.editorBody);
    // Only exact matches are counted. The blended pixels at the edges of letters do not match, so
    // the limit is a low minimum and not an expected count.
    EXPECT_GT (
        imagecheck::countPixels (body, [] (juce::Colour c) { return c == SvColours::editorFilenameFg; }), 20);
    const auto buttons = loaded.getClippedImage (layout.transport);
    EXPECT_GT (imagecheck::countPixels (buttons, [] (juce::Colour c)
                                        { return c == SvColours::editorTransportButtonoffBg; }),
               1000);

    // Compact while rendering: the badge sits centred over the body.
    window.renderingStep = 2;
    window.repaint();
    const auto rendering = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    saveScreenshot (rendering, "audition_panel_compact_rendering.png");
    // Only the area of the badge is compared with the earlier picture. The size, the strip and the
    // play state are the same in both, so the difference there comes from the badge.
    EXPECT_FALSE (imagecheck::imagesAreEqual (
        rendering.getClippedImage (RenderingIndicator::getBadgeBounds (layout.editorBody)),
        loaded.getClippedImage (RenderingIndicator::getBadgeBounds (layout.editorBody))));

    // Multi-track: the body under the top bar, the selector band at the bottom.
    window.renderingStep = 0;
    // Set before the size changes, because resized() picks the layout from it. The edit toggle is
    // set off to match, as it is on in the compact view.
    window.compact = false;
    transport->setEditToggle (false);
    transport->getEditButtonComponent().setDot (true);
    window.setSize (1400, 320);
    // setSize() calls resized() only when the size differs, so this call makes sure the new
    // compact value is applied in any case.
    window.resized();
    const auto multiTrack = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    saveScreenshot (multiTrack, "audition_panel_multi_track.png");

    // The layout is computed again on its own, so the check compares the real components with what
    // the layout asks for at this size.
    const auto full = AuditionPlayerLayout::compute (1400, 320, false);
    EXPECT_EQ (editor->getBounds(), full.editorBody);
    EXPECT_EQ (window.selector.getBounds(), full.trackSelector);
    EXPECT_TRUE (window.selector.isVisible());

    frame.setVisible (false);
    // The frame lets go of the content while both still exist. As the content is not owned, this
    // does not delete it.
    frame.clearContentComponent();
}
