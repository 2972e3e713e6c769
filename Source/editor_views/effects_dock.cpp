/*
 * Builds frames for a track's effects, lays them out in a scrolling strip and turns clicks, menu
 * picks and drops into edits of that track. Control runs in a loop: a handler changes the track,
 * the track's effectsChanged() callback rebuilds the frames and lays them out again, and the
 * handler then selects the entry it wants shown. The selection is an index into the track's
 * entries, and the loop editor is told which lane belongs to it. A rebuild deletes the old frames,
 * so no pointer to a frame may be kept across a track edit. A second small component paints a hint
 * and hides the dock area when clicked.
 */
#include "effects_dock.h"

#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>
#include <editor/effect_preset.h>
#include <foundation/sv_log_event.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

namespace
{
const char* const effectsDockTooltip = "Add an effect to the loop editor track";

// The states are tested in order: disabled, then highlighted, then plain. A disabled button
// therefore shows no highlight under the mouse.
juce::Colour effectsDockSquareButtonFill (const juce::Button& button, bool highlighted)
{
    auto colour = SvColours::effectsDockAddHideButtonBg;

    auto enabled = button.isEnabled();

    // Stops at the first disabled parent, so a button inside a disabled dock is dimmed as well.
    for (auto* parent = button.getParentComponent(); enabled && parent != nullptr; parent = parent->getParentComponent())
        enabled = parent->isEnabled();

    // Keeps 30 percent of the colour's own alpha: 200 becomes 60.
    if (! enabled)
        return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.3f)));

    // contrasting() overlays black or white, which would make a fully transparent colour visible,
    // so such a colour is returned unchanged.
    if (highlighted && colour.getAlpha() != 0)
        return colour.contrasting (0.1f);

    return colour;
}
} // namespace

//==============================================================================
EffectsDock::AddEffectButton::AddEffectButton() : juce::Button ("addEffect") {}

void EffectsDock::AddEffectButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.fillAll (effectsDockSquareButtonFill (*this, highlighted));

    // The plus fills a 15 by 15 square raised 2 pixels above the centre: in a 30 by 195 column x
    // is 7.5 and y is 88. Each bar is 3 thick and starts 6 in, so it crosses the middle of the
    // other.
    const auto x = (float) (getWidth() - 15) / 2.0f;
    const auto y = (float) (getHeight() - 15) / 2.0f - 2.0f;
    g.setColour (SvColours::effectsDockAddHideButtonFg);
    g.fillRect (x, y + 6.0f, 15.0f, 3.0f);
    g.fillRect (x + 6.0f, y, 3.0f, 15.0f);
}

EffectsDock::AlsoAddEffectButton::AlsoAddEffectButton() : juce::Button ("Add Effect") {}

void EffectsDock::AlsoAddEffectButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // An amount of 0 leaves the colour as it is, so one expression serves both states.
    const auto colour = SvColours::effectsDockAddHideButtonFg.contrasting (highlighted ? 0.5f : 0.0f);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f, 1.0f);

    const juce::Font font (15.0f);
    const auto fh = font.getHeight();
    const juce::String label ("Add Effect");
    const auto tw = font.getStringWidthFloat (label);
    // Icon and label are centred as one block: a square as wide as the font is high, then the text
    // with 4 spare pixels. In a 140-pixel button with a 15-pixel font and a label 71 wide, the
    // block is 90 wide, left is 25, and the text runs from 40 to 115.
    const auto left = (w - (fh + tw + 4.0f)) / 2.0f;
    const auto top = (h - (fh + 2.0f)) / 2.0f;

    // Without the icon set the button still shows its outline and label.
    if (auto* icons = SvCustomIcons::getInstance())
        icons->drawIcon (g, SvCustomIcons::getIconIdForName ("plus"), { left - 2.0f, top - 2.0f, fh + 4.0f, fh + 6.0f }, &colour);

    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (left + fh, top, tw + 4.0f, fh + 2.0f), juce::Justification::centredRight, false);
}

EffectsDock::HideDockButton::HideDockButton() : juce::Button ("hideDock") {}

