/*
 * Checks one row of the editor's track selector: its label, geometry, controls, solo, mute and
 * undo behaviour, key presses, context menu, export drag and painting. The plain tests call the
 * row's static helpers with tables of inputs and need no session. The fixture tests act on a row
 * through its buttons, slider, keys or menu results, then read the outcome back from the track,
 * the session, the selector, the undo manager or the usage log. Button clicks and reveal requests
 * arrive as messages, so those tests deliver pending messages before they look. The last fixture
 * works on a library loop that is loaded and rendered, which the successful drag and the render
 * update depend on.
 */
#include "track_selector_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <foundation/z_crash_submitter.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

#include <gtest/gtest.h>

using selectortest::TrackSelectorTest;
using Row = EditorTrackSelector::TrackControl;

//==============================================================================
TEST (TrackControl, LabelsAreFixedWordsComparedWholeElseTheNameWithoutVowels)
{
    // The label is upper case and at most three characters. A fixed word must match the whole
    // name, ignoring case: "Kick" gives KIK, but "Kicks" matches nothing, loses its vowels to
    // become KCKS and is cut to KCK. Spaces survive the vowel rule, so "Hi Hat" becomes "H HT" and
    // then "H H". A name made only of vowels ends up with an empty label.
    const struct
    {
        const char* name;
        const char* label;
    } names[] = {
        {"vocal", "VOC"},
        {"Female", "VOC"},
        {"MALE", "VOC"},
        {"EFFECTS", "FX"},
        {"Effect", "FX"},
        {"Kick", "KIK"},
        {"saxophone", "SAX"},
        {"Pad", "PAD"},
        {"Keyboard", "KEY"},
        {"Open Hi Hat", "OHH"},
        {"closed hi hat", "CHH"},
        {"Piano", "PNO"},
        {"Top", "TOP"},
        {"Acapella", "ACA"},
        {"Vocals", "VCL"}, // not the whole word: vowels go
        {"Kicks", "KCK"},
        {"Snare", "SNR"},
        {"Bass", "BSS"},
        {"Hi Hat", "H H"},
        {"Oboe", "B"},
        {"Aeiou", ""},
        {"3", "3"},
        {"", ""},
    };

    for (auto& n : names)
        EXPECT_EQ (Row::abbreviateName (n.name), juce::String (n.label)) << n.name;
}

TEST (TrackControl, TheLabelComesFromTheFirstInstrumentTagElseTheTrackNumber)
{
    // The catalogue is a tree with two roots: Instruments > Drums > Snare, and Genres > House.
    // Each add() names its parent by id, with the null id marking a root. A tag counts as an
    // instrument when its chain of parents reaches the instrument category, at whatever depth.
    svtagtest::HandMadeCatalogue catalogue;
    const auto instruments = SpecialUuids::instrumentCategory;
    // A default-constructed juce::Uuid is a fresh random id, so these five differ from each other.
    // The last one is deliberately left out of the catalogue.
    const juce::Uuid drums, snare, genre, house, unknown;
    catalogue.add (instruments, juce::Uuid::null(), "Instruments");
    catalogue.add (drums, instruments, "Drums");
    catalogue.add (snare, drums, "Snare");
    catalogue.add (genre, juce::Uuid::null(), "Genres");
    catalogue.add (house, genre, "House");

    // Tag order decides between several instruments. With {house, snare, drums}, house is passed
    // over because it hangs under Genres, snare is the first instrument found, and its name
    // shortens to SNR; drums is not reached. The category itself also qualifies, so "Instruments"
    // gives NST.
    const struct
    {
        const char* label;
        std::vector<juce::Uuid> tags;
        const svsdk::TagManager* catalogue;
        const char* expected;
    } cases[] = {
        {"a genre, then an instrument below the root", {house, snare, drums}, catalogue.get(), "SNR"},
        {"the root itself", {instruments}, catalogue.get(), "NST"},
        {"an unknown tag is skipped", {unknown, drums}, catalogue.get(), "DRM"},
        {"no instrument tag: the track number", {house}, catalogue.get(), "3"},
        {"no tags", {}, catalogue.get(), "3"},
        {"no catalogue", {snare}, nullptr, "3"},
    };

    // The 3 passed here is the number to fall back on, used as it stands. It is the expected label
    // when no tag qualifies or when there is no catalogue to look tags up in.
    for (auto& c : cases)
        EXPECT_EQ (Row::makeLabel (c.tags, c.catalogue, 3), juce::String (c.expected)) << c.label;
}

