// The effect frame and its preset buttons: layout, title, requests, empty state, the preset
// menu's results, stepping, saving, and the vertical option switch's picture.

#include "effects_dock_test_support.h"

#include <common/sv_test_support.h>

#include <editor/effect_preset.h>
#include <editor/effect_value.h>
#include <editor_views/editor_preset_bar.h>
#include <editor_views/effect_editor_container.h>
#include <editor_views/vertical_selection_slider.h>
#include <ui/image_checks.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Counts the two kinds of request separately but keeps one shared pointer, which holds the effect
// passed with the latest request of either kind.
struct ContainerRequestCounter : public EffectEditorContainer::EffectEditorContainerListener
{
    void effectClicked (EditorEffect* e) override
    {
        ++clicks;
        last = e;
    }

    void removeEffectRequested (EditorEffect* e) override
    {
        ++removals;
        last = e;
    }

    int clicks = 0, removals = 0;
    EditorEffect* last = nullptr;
};

struct FrameFixture : public ::testing::Test
{
    FrameFixture() { session.tracks.push_back (&track); }

    // Declared before the track, whose initialiser takes the address of the session.
    docktest::DockTestSession session;
    EditorTrack track { &session };
};

juce::MouseEvent frameMouseEvent (juce::Component& target, juce::Point<float> at, juce::Point<float> pressedAt)
{
    const auto now = juce::Time::getCurrentTime();
    // A left button event with the target as both receiver and originator, a click count of 1 and
    // no drag. The same time serves for the event and the press, so no time has passed between
    // them.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, pressedAt, now, 1, false);
}

/** Writes a preset of the effect's type with a distinctive property into the folder. */
juce::File writeFramePreset (const juce::File& folder, const juce::String& name, const juce::Identifier& type, int marker)
{
    EXPECT_TRUE (folder.createDirectory());
    juce::ValueTree tree (type);
    // The tests read this property back from the effect's state to tell which file was really
    // loaded, independently of the preset's name.
    tree.setProperty ("marker", marker, nullptr);
    // After a load the effect's preset name is this file name without its extension, so the name
    // passed in is also what the tests expect to find.
    const auto file = folder.getChildFile (name + ".preset");
    EXPECT_TRUE (zel::writeXmlFile (file, tree).wasOk());
    return file;
}
} // namespace