void EffectsDock::HideDockButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.fillAll (effectsDockSquareButtonFill (*this, highlighted));

    // The chevron points down and is 15 wide and 7.5 high; both offsets subtract that size before
    // halving, which centres it.
    const auto x = (float) (getWidth() - 15) / 2.0f;
    const auto y = ((float) getHeight() - 7.5f) / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (x, y);
    chevron.lineTo (x + 7.5f, y + 7.5f);
    chevron.lineTo (x + 15.0f, y);
    g.setColour (SvColours::effectsDockAddHideButtonFg);
    g.strokePath (chevron, juce::PathStrokeType (3.0f));
}

//==============================================================================
EffectsDock::EffectsDock (const AppServices& servicesToUse, LoopEditor& editorToUse, EditorTrack& trackToShow)
    : services (servicesToUse), loopEditor (editorToUse), track (&trackToShow)
{
    setName ("EffectsDock");
    addButton.setTooltip (effectsDockTooltip);
    alsoAddButton.setTooltip (effectsDockTooltip);
    hideButton.setTooltip ("Hide the effects dock.  Click FX EDIT to reopen it.");

    // From here the track reports its edits through effectsChanged() and its end through
    // trackBeingDeleted().
    track->addListener (this);

    // The casts give the braced list a single element type, which the loop needs because the three
    // buttons are of different classes.
    for (auto* button : { (juce::Button*) &addButton, (juce::Button*) &alsoAddButton, (juce::Button*) &hideButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (scrollBarThickness);
    // The bar stays visible even when all frames fit, since resized() sets aside its height in
    // every case.
    viewport.getHorizontalScrollBar().setAutoHide (false);
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::trackColourId, SvColours::effectsDockBg.contrasting (0.15f));
    addAndMakeVisible (viewport);
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);

    // The hide button sits at the dock's right end, beside the viewport, so it hides nothing.
    hideButton.toFront (false);
    // Comes last because it uses the viewport content and the buttons set up above. It also calls
    // the loop editor, so that object must be ready to show a lane while the dock is still being
    // constructed.
    rebuildSlots();
}

// Takes the dock apart from the outside in: the loop editor lets go of the region editor, the
// listeners are removed, the components are detached, and only then are the frames deleted.
EffectsDock::~EffectsDock()
{
    loopEditor.showRegionEditor (nullptr);

    for (auto* button : { (juce::Button*) &addButton, (juce::Button*) &alsoAddButton, (juce::Button*) &hideButton })
        button->removeListener (this);

    // Null when the track went first; trackBeingDeleted() has then already removed the listener.
    if (track != nullptr)
        track->removeListener (this);

    for (auto* slot : slots)
        slot->removeContainerListener (this);

    viewport.setViewedComponent (nullptr, false);
    content.removeAllChildren();
    removeAllChildren();
    slots.clear();
}

//==============================================================================
void EffectsDock::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto top = juce::jmin (h, 4);
    // At a width of 800 the viewport covers 5 to 760 and the hide button 765 to 795, which leaves
    // a gap of 5 on both sides of the button. The clamps to 0 keep a very narrow dock from getting
    // negative sizes.
    viewport.setBounds (slotGap, top, juce::jmax (w - slotGap - hideButtonWidth - 2 * slotGap, 0),
                        contentHeight + scrollBarThickness);
    hideButton.setBounds (juce::jmax (w - hideButtonWidth - slotGap, 0), top, hideButtonWidth, contentHeight);

    // The content is as wide as all frames with their gaps plus the "+" column. Frames of 200 and
    // 150 give 30 + 205 + 155 = 390; the loop below then ends with x at 360, leaving exactly the
    // 30 pixels of the column.
    int total = addColumnWidth;

    for (auto* slot : slots)
        total += slot->getPreferredWidth() + slotGap;

    // Read before the content changes size and put back after the layout, so that adding or
    // removing a frame does not make the strip jump.
    const auto position = viewport.getViewPosition();
    content.setSize (total, viewport.getHeight() - scrollBarThickness);

    int x = 0;

    for (auto* slot : slots)
    {
        // The width is limited to what is left of the total, so a frame cannot reach past the
        // content.
        const auto width = juce::jmax (0, juce::jmin (slot->getPreferredWidth(), total - x));
        slot->setBounds (x, 0, width, content.getHeight());
        x += width;
        x += juce::jmax (0, juce::jmin (slotGap, total - x));
    }

    addButton.setBounds (x, 0, addColumnWidth, content.getHeight());
    viewport.setViewPosition (position);

    alsoAddButton.setBounds ((w - 140) / 2, (h - 30) / 2, 140, 30);
}