TEST (TrackControl, TheLayoutSplitsTheRowIntoLabelWaveformAndControls)
{
    // Rectangles are x, y, width, height. The row loses 5 pixels on each side, so 241 x 40 leaves
    // a = 231 and b = 30. The label takes a width of min(a, b) and the full height b. The waveform
    // gets the remaining width, 231 - 30 = 201, and 0.4 of the height, 12. A gap of 3 puts the
    // controls at y = 5 + 12 + 3 = 20 with 15 pixels left; each button is a 15-pixel square inset
    // by 1, hence 13 x 13.
    const struct
    {
        int w, h;
        Row::Layout expected;
    } layouts[] = {
        // a = 231, b = 30: side 30, waveform 12 high, controls row at 20, 15 high.
        {241, 40, {{5, 5, 30, 30}, {35, 5, 201, 12}, {36, 21, 13, 13}, {51, 21, 13, 13}, {66, 23, 169, 9}}},
        // A narrow row: the controls take what is left.
        {40, 60, {{5, 5, 30, 50}, {35, 5, 0, 20}, {36, 29, 0, 25}, {36, 29, 0, 25}, {36, 31, 0, 21}}},
        // Too small for anything.
        {6, 4, {{5, 5, 0, 0}, {5, 5, 0, 0}, {6, 6, 0, 0}, {6, 6, 0, 0}, {6, 8, 0, 0}}},
    };

    // Widths and heights stop at zero instead of going negative. In the 40-pixel row the label
    // uses all 30 available pixels, so the waveform and the three controls keep their positions
    // with a width of 0.
    for (auto& l : layouts)
    {
        SCOPED_TRACE (juce::String (l.w) + " x " + juce::String (l.h));
        const auto got = Row::computeLayout (l.w, l.h);
        EXPECT_EQ (got.labelArea, l.expected.labelArea);
        EXPECT_EQ (got.waveformArea, l.expected.waveformArea);
        EXPECT_EQ (got.muteButton, l.expected.muteButton);
        EXPECT_EQ (got.soloButton, l.expected.soloButton);
        EXPECT_EQ (got.volumeSlider, l.expected.volumeSlider);
    }
}

TEST (TrackControl, TheHoveredVolumeReadsAsTheStreamWritesIt)
{
    // The number is written as a C++ stream does by default: six significant digits and no
    // trailing zeros. So -4.0 reads "-4", while one third reads "0.333333".
    EXPECT_EQ (Row::VolumeSlider::formatValue (-4.0), "-4 dB");
    EXPECT_EQ (Row::VolumeSlider::formatValue (12.0), "12 dB");
    EXPECT_EQ (Row::VolumeSlider::formatValue (0.0), "0 dB");
    EXPECT_EQ (Row::VolumeSlider::formatValue (-0.5), "-0.5 dB");
    EXPECT_EQ (Row::VolumeSlider::formatValue (1.0 / 3.0), "0.333333 dB");
}

//==============================================================================
TEST_F (TrackSelectorTest, ARowIsARadioButtonNamedAfterItsTrackWithTheVolumeBoxSettings)
{
    // Row indices start at 0 and track names at 1, so row 2 belongs to "Track 3".
    auto& r = row (2);
    EXPECT_EQ (r.getName(), "Track 3");
    EXPECT_EQ (r.getRadioGroupId(), 11000);
    EXPECT_TRUE (r.getClickingTogglesState());

    auto& volume = r.getVolumeSlider();
    EXPECT_EQ (volume.getMinimum(), -60.0);
    EXPECT_EQ (volume.getMaximum(), 12.0);
    EXPECT_EQ (volume.getValue(), track (2).getVolume());

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // track can be read on the next line. The opposite direction is checked next: a volume set on
    // the track has to show in the slider without messages being delivered in between.
    volume.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_EQ (track (2).getVolume(), -20.0);
    track (2).setVolume (3.0);
    EXPECT_EQ (volume.getValue(), 3.0);
}