//==============================================================================
TEST (EffectFrameLayout, PartsAtTheTableSizes)
{
    struct Case
    {
        int w, h;
        Rect close, mute, presetBar, editorArea;
    };

    // The numbers follow the frame's size. The close button starts at w - 14 (90 gives 76), and
    // the editor area is w - 4 wide. It starts 2 below the strip, which is 19 high or the frame's
    // height if that is less: 21 at h = 195, 17 at h = 15. Its height is h - 23 but not below 0,
    // so 195 gives 172. The preset bar ends at least 8 pixels before the close button, so 90 is
    // the first width with room for all 46.
    const Case cases[] = {
        // The regular strip from 90 × 19 up: fixed controls, the editor below the strip.
        { 90, 19, { 76, 5, 9, 9 }, { 3, 3, 13, 13 }, { 22, 3, 46, 13 }, { 2, 21, 86, 0 } },
        { 406, 195, { 392, 5, 9, 9 }, { 3, 3, 13, 13 }, { 22, 3, 46, 13 }, { 2, 21, 402, 172 } },
        // Too narrow for the full preset bar: it takes what is left, less 6.
        { 80, 19, { 66, 5, 9, 9 }, { 3, 3, 13, 13 }, { 22, 3, 36, 13 }, { 2, 21, 76, 0 } },
        // Lower than the strip: the buttons shrink with it, then vanish.
        { 90, 15, { 76, 5, 9, 5 }, { 3, 3, 13, 9 }, { 22, 3, 46, 9 }, { 2, 17, 86, 0 } },
        { 90, 6, { 76, 5, 9, 0 }, { 3, 3, 13, 0 }, { 22, 3, 46, 0 }, { 2, 8, 86, 0 } },
        // Narrower than the strip's corner: nothing has a negative size.
        { 12, 30, { 5, 5, 2, 9 }, { 3, 3, 0, 13 }, { 3, 3, 0, 13 }, { 2, 21, 8, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto layout = EffectEditorContainer::computeLayout (c.w, c.h);
        EXPECT_EQ (layout.close, c.close);
        EXPECT_EQ (layout.mute, c.mute);
        EXPECT_EQ (layout.presetBar, c.presetBar);
        EXPECT_EQ (layout.editorArea, c.editorArea);
    }
}

TEST (EffectFrameLayout, EditorAtEightyPercentCoversTheEditorArea)
{
    for (auto [w, h] : { std::pair { 406, 195 }, std::pair { 274, 195 }, std::pair { 90, 40 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        // These bounds are in the editor's own pixels, before the 0.8 scale. For a frame of 406
        // the area runs from 2 to 404, which is 2.5 to 505 in editor pixels; starting at the whole
        // pixel 2 puts the left edge at 1.6 in the frame.
        const auto unscaled = EffectEditorContainer::getEditorBounds (w, h).toFloat();
        const auto shown = unscaled.transformedBy (juce::AffineTransform::scale (0.8f));
        const auto area = EffectEditorContainer::computeLayout (w, h).editorArea.toFloat();

        // Rounded out in editor pixels: at most one editor pixel (0.8 frame pixels) larger.
        EXPECT_LE (shown.getX(), area.getX() + 0.01f);
        // The hundredth allows for float rounding in the scaling. Ending short of the area would
        // leave a strip of the frame uncovered by the editor.
        EXPECT_GE (shown.getRight(), area.getRight() - 0.01f);
        EXPECT_LE (shown.getRight() - area.getRight(), 1.61f);
        EXPECT_LE (shown.getY(), area.getY() + 0.01f);
        EXPECT_GE (shown.getBottom(), area.getBottom() - 0.01f);
    }
}

TEST (EffectFrameLayout, TitleLeftJustifiedBelow251PixelsElseCentredBetweenTheButtons)
{
    struct Case
    {
        int w;
        Rect area;
        bool centred;
    };

    // The preset bar ends at 68 in every frame of at least 90 × 19.
    const Case cases[] = {
        { 200, { 71, 0, 126, 19 }, false },
        { 250, { 71, 0, 176, 19 }, false },
        { 251, { 68, 0, 115, 19 }, true },
        { 300, { 68, 0, 164, 19 }, true }, // from 68 to 232
        { 72, { 71, 0, 0, 19 }, false },   // 5 pixels or less beyond the bar: no room
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        // An out parameter: it starts as left, so a centred flag can only come from the call.
        juce::Justification justification (juce::Justification::left);
        // Left-justified, the title starts 3 after the bar and stops 3 before the frame's edge:
        // 200 - 71 - 3 = 126. Centred, it keeps the bar's 68 pixels free on both sides, 251 - 2 *
        // 68 = 115, which puts it in the middle of the whole frame. At 72 the sum is -2, and the
        // width is held at 0.
        EXPECT_EQ (EffectEditorContainer::getTitleArea (c.w, 68, justification), c.area);
        EXPECT_EQ (justification.testFlags (juce::Justification::horizontallyCentred), c.centred);
    }
}

TEST (EffectFrameLayout, PresetBarCellsAndSlotWidths)
{
    struct Case
    {
        int w, h;
        Rect menu, previous, next;
    };

    // The menu cell is a square of the bar's height. The arrow cells are 4 larger, start 2 above
    // the bar and overlap by one pixel: with h = 13 the first runs from 14 to 31 and the second
    // starts at 30. They may reach 2 pixels past the bar's right end but no further, so at a width
    // of 30 the second is cut to 28 to 32.
    const Case cases[] = {
        { 46, 13, { 0, 0, 13, 13 }, { 14, -2, 17, 17 }, { 30, -2, 17, 17 } },
        { 30, 13, { 0, 0, 13, 13 }, { 14, -2, 17, 17 }, { 28, -2, 4, 17 } }, // gap and cell squeezed to what is left
        { 13, 13, { 0, 0, 13, 13 }, { 11, -2, 4, 17 }, { 11, -2, 4, 17 } },
        { 46, 9, { 0, 0, 9, 9 }, { 10, -2, 13, 13 }, { 22, -2, 13, 13 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto layout = EditorEffectMenuBarPresetButtons::computeLayout (c.w, c.h);
        EXPECT_EQ (layout.menu, c.menu);
        EXPECT_EQ (layout.previous, c.previous);
        EXPECT_EQ (layout.next, c.next);
    }

    // The slot is the editor's width at 0.8 plus 2 pixels on either side, rounded to the nearest:
    // 503 gives 406.4 and so 406, while 1 gives 4.8 and so 5.
    for (auto [editorWidth, slotWidth] : { std::pair { 503, 406 }, std::pair { 338, 274 }, std::pair { 1, 5 } })
        EXPECT_EQ (EffectEditorContainer::getPreferredWidthForEditor (editorWidth), slotWidth) << editorWidth;
}

//==============================================================================
TEST_F (FrameFixture, TitleIsThePresetNameUnlessItIsTheDefault)
{
    struct Case
    {
        const char* presetName;
        const char* title;
    };

    // The default's name is matched without regard to case, and the title then falls back to the
    // effect's display name.
    for (const auto& c : { Case { "Warm Hall", "Warm Hall" }, Case { "_Default", "Reverb" }, Case { "_default", "Reverb" } })
    {
        // Each pass adds one more effect to the same track; the frame made for it is gone before
        // the next pass.
        auto* effect = docktest::addNamedEffect (track, "REVERB1", c.presetName);
        EffectEditorContainer frame (track, *effect);
        EXPECT_EQ (frame.getTitle(), c.title) << c.presetName;
    }
}

TEST_F (FrameFixture, PressKeysAndCloseButtonReachTheListeners)
{
    auto* effect = docktest::addNamedEffect (track, "REVERB1", "A");
    EffectEditorContainer frame (track, *effect);
    frame.setBounds (0, 0, 274, 195);
    ContainerRequestCounter counter;
    frame.addContainerListener (&counter);

    // The handler is called directly, so no hit test decides which child gets the press. The frame
    // has to report the click itself.
    frame.mouseDown (frameMouseEvent (frame, { 100.0f, 8.0f }, { 100.0f, 8.0f }));
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_EQ (counter.last, effect);

    // True tells JUCE that the key has been used. Keys the frame has no use for must return false,
    // so that they travel on to its parents.
    EXPECT_TRUE (frame.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (frame.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_FALSE (frame.keyPressed (juce::KeyPress ('x')));
    EXPECT_FALSE (frame.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (counter.removals, 2);

    frame.getCloseButton().triggerClick();
    // triggerClick posts a message, so the third request arrives only once the queue has been
    // delivered.
    svtest::deliverPendingMessages();
    EXPECT_EQ (counter.removals, 3);

    frame.removeContainerListener (&counter);
    // The key still counts as used with no listener left, but the count stays at 3.
    EXPECT_TRUE (frame.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (counter.removals, 3);
}

TEST_F (FrameFixture, DeletedEffectLeavesAnEmptyFrameWithoutItsControls)
{
    auto* effect = docktest::addNamedEffect (track, "REVERB1", "A");
    // Muted before the frame exists, so the button has to take its state from the effect when it
    // is built and cannot rely on a change message.
    effect->setMuted (true);
    EffectEditorContainer frame (track, *effect);
    frame.setBounds (0, 0, 274, 195);
    EXPECT_EQ (frame.getPreferredWidth(), 274);
    ASSERT_NE (frame.getMuteButton(), nullptr);
    EXPECT_TRUE (frame.getMuteButton()->getToggleState());
    ASSERT_NE (frame.getEditor(), nullptr);
    EXPECT_EQ (frame.getEditor()->getTransform(), juce::AffineTransform::scale (0.8f));

    // No messages are delivered between this call and the checks, so the frame has to let go of
    // the effect while the removal is still running. The local effect pointer must not be used
    // after this.
    track.removeEffectStateAt (0);

    EXPECT_EQ (frame.getEffect(), nullptr);
    EXPECT_EQ (frame.getEditor(), nullptr);
    EXPECT_EQ (frame.getMuteButton(), nullptr); // it would write to the deleted effect
    EXPECT_EQ (frame.getPresetBar()->getEffect(), nullptr);
    // An empty frame asks for a width of 1, not 0.
    EXPECT_EQ (frame.getPreferredWidth(), 1);
    EXPECT_EQ (frame.getTitle(), juce::String());

    // The empty frame paints the dock's colour with a light tint, and survives a resize.
    frame.resized();
    const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
    // The base grey is dark, so the contrast colour laid over it is white at 26/255. Each channel
    // goes from 62 to about 82.
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (100, 100),
                                              juce::Colour (0xff3e3e3e).contrasting (26.0f / 255.0f), 2));

    ContainerRequestCounter counter;
    frame.addContainerListener (&counter);
    // An empty frame still passes the request on, with a null effect, so a listener must be ready
    // for null.
    EXPECT_TRUE (frame.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (counter.last, nullptr);
}

TEST_F (FrameFixture, SelectedFrameTakesTheEffectColour)
{
    auto* effect = docktest::addNamedEffect (track, "Eq", "A");
    EffectEditorContainer frame (track, *effect);
    frame.setBounds (0, 0, 406, 195);

    // Takes a new snapshot at each call, so it sees the selection as it is then. The pixel is on
    // the left edge at half height, outside the editor area that starts at x = 2, and so shows the
    // frame's own colour.
    const auto cornerColour = [&frame]
    { return frame.createComponentSnapshot ({ 0, 0, 406, 195 }, true, 1.0f).getPixelAt (0, 100); };

    EXPECT_TRUE (imagecheck::coloursAreClose (cornerColour(), juce::Colour (0xff818181), 2));
    frame.setSelected (true);
    EXPECT_TRUE (imagecheck::coloursAreClose (cornerColour(), juce::Colour (0xfff6a076), 2));
}

//==============================================================================
TEST_F (FrameFixture, MenuResultsLoadReportOrOpenTheSaveDialog)
{
    // Messages left by earlier tests are delivered before the recorder exists; otherwise their
    // notices could end up in this test's counts.
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notices;

    auto* effect = docktest::addNamedEffect (track, "REVERB1", "A");
    const auto folder = getUserEffectPresetFolder (*effect);
    // The folder is on disk and may hold presets from an earlier run, which would change the
    // numbering and the results.
    folder.deleteRecursively();
    const auto warm = writeFramePreset (folder, "Warm", effect->getType(), 7);
    const auto gone = writeFramePreset (folder, "Gone", effect->getType(), 8);

    EditorEffectMenuBarPresetButtons bar (*effect);
    int choosersShown = 0;
    // Stands in for the real file dialog, which would wait for a user. It counts the requests and
    // checks the folder they start in, and never answers.
    bar.setSaveChooser ([&] (const juce::File& start, std::function<void (const juce::File&)>)
                        {
                            ++choosersShown;
                            EXPECT_EQ (start, folder);
                        });

    // The ids are given out by the scan, so it has to run after the files are written and before
    // the ids are looked up.
    bar.getPresetFolder().rescan();
    int warmId = 0, goneId = 0;

    for (const auto& [id, path] : bar.getPresetFolder().getPresetFiles())
    {
        if (path == warm.getFullPathName())
            warmId = id;
        if (path == gone.getFullPathName())
            goneId = id;
    }

    // The presets are numbered from 2: 0 is what a popup menu returns when it is dismissed, and 1
    // is the save item. An id still at 0 here would mean that the file was not found.
    ASSERT_GT (warmId, 1);
    ASSERT_GT (goneId, 1);

    // The file vanished after the menu was built: nothing loads, the user hears why.
    ASSERT_TRUE (gone.deleteFile());
    bar.handleMenuResult (goneId);
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Error loading preset");
    EXPECT_EQ (notices.shown[0].message, "Error, file  does not exist!");
    // A failed load must leave the name as it was, not only the state.
    EXPECT_EQ (effect->getPresetName(), "A");

    // A dismissed menu opens no chooser.
    bar.handleMenuResult (0);
    EXPECT_EQ (choosersShown, 0);

    bar.handleMenuResult (warmId);
    // Still the one notice from the vanished file: a load that works says nothing.
    EXPECT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (effect->getPresetName(), "Warm");
    EXPECT_EQ ((int) effect->getState()["marker"], 7);

    bar.handleMenuResult (EditorEffectMenuBarPresetButtons::saveItemId);
    EXPECT_EQ (choosersShown, 1);

    const auto menu = bar.buildMenu();
    // The iterator refers to the menu, which therefore has to be a named object that outlives it.
    // By default it walks the top level only, so "Load" comes next and not its contents.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Save preset...");
    EXPECT_EQ (items.getItem().itemID, 1);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Load");
    EXPECT_NE (items.getItem().subMenu, nullptr);
}

TEST_F (FrameFixture, SteppingFollowsTheFolderNumberingAndStopsAtTheEnds)
{
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notices;

    auto* effect = docktest::addNamedEffect (track, "PANNER", "A");
    const auto folder = getUserEffectPresetFolder (*effect);
    folder.deleteRecursively();

    for (auto [name, marker] : { std::pair { "One", 1 }, std::pair { "Two", 2 }, std::pair { "Three", 3 } })
        writeFramePreset (folder, name, effect->getType(), marker);

    EditorEffectMenuBarPresetButtons bar (*effect);

    // Natural order: One, Three, Two. No preset loaded counts as the first.
    const char* expected[] = { "Three", "Two", "Two", "Three", "One", "One" };
    // Starting as if at One, the two steps forward reach Three and Two, and the third stays on
    // Two. Going back gives Three and One, and the last stays on One. The ends hold; there is no
    // wrapping round.
    const int steps[] = { 1, 1, 1, -1, -1, -1 };

    for (int i = 0; i < 6; ++i)
    {
        bar.stepPreset (steps[i]);
        EXPECT_EQ (effect->getPresetName(), expected[i]) << "step " << i;
    }

    // Running into either end is not an error and must not bother the user.
    EXPECT_TRUE (notices.shown.empty());
}

TEST_F (FrameFixture, EachPresetLoadIsOneUndoStepOfItsOwn)
{
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notices;

    auto* effect = docktest::addNamedEffect (track, "PANNER", "A");
    const auto folder = getUserEffectPresetFolder (*effect);
    folder.deleteRecursively();
    writeFramePreset (folder, "One", effect->getType(), 1);
    writeFramePreset (folder, "Two", effect->getType(), 2);
    EditorEffectMenuBarPresetButtons bar (*effect);
    auto& undo = session.undoManager;

    // An edit made just before: undoing a load must leave it in place.
    undo.beginNewTransaction ("edit");
    // Written through the undo manager, so it belongs to the "edit" step. A load that opened no
    // step of its own would join it, and one undo would take back both.
    effect->getState().setProperty ("marker", 9, &undo);

    bar.stepPreset (1); // no preset loaded counts as the first, One
    ASSERT_EQ (effect->getPresetName(), "Two");
    bar.getPresetFolder().rescan();
    int oneId = 0;

    for (const auto& [id, path] : bar.getPresetFolder().getPresetFiles())
        if (juce::File (path).getFileNameWithoutExtension() == "One")
            oneId = id;

    // The first load came from stepping and this one comes from the menu, so both ways of loading
    // are checked for a step of their own.
    bar.handleMenuResult (oneId);
    ASSERT_EQ (effect->getPresetName(), "One");
    EXPECT_EQ (undo.getUndoDescription(), "load preset");

    // The state went from A with 9 to Two with 2 to One with 1, so the undos pass through the same
    // pairs backwards. Name and marker must return together.
    const struct
    {
        const char* name;
        int marker;
    } afterEachUndo[] = { { "Two", 2 }, { "A", 9 } };

    for (const auto& expected : afterEachUndo)
    {
        SCOPED_TRACE (expected.name);
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (effect->getPresetName(), expected.name);
        EXPECT_EQ ((int) effect->getState()["marker"], expected.marker);
    }

    // Both loads are undone, and the edit is still there to be undone next.
    EXPECT_EQ (undo.getUndoDescription(), "edit");
}

TEST_F (FrameFixture, SavingOverAPresetReplacesItOnlyAfterACompleteWrite)
{
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notices;

    auto* effect = docktest::addNamedEffect (track, "FILTER_SIMPLE", "A");
    const auto folder = getUserEffectPresetFolder (*effect);
    folder.deleteRecursively();
    const auto existing = writeFramePreset (folder, "Keep", effect->getType(), 5);
    // The exact text is kept, because the failed save below must not change the file in any way.
    const auto oldText = existing.loadFileAsString();

    EditorEffectMenuBarPresetButtons bar (*effect);
    // Keeps the callback that the bar passes to the chooser. The test plays the user by calling
    // it, and can do so more than once for a single opening of the dialog.
    std::function<void (const juce::File&)> answer;
    bar.setSaveChooser ([&] (const juce::File&, std::function<void (const juce::File&)> onChosen) { answer = onChosen; });

    // A write that breaks off half-way, as on a full disk.
    juce::File writtenTo;
    bar.setPresetWriter ([&] (const juce::File& file, const juce::ValueTree&)
                         {
                             writtenTo = file;
                             // Leaves broken XML behind before reporting the failure, so a bar
                             // that wrote straight to the chosen file would have destroyed the old
                             // preset.
                             file.replaceWithText ("<FILTER_SIMPLE mar");
                             return juce::Result::fail ("Save failed to " + file.getFullPathName());
                         });

    // Differs from the 5 in the file, so the marker read back later tells whether the save went
    // through.
    effect->getState().setProperty ("marker", 9, nullptr);
    bar.openSaveDialog();
    ASSERT_TRUE (answer != nullptr);
    answer (existing);

    // The writer must be handed another file than the chosen one, and that file must be gone after
    // the failure.
    EXPECT_NE (writtenTo, existing);
    EXPECT_EQ (existing.loadFileAsString(), oldText);
    EXPECT_FALSE (writtenTo.exists());
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Error Saving Preset");
    // The writer's message names the file it was given, but the user must be told the path that
    // was chosen.
    EXPECT_EQ (notices.shown[0].message, "Save failed to " + existing.getFullPathName());
    // The effect takes the new name and file only after a save that worked.
    EXPECT_EQ (effect->getPresetName(), "A");
    EXPECT_EQ (effect->getPresetFile(), juce::String());

    // The real writer replaces it.
    bar.setPresetWriter ({});
    // The empty function set above brings back the built-in writer. The dialog is not opened
    // again; the callback kept from before is simply answered a second time.
    answer (existing);
    EXPECT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ ((int) readEffectPresetFile (existing)["marker"], 9);
    // The saved file carries the preset's name as a property, taken from the name of the file.
    EXPECT_EQ (readEffectPresetFile (existing)["_presetname"].toString(), "Keep");
    EXPECT_EQ (effect->getPresetName(), "Keep");
    EXPECT_EQ (effect->getPresetFile(), existing.getFullPathName());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted again with hidden files included, since a leftover intermediate file could be a
    // hidden one.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A new file is written by the effect itself.
    const auto fresh = folder.getChildFile ("Fresh.preset");
    answer (fresh);
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_EQ (effect->getPresetName(), "Fresh");
}

TEST_F (FrameFixture, EffectDeletedWhileTheChooserIsOpenWritesNothing)
{
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notices;

    auto* effect = docktest::addNamedEffect (track, "DELAY", "A");
    // Worked out now, because it needs the effect, which is gone by the time the chooser is
    // answered.
    const auto target = getUserEffectPresetFolder (*effect).getChildFile ("Late.preset");

    EditorEffectMenuBarPresetButtons bar (*effect);
    std::function<void (const juce::File&)> answer;
    bar.setSaveChooser ([&] (const juce::File&, std::function<void (const juce::File&)> onChosen) { answer = onChosen; });
    bar.openSaveDialog();
    ASSERT_TRUE (answer != nullptr);

    // The bar and its callback outlive the effect here. The bar has to notice the removal by
    // itself before it writes anything.
    track.removeEffectStateAt (0);
    answer (target);

    EXPECT_FALSE (target.exists());
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Error Saving Preset");
    EXPECT_EQ (notices.shown[0].message, "Effect has been removed.");

    // An empty file is how a cancelled chooser answers. It is silent even though the effect is
    // gone, so no second notice about the removal appears.
    answer (juce::File()); // cancelled: nothing more
    EXPECT_EQ (notices.shown.size(), 1u);
}

//==============================================================================
TEST (VerticalSelectionSliderPicture, SecondOptionAtOneIsDrawnAtTheTopInTheAccent)
{
    juce::UndoManager undo;
    juce::ValueTree state ("DELAY");
    EffectSelectionValue sync ("sync", "Sync", state, &undo, { "BPM Sync", "Free" });
    // The value is the index of the option, so 1.0 selects "Free".
    sync.getValueObject().setValue (1.0);

    const juce::Colour accent (0xfff2ca74);
    VerticalSelectionSlider slider (sync, accent);
    slider.setBounds (0, 0, 90, 60);
    // A step of 1 lets the slider rest on whole option indices only.
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getSelectedOption(), 1);

    auto image = imagecheck::makeClearImage (90, 60);
    {
        // The inner scope ends the graphics context before pixels are read from the image.
        juce::Graphics g (image);
        slider.paint (g);
    }

    // The last two arguments are the number of options and the index of one. Index 1 has its box
    // at the top and index 0 at the bottom, as a vertical slider grows upwards.
    const auto freeBox = VerticalSelectionSlider::getLabelBox (90, 60, 2, 1).toNearestInt();
    const auto syncBox = VerticalSelectionSlider::getLabelBox (90, 60, 2, 0).toNearestInt();
    EXPECT_LT (freeBox.getY(), 2);
    EXPECT_NEAR (syncBox.getY(), 44.5, 0.6); // centred on the bottom thumb position: 44 + 8 − 7.5

    const auto count = [&image] (Rect area, std::function<bool (juce::Colour)> test)
    { return imagecheck::countPixels (image.getClippedImage (area), test); };
    // The wide tolerance also takes in text pixels whose colour is slightly off the accent through
    // smoothing.
    const auto isAccent = [accent] (juce::Colour c) { return imagecheck::coloursAreClose (c, accent, 40); };
    // The accent has a blue of 116, well under the limit of 200, so text drawn in the accent
    // cannot be counted as grey. The alpha limit leaves out the empty background.
    const auto isGreyText = [] (juce::Colour c) { return c.getAlpha() > 40 && c.getRed() > 200 && c.getBlue() > 200; };

    // The limits only ask that some text was drawn, so they do not depend on the exact shapes of
    // the letters.
    EXPECT_GT (count (freeBox, isAccent), 15);
    EXPECT_EQ (count (syncBox, isAccent), 0);
    EXPECT_GT (count (syncBox, isGreyText), 15);

    // The thumb sits at the top of the track.
    EXPECT_TRUE (isAccent (image.getPixelAt (8, 8)));
    // The lower point is the centre of the bottom thumb position, 44 + 8 = 52. It must not show
    // the accent while the thumb is at the top.
    EXPECT_FALSE (isAccent (image.getPixelAt (8, 52)));
}