void EffectsDock::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::effectsDockBg);
}

// The drop marker is drawn here and not in paint(), because the viewport and its frames would
// cover it there.
void EffectsDock::paintOverChildren (juce::Graphics& g)
{
    if (! dragOver)
        return;

    int x = 0;

    // Mirrors getInsertionIndex(): a valid index marks the left edge of that frame, -1 the right
    // edge of the last one, and an empty dock is marked at 0.
    if (juce::isPositiveAndBelow (dropIndex, slots.size()))
        x = slots[dropIndex]->getX();
    else if (! slots.isEmpty())
        x = slots.getLast()->getRight();

    // Frame positions are in content pixels, so the scroll offset comes off first. A marker that
    // lands outside the dock is not drawn.
    x -= viewport.getViewPositionX();

    if (x < 0 || x > getWidth())
        return;

    g.setColour (SvColours::effectsDockBg.contrasting (0.3f));
    g.drawLine ((float) x + 2.5f, 10.0f, (float) x + 2.5f, (float) getHeight() - 10.0f, 2.0f);
}

//==============================================================================
void EffectsDock::rebuildSlots()
{
    // Rebuilds everything from the track instead of patching single frames, so the same code
    // serves adding, removing, moving, undo and the loss of the track.
    for (auto* slot : slots)
        slot->removeContainerListener (this);

    slots.clear();
    const auto numEffects = track != nullptr ? track->getNumEffects() : 0;

    for (int i = 0; i < numEffects; ++i)
    {
        auto* entry = track->getEffectEntry (i);

        if (entry == nullptr || entry->getEffect() == nullptr)
            continue;

        auto container = std::make_unique<EffectEditorContainer> (*track, *entry->getEffect());

        // A container that ends up without an effect is dropped here, before it is registered
        // anywhere; the unique_ptr deletes it.
        if (container->getEffect() == nullptr)
            continue;

        container->addContainerListener (this);
        content.addAndMakeVisible (*container);
        content.addAndMakeVisible (addButton); // stays on top of the frames
        // The array owns the frame from here on, and clear() is what deletes it.
        slots.add (container.release());
    }

    // Without a track there is nothing to add to.
    addButton.setVisible (numEffects > 0);
    alsoAddButton.setVisible (track != nullptr && numEffects == 0);

    // Undo and redo rebuild the entries: the lane must not keep pointing at a deleted one. While
    // a removal is under way its own selection rule follows.
    if (! removingEffect && selectedIndex >= numEffects)
        selectedIndex = -1;

    // A new dock starts with selectedIndex 0, so opening one on a track with effects shows the
    // first effect's lane. On an empty track the check above has already turned 0 into -1, and the
    // lane is cleared.
    loopEditor.showEffectLane (selectedIndex >= 0 && track != nullptr ? track->getEffectEntry (selectedIndex)
                                                                      : nullptr);
    updateSelectionMarks();
}

void EffectsDock::updateSelectionMarks()
{
    // With selectedIndex at -1 no index matches, so all frames lose their mark.
    for (int i = 0; i < slots.size(); ++i)
        slots[i]->setSelected (i == selectedIndex);
}

void EffectsDock::selectEffectEntry (EditorTrackEffect* entry)
{
    // The index is looked up afresh each time, so callers may pass an entry whose position has
    // just changed. Without a track or an entry it becomes -1 and the lane is cleared.
    selectedIndex = entry != nullptr && track != nullptr ? track->indexOfEffectEntry (entry) : -1;
    loopEditor.showEffectLane (selectedIndex >= 0 ? entry : nullptr);
    repaint();
    updateSelectionMarks();
}