TEST_F (TrackSelectorTest, AnEmptyTrackOffersNoControlsAndAFullOneAllThree)
{
    selector->resized();
    auto& r = row (0);
    EXPECT_FALSE (r.getMuteButton().isVisible());
    EXPECT_FALSE (r.getSoloButton().isVisible());
    EXPECT_FALSE (r.getVolumeSlider().isVisible());
    EXPECT_EQ (r.getTooltip(), "");
    // With no instrument tag to use, the label falls back to the track number, which is the index
    // plus one.
    EXPECT_EQ (r.getLabel(), "1");

    giveSource (0, "Snare Loop");
    EXPECT_TRUE (r.getMuteButton().isVisible());
    EXPECT_TRUE (r.getSoloButton().isVisible());
    EXPECT_TRUE (r.getVolumeSlider().isVisible());
    EXPECT_EQ (r.getTooltip(), "Snare Loop");
    EXPECT_FALSE (r.isItemLocal()); // no library holds it

    // The tooltip window finds a component's text through one unambiguous TooltipClient.
    auto* client = dynamic_cast<juce::TooltipClient*> (static_cast<juce::Component*> (&r));
    // The cast starts from the Component base and crosses over to the other base class. It yields
    // null if TooltipClient is missing or is inherited along two separate paths, and the tooltip
    // text would then not be found.
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (client->getTooltip(), "Snare Loop");
}

// A click solos exclusively when exactly one of the option and Ctrl is on; with both or neither it
// adds or removes only the clicked track. An exclusive click on a track that is already soloed
// clears every solo, not just its own: from {0, 1}, Ctrl-clicking track 1 with the option off
// leaves nothing, whereas a plain click leaves {0}.
TEST_F (TrackSelectorTest, SoloFollowsTheExclusiveOptionAgainstCtrl)
{
    const struct
    {
        const char* label;
        bool option, ctrl;
        std::vector<int> soloedBefore;
        int clicked;
        std::vector<int> soloedAfter;
    } clicks[] = {
        {"option off, plain click adds", false, false, {0}, 1, {0, 1}},
        {"option off, Ctrl-click solos alone", false, true, {0}, 1, {1}},
        {"option off, Ctrl-click on a soloed track clears all", false, true, {0, 1}, 1, {}},
        {"option off, plain click on a soloed track takes it out", false, false, {0, 1}, 1, {0}},
        {"option on, plain click solos alone", true, false, {0}, 1, {1}},
        {"option on, Ctrl-click adds", true, true, {0}, 1, {0, 1}},
        {"option on, plain click on a soloed track clears all", true, false, {0, 1}, 0, {}},
        {"option on, Ctrl-click on a soloed track takes it out", true, true, {0, 1}, 0, {1}},
    };

    for (auto& c : clicks)
    {
        SCOPED_TRACE (c.label);
        svtest::ScopedAppOption option (SettingsKeys::sonivault_exclusive_solo, c.option);
        session->clearSolo();

        // Passing false adds to the solos already present, which is how a starting state such as
        // {0, 1} is built up.
        for (auto index : c.soloedBefore)
            session->addSoloIndex (index, false);

        // triggerClick only posts a message, and the button reads the current modifiers when that
        // message is handled. The faked Ctrl state therefore has to stay in place until the
        // messages are delivered. It is global, so it is put back before the next case.
        const auto previous = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers =
            c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        row (c.clicked).getSoloButton().triggerClick();
        svtest::deliverPendingMessages();
        juce::ModifierKeys::currentModifiers = previous;

        EXPECT_EQ (session->getSoloedIndices(), c.soloedAfter);
    }
}

// A row is inaudible when another track is soloed, or when its own track is muted and nothing is
// soloed. The solo button and the slider then fade to a quarter, while the mute button keeps full
// opacity.
TEST_F (TrackSelectorTest, UnderAnotherSoloTheControlsDimButTheMuteButtonStaysOpaque)
{
    giveSource (0);
    giveSource (1);
    session->addSoloIndex (1, true);
    row (0).refreshButtons();
    row (1).refreshButtons();

    EXPECT_TRUE (row (0).isInaudible());
    // JUCE keeps a component's alpha in eight bits, so 0.25 comes back as the nearest step of
    // 1/255. The tolerance absorbs that.
    EXPECT_NEAR (row (0).getSoloButton().getAlpha(), 0.25f, 0.01f);
    EXPECT_NEAR (row (0).getVolumeSlider().getAlpha(), 0.25f, 0.01f);
    EXPECT_NEAR (row (0).getMuteButton().getAlpha(), 1.0f, 0.01f);

    EXPECT_FALSE (row (1).isInaudible());
    EXPECT_NEAR (row (1).getSoloButton().getAlpha(), 1.0f, 0.01f);

    // Without a solo, muting makes a track inaudible.
    session->clearSolo();
    track (1).setMute (true);
    row (1).refreshButtons();
    EXPECT_TRUE (row (1).isInaudible());
    EXPECT_NEAR (row (1).getVolumeSlider().getAlpha(), 0.25f, 0.01f);
    EXPECT_NEAR (row (1).getMuteButton().getAlpha(), 1.0f, 0.01f);
}

TEST_F (TrackSelectorTest, AMuteClickAndAVolumeDragAreEachOneUndoStep)
{
    giveSource (0);
    undoManager.clearUndoHistory();
    // An unrelated edit is left in an open transaction on purpose. If the mute click did not begin
    // a transaction of its own, undoing it would take the volume of -10 away as well.
    undoManager.beginNewTransaction ("earlier edit");
    track (0).setVolume (-10.0);

    row (0).getMuteButton().triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_TRUE (track (0).getMute());

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (track (0).getMute());
    EXPECT_EQ (track (0).getVolume(), -10.0); // the earlier edit is its own step

    auto& volume = row (0).getVolumeSlider();
    // Starting the drag opens the undo transaction, so it must come before the value changes. Both
    // changes, to -8 and then -6, fall into that one step, and a single undo returns to -10 and
    // not to -8.
    volume.startedDragging();
    volume.setValue (-8.0, juce::sendNotificationSync);
    volume.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_EQ (track (0).getVolume(), -6.0);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (track (0).getVolume(), -10.0);
}

//==============================================================================
TEST_F (TrackSelectorTest, BackspaceDeletesAnEmptyTrackClearsAFullOneAndIsAlwaysConsumed)
{
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey);

    const struct
    {
        const char* label;
        const char* shown;
        bool full;
        juce::KeyPress key;
        bool consumed;
        const char* shownAfter;
        bool fullAfter;
    } presses[] = {
        {"empty track at the minimum: nothing", "0 1", false, backspace, true, "0 1", false},
        {"empty track above the minimum: deleted", "0 1 2", false, backspace, true, "0 2", false},
        {"full track: cleared, still shown", "0 1 2", true, backspace, true, "0 1 2", false},
        {"Shift+Backspace passes on", "0 1 2", true,
         juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0), false, "0 1 2", true},
        {"Ctrl+Backspace passes on", "0 1 2", false,
         juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::ctrlModifier, 0), false, "0 1 2", false},
        {"Alt+Backspace passes on", "0 1 2", true,
         juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::altModifier, 0), false, "0 1 2", true},
        {"Delete passes on", "0 1 2", true, juce::KeyPress (juce::KeyPress::deleteKey), false, "0 1 2", true},
    };

    for (auto& p : presses)
    {
        SCOPED_TRACE (p.label);
        // All cases share one session, so each sets the shown tracks again and empties track 1
        // first. Otherwise a deletion or a source from an earlier case would carry over.
        session->getDisplayedTracks().setFromText (p.shown);
        track (1).clearTrack();

        if (p.full)
            giveSource (1);

        EXPECT_EQ (row (1).keyPressed (p.key), p.consumed);
        EXPECT_EQ (session->getDisplayedTracks().toText(), p.shownAfter);
        EXPECT_EQ (!track (1).hasNoSource(), p.fullAfter);
    }
}

TEST_F (TrackSelectorTest, DeletingTheSelectedTrackSelectsTheFirstShownOne)
{
    // The display order differs from the index order here. After track 1 goes, the new selection
    // is track 3 because it is shown first, not track 0 or 2.
    session->getDisplayedTracks().setFromText ("3 1 2");
    selector->selectTrack (1);
    giveSource (1);

    row (1).deleteTrack();

    EXPECT_EQ (displayed(), (std::vector<int>{3, 2}));
    EXPECT_TRUE (track (1).hasNoSource());
    EXPECT_EQ (selector->getSelectedTrackIndex(), 3);
    // Deleting a track takes its row out of the selector's component tree, yet the row object
    // still exists and can be asked for its parent.
    EXPECT_EQ (row (1).getParentComponent(), nullptr);
    EXPECT_EQ (undoManager.getUndoDescription(), "delete track");

    // Another track's deletion leaves the selection; at the minimum the track stays shown.
    row (2).deleteTrack();
    EXPECT_EQ (displayed(), (std::vector<int>{3, 2}));
    EXPECT_EQ (selector->getSelectedTrackIndex(), 3);
}