//==============================================================================
void EffectsDock::buttonClicked (juce::Button* button)
{
    if (button == &hideButton)
    {
        if (services.messageBus != nullptr)
            services.messageBus->post<HideDockMessage>();
    }
    else if (button == &addButton || button == &alsoAddButton)
    {
        showPresetMenu();
    }
}

void EffectsDock::showPresetMenu()
{
    // The menu's callback can run after the dock is gone. The SafePointer turns null when the dock
    // is deleted, and the pick is then ignored.
    juce::Component::SafePointer<EffectsDock> safeThis (this);

    presetMenu->show (*this,
                      [safeThis] (const juce::File& file)
                      {
                          if (safeThis != nullptr)
                              safeThis->addEffectFromPreset (file);
                      });
}

void EffectsDock::addEffectFromPreset (const juce::File& presetFile)
{
    // The file's own name: a path split at backslashes would name the whole path on Linux.
    const auto name = presetFile.getFileNameWithoutExtension();
    auto tree = readEffectPresetFile (presetFile);

    // Only an invalid tree yields no effect (an unknown type gets a stand-in). The transaction
    // begins before the effect is built, since building it already records undoable edits.
    if (track == nullptr || ! tree.isValid())
        return;

    // The manager from the services comes first and the track's own is the fallback; with neither,
    // the effect is added without a transaction.
    if (auto* undo = services.undoManager != nullptr ? services.undoManager : track->getUndoManager())
        undo->beginNewTransaction ("add effect");

    auto newEffect = createEffect (tree, track->getUndoManager(), name, presetFile.getFullPathName());

    if (newEffect == nullptr)
        return;

    // release() hands the effect over, so the raw pointer is kept to find its entry afterwards,
    // and the name is read while the effect is certainly alive.
    auto* added = newEffect.get();
    const auto displayName = added->getName();
    track->addEffect (newEffect.release());
    selectEffectEntry (track->findEffectEntry (added));

    LogEvent ({}, Criticality::info, "add_effect", "effects_dock", 314).withAdditionalData (displayName).post();
}

void EffectsDock::effectsChanged (EditorTrack& changed)
{
    if (&changed != track)
        return;

    // The new frames have no bounds until resized() places them, so the order matters.
    rebuildSlots();
    resized();
}

void EffectsDock::trackBeingDeleted (EditorTrack& deleted)
{
    if (&deleted != track)
        return;

    // The frames work on the track and its effects: they go now, while both are still whole.
    track->removeListener (this);
    // Cleared before the rebuild, which then counts no effects: it deletes all frames, hides both
    // add buttons and clears the lane.
    track = nullptr;
    selectedIndex = -1;
    rebuildSlots();
    resized();
    repaint();
}

void EffectsDock::effectClicked (EditorEffect* clicked)
{
    if (track != nullptr)
        selectEffectEntry (track->findEffectEntry (clicked));
}

void EffectsDock::removeEffectRequested (EditorEffect* toRemove)
{
    // A null effect, one from another track or a lost track all give -1, and nothing is changed.
    const auto index = toRemove != nullptr && track != nullptr ? track->indexOfEffect (toRemove) : -1;

    if (index < 0)
        return;

    if (auto* undo = services.undoManager != nullptr ? services.undoManager : track->getUndoManager())
        undo->beginNewTransaction ("delete effect");

    {
        // Keeps rebuildSlots() from dropping the selection during the removal. With three effects
        // and index 2 selected, two remain, and the check there would otherwise set -1 before the
        // step below can use the old index.
        const juce::ScopedValueSetter<bool> removing (removingEffect, true);
        track->removeEffectStateAt (index);
    }

    // Removing the selected last of three turns 2 into 1, the new last. Index 0 stays 0 and so
    // names the effect that moved up, or nothing when the track is now empty.
    if (selectedIndex >= 1)
        --selectedIndex;

    selectEffectEntry (juce::isPositiveAndBelow (selectedIndex, track->getNumEffects())
                           ? track->getEffectEntry (selectedIndex)
                           : nullptr);
}