//==============================================================================
namespace
{
// A copy of the facts the menu test compares, so the entries can be read by index after the menu
// itself is gone.
struct MenuEntry
{
    juce::String text;
    bool enabled;
    bool hasSubMenu;
    bool hasIcon;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    // The iterator stays on the top level by default. Items inside a submenu, such as "New
    // collection...", are not listed, so the entry count is that of the row's own menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({item.text, item.isEnabled, item.subMenu != nullptr, item.image != nullptr});
    }

    return entries;
}
} // namespace

TEST_F (TrackSelectorTest, TheMenuEnablesItsEntriesByTheTracksState)
{
    selectortest::installShippedIcons();
    int collectionMenus = 0;
    // Stands in for the real submenu and counts how often the row asks for one. Two of the four
    // states have a source, so the final count must be 2: an empty track must not request the
    // submenu at all.
    selector->makeCollectionMenu = [&collectionMenus] (const CloudItemLite&)
    {
        ++collectionMenus;
        juce::PopupMenu menu;
        menu.addItem (77, "New collection...");
        return menu;
    };

    // Reset needs a modified track, clear needs a source, and delete needs more than two shown
    // tracks whatever the track holds. New session and reveal are enabled in all four states. The
    // collection entry is left out, not greyed, for an empty track.
    const struct
    {
        const char* label;
        const char* shown;
        bool full, modified;
        std::vector<bool> enables; // reset, clear, delete, new session, reveal
        bool collections;
    } states[] = {
        {"empty at the minimum", "0 1", false, false, {false, false, false, true, true}, false},
        {"empty above the minimum", "0 1 2", false, false, {false, false, true, true, true}, false},
        {"full and modified at the minimum", "0 1", true, true, {true, true, false, true, true}, true},
        {"full above the minimum", "0 1 2", true, false, {false, true, true, true, true}, true},
    };

    for (auto& s : states)
    {
        SCOPED_TRACE (s.label);
        session->getDisplayedTracks().setFromText (s.shown);
        track (1).clearTrack();
        track (1).clearModified();

        if (s.full)
            giveSource (1);

        // The flag is set after the source is given, so the value the case asks for stands
        // whatever loading a source does to it.
        if (s.modified)
            track (1).setModifiedSinceClear();
        else
            track (1).clearModified();

        const auto entries = entriesOf (row (1).createContextMenu());
        const char* texts[] = {"Reset to auto-pattern", "Clear track", "Delete track", "New Session", "Reveal"};
        // The size is asserted before the entries are indexed, because a shorter menu would
        // otherwise be read past its end.
        ASSERT_EQ (entries.size(), s.collections ? 6u : 5u);

        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (entries[i].text, texts[i]);
            EXPECT_EQ (entries[i].enabled, s.enables[i]) << texts[i];
        }

        if (s.collections)
        {
            EXPECT_EQ (entries[5].text, "Add to collection");
            EXPECT_TRUE (entries[5].hasSubMenu);

            // Made earlier in the run from an empty folder, the registry has no icons to give.
            if (auto* icons = SvCustomIcons::getInstance(); icons != nullptr && icons->getDrawable (-952) != nullptr)
            {
                EXPECT_TRUE (entries[5].hasIcon);
            }
        }
    }

    EXPECT_EQ (collectionMenus, 2);
}

// The results follow the menu order, starting at 1: 2 clears, 3 deletes, 4 starts a new session
// and 5 reveals. Clearing keeps track 1 shown, and deletion then works because three tracks are
// shown, leaving {0, 2}. The new session started from row 2 empties that track too, shows tracks 0
// and 1 again and selects track 0.
TEST_F (TrackSelectorTest, MenuActionsResetClearDeleteAndStartANewSession)
{
    session->getDisplayedTracks().setFromText ("0 1 2");
    giveSource (1);
    giveSource (2);

    row (1).handleMenuResult (2);
    EXPECT_TRUE (track (1).hasNoSource());
    EXPECT_EQ (undoManager.getUndoDescription(), "clear track");

    row (1).handleMenuResult (3);
    EXPECT_EQ (displayed(), (std::vector<int>{0, 2}));

    row (2).handleMenuResult (4);
    EXPECT_TRUE (track (2).hasNoSource());
    EXPECT_EQ (displayed(), (std::vector<int>{0, 1}));
    EXPECT_EQ (selector->getSelectedTrackIndex(), 0);
}

TEST_F (TrackSelectorTest, RevealPostsTheItemAndItsProductOrTheEmptyRecord)
{
    std::vector<std::pair<juce::Uuid, int>> revealed;
    SimpleHandler<EditorTrackSelector::RevealItemMessage> handler (
        bus, [&revealed] (const std::pair<juce::Uuid, int>& item) { revealed.push_back (item); });

    CloudItemLite record;
    // This creates a random id, which cannot be mistaken for the null id expected from the empty
    // row.
    record.uuid = juce::Uuid();
    record.name = "Loop";
    record.productId = 42;
    session->setTrackSource (&track (0), record);

    // Both requests are posted and not handled at once, so the handler's list is filled only when
    // the messages are delivered, in the order they were sent. The empty track still posts, with
    // the null id and a product of -1.
    row (0).handleMenuResult (5);
    row (1).handleMenuResult (5);
    svtest::deliverPendingMessages();

    ASSERT_EQ (revealed.size(), 2u);
    EXPECT_EQ (revealed[0], std::make_pair (record.uuid, 42));
    EXPECT_EQ (revealed[1], std::make_pair (juce::Uuid::null(), -1));
}

//==============================================================================
TEST_F (TrackSelectorTest, ADragOutWithoutAFileLogsTheErrorAndDragsNothing)
{
    svtest::TempFolder logFolder;
    // Declared after the folder and therefore destroyed before it, so the log's owner is gone
    // before the folder object is. It also has to exist before the first drag, or there would be
    // no log to read.
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};

    // Neither having no source nor having one whose audio is not loaded is enough for a drag. Each
    // attempt returns false and writes one error line, which makes two in total, and no export is
    // recorded.
    for (bool full : {false, true})
    {
        SCOPED_TRACE (full ? "a track whose audio is not loaded" : "an empty track");

        if (full)
            giveSource (0);

        EXPECT_FALSE (row (0).startExportDrag());
    }

    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(),
                                          "Cannot drag-export track, because it doesn't contain downloaded audio.")
                   .size(),
               2);
    EXPECT_TRUE (svtest::usageLogLinesWith (logFolder.get(), "export_item").isEmpty());
}