//==============================================================================
int EffectsDock::getInsertionIndex (int x) const
{
    // The frame whose middle lies right of the pointer is the one to insert before. For a first
    // frame 200 wide in an unscrolled dock, x = 99 gives 0, while x = 100 goes on to the next
    // frame.
    const auto px = x + viewport.getViewPositionX();

    for (int i = 0; i < slots.size(); ++i)
        if (px < slots[i]->getX() + slots[i]->getWidth() / 2)
            return i;

    return -1;
}

bool EffectsDock::isInterestedInDragSource (const SourceDetails& details)
{
    return track != nullptr && details.description.toString() == "effect";
}

void EffectsDock::itemDragMove (const SourceDetails& details)
{
    // Set on each move, since itemDragEnter() does nothing.
    dragOver = true;
    dropIndex = getInsertionIndex (details.localPosition.x);
    repaint();
}

void EffectsDock::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void EffectsDock::itemDropped (const SourceDetails& details)
{
    // Worked out again from the drop position, so it does not depend on the last itemDragMove().
    // The cast below gives null when the source component is gone or is no effect frame.
    const auto insertAt = getInsertionIndex (details.localPosition.x);
    auto* source = dynamic_cast<DraggableEffect*> (details.sourceComponent.get());

    if (source != nullptr && isInterestedInDragSource (details))
        dropEffect (*source, insertAt, juce::ModifierKeys::getCurrentModifiers().isAltDown());

    // The dragged frame may be gone now (its track was rebuilt): only the dock is used from here.
    dragOver = false;
    repaint();
}

bool EffectsDock::dropEffect (const DraggableEffect& source, int insertionIndex, bool copy)
{
    // Everything needed is read from the source first: removing the dragged effect rebuilds its
    // dock, which deletes the dragged frame.
    auto* dragged = source.getEffect();
    auto* sourceTrack = source.getTrack();

    // All refusals return before the transaction begins, so a rejected drop leaves the undo
    // history alone.
    if (dragged == nullptr || sourceTrack == nullptr || track == nullptr)
        return false;

    auto* entry = sourceTrack->findEffectEntry (dragged);

    if (entry == nullptr)
        return false;

    // Its own step: without it the drop would merge into whatever was done before.
    if (auto* undo = services.undoManager != nullptr ? services.undoManager : track->getUndoManager())
        undo->beginNewTransaction (copy ? "copy effect" : "move effect");

    // The copy's lane lies on this dock's track, whichever track the original came from.
    auto* undoManager = track->getUndoManager();
    auto copyEntry = std::make_unique<EditorTrackEffect> (dragged->clone (undoManager), entry->getSequence().clone (false),
                                                          undoManager, track);
    auto* inserted = copyEntry.get();
    track->insertEffectEntry (copyEntry.release(), insertionIndex);

    // The copy goes in before the original comes out. Moving C to the front of A, B, C first gives
    // C', A, B, C, where C is at 3; its old index 2 would now remove B.
    if (! copy)
    {
        // Looked up after the insertion: an index taken before it can name the copy or a neighbour.
        const auto draggedIndex = sourceTrack->indexOfEffect (dragged);

        if (draggedIndex >= 0)
            sourceTrack->removeEffectStateAt (draggedIndex);
    }

    // Selected by pointer once both edits are done, so the index is that of the final order.
    selectEffectEntry (inserted);
    return true;
}

//==============================================================================
DummyEffectsDock::DummyEffectsDock (const AppServices& servicesToKeep) : services (servicesToKeep)
{
    setName ("dummyDock");
}

DummyEffectsDock::~DummyEffectsDock() = default;

void DummyEffectsDock::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::effectsDockBg);
    g.setColour (SvColours::effectsDockAddHideButtonBg);
    g.setFont (20.0f);
    g.drawText (hintText, getLocalBounds(), juce::Justification::centred, true);
}

void DummyEffectsDock::mouseUp (const juce::MouseEvent&)
{
    // Posts the same message as the dock's hide button; without a bus the click does nothing.
    if (services.messageBus != nullptr)
        services.messageBus->post<EffectsDock::HideDockMessage>();
}