//==============================================================================
TEST_F (TrackSelectorTest, TheWaveformImageIsRedrawnOnlyAfterItWasInvalidated)
{
    giveSource (0);
    selector->resized();
    auto& r = row (0);
    // With an empty area there would be no picture to build, and the validity checks that follow
    // would prove nothing.
    ASSERT_FALSE (r.getWaveformArea().isEmpty());

    juce::Image canvas (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    {
        juce::Graphics g (canvas);
        r.paintEntireComponent (g, false);
    }
    EXPECT_TRUE (r.isWaveformImageValid());

    // The image belongs to one size of the row, so a change of width alone makes it invalid. It is
    // not rebuilt on the spot; the flag stays false until something paints the row.
    r.setSize (r.getWidth() - 10, r.getHeight());
    EXPECT_FALSE (r.isWaveformImageValid());

    // An empty track never builds the picture.
    auto& empty = row (1);
    {
        juce::Graphics g (canvas);
        empty.paintEntireComponent (g, false);
    }
    EXPECT_FALSE (empty.isWaveformImageValid());
}

//==============================================================================
namespace
{
/** A session over a library whose loop files exist, with the editor body and the selector. */
class LibraryTrackRowTest : public sessiontest::LibrarySessionTestBase
{
protected:
    void SetUp() override
    {
        // The base class goes first because it provides the session. The editor follows because
        // the selector is constructed with a reference to it.
        LibrarySessionTestBase::SetUp();
        editor = std::make_unique<LoopEditorComponent> (*session);
        selector = std::make_unique<EditorTrackSelector> (session->getServices(), *session, *editor, nullptr, nullptr);
        selector->setBounds (0, 0, 1000, 45);
    }

    void TearDown() override
    {
        // Torn down in the reverse order of SetUp: the selector refers to the editor, and both
        // refer to the session that the base class owns.
        selector.reset();
        editor.reset();
        LibrarySessionTestBase::TearDown();
    }

    /** Loads a library loop into track 0 and renders the track as the render job would. */
    void loadAndRenderTrack()
    {
        auto& t = track (0);
        session->setTimebase ({44100.0, 120.0});
        session->setTrackSource (&t, addLibraryLoop ("Drag Loop.wav"));
        // A fatal assertion in a helper only leaves the helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, so that the test stops too instead of going on with an
        // unrendered track.
        ASSERT_TRUE (waitUntilLoaded());
        ASSERT_TRUE (EditorSession::isTrackUsed (t));

        // Two channels of 2 * 44100 = 88200 samples, which is two seconds, or four beats at 120
        // BPM. Rendering into the mix also leaves the track holding its own full render, and that
        // is what the tests use afterwards.
        auto mix = EditorAudio::create (2, 2 * 44100, {{44100.0, 120.0}, 0.0, false}, localFile);
        t.renderInto (*mix);
        ASSERT_NE (t.getFullRender(), nullptr);
    }

    std::unique_ptr<LoopEditorComponent> editor;
    std::unique_ptr<EditorTrackSelector> selector;
};
} // namespace

TEST_F (LibraryTrackRowTest, ADragOutOfARenderedTrackRecordsTheExportOfItsFile)
{
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    ASSERT_NO_FATAL_FAILURE (loadAndRenderTrack());

    auto& r = *selector->getRow (0);
    // Writes the track's audio file if there is none yet, which confirms that the drag has a file
    // to carry.
    const auto file = track (0).getOrWriteEditFile();
    ASSERT_TRUE (file.existsAsFile());

    // Off screen no drag can start; what the drag would carry is recorded all the same.
    EXPECT_TRUE (r.startExportDrag());

    // One drag must leave exactly one record, and it must count one file. The error line for a
    // missing file must not appear beside it.
    const auto lines = svtest::usageLogLinesWith (logFolder.get(), "additional_data=editor_track_control_drag");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("export_item")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("num_files=1")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("session_tracks_used=")) << lines[0];
    EXPECT_TRUE (svtest::usageLogLinesWith (logFolder.get(), "Cannot drag-export track").isEmpty());
}

TEST_F (LibraryTrackRowTest, ARenderUpdateGivesTheRowItsTracksRenderAndTheDraggingHand)
{
    ASSERT_NO_FATAL_FAILURE (loadAndRenderTrack());
    auto& r = *selector->getRow (0);
    auto& empty = *selector->getRow (1);

    // Called directly so that the update runs now, without waiting for the message loop.
    selector->handleAsyncUpdate();

    EXPECT_EQ (r.fullRender, track (0).getFullRender());
    EXPECT_EQ (r.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ (empty.fullRender, nullptr);
    EXPECT_EQ (empty.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A muted track keeps its render but loses its head.
    r.playCursorX = 10;
    track (0).setMute (true);
    selector->handleAsyncUpdate();
    // The position was 10 before the update, so -1 shows that the update itself removed the play
    // head.
    EXPECT_EQ (r.playCursorX, -1);
    EXPECT_NE (r.fullRender, nullptr);
}

// An empty row switches on its width: 49 pixels still shows the dash and 50 is the first width
// with the text. The two are told apart by how many bright pixels they leave.
TEST_F (TrackSelectorTest, AnEmptyRowNarrowerThanFiftyPixelsShowsADashInsteadOfItsText)
{
    auto inkOf = [this] (int width)
    {
        auto& empty = row (1);
        empty.setSize (width, 40);
        juce::Image canvas (juce::Image::ARGB, width, 40, true);
        {
            juce::Graphics g (canvas);
            empty.paintEntireComponent (g, false);
        }

        int count = 0;

        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (juce::Colour (SvColours::editorTrackControlBg) != canvas.getPixelAt (x, y)
                    && canvas.getPixelAt (x, y).getBrightness() > 0.3f)
                    ++count;

        return count;
    };

    const int dash = inkOf (40), dashAtFortyNine = inkOf (49), text = inkOf (50);
    EXPECT_GT (dash, 0);
    EXPECT_NEAR (dashAtFortyNine, dash, 2); // the same dash, centred on another half pixel
    // Comparing with the larger dash count gives the stricter bound. Were the dashes 10 and 12
    // pixels, the text would need more than 36.
    EXPECT_GT (text, 3 * std::max (dash, dashAtFortyNine));
}
