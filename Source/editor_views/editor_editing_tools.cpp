/*
 * Turns mouse gestures on a lane into edits of its regions, one class for each tool. A press or
 * click looks up what lies under the pointer, opens a named undo transaction and, for the slip,
 * volume and pitch tools, notes the value the gesture starts from. Their drags compute the new
 * value from that start and the whole distance since the press, so rounding does not add up from
 * event to event. The helpers in the unnamed namespace share the hit test, the undo step and the
 * unit conversions among the tools.
 */
#include "editor_editing_tools.h"

#include "editor_tool_operations.h"

#include <ui/sv_custom_icons.h>
#include <ui/sv_icon_cursor.h>

#include <cmath>

namespace
{
/** The audio region at the beat time of the event's whole-pixel x, or null. */
AudioRegion* audioRegionAt (RegionSequenceEditor& lane, const juce::MouseEvent& e)
{
    auto* sequence = lane.getRegionSequence();

    if (sequence == nullptr)
        return nullptr;

    // The position is not snapped, so the region picked is the one really under the pointer. The
    // cast gives null both where there is no region and where the region is of another kind;
    // callers treat the two alike.
    return dynamic_cast<AudioRegion*> (sequence->getRegionAt (lane.xToBeats ((int)e.position.x, false)));
}

// Has to run before the first change of a gesture: what the undo manager performs from here on is
// grouped under this name until the next transaction begins. Without an undo manager the edit
// still goes ahead.
void beginStep (RegionSequenceEditor& lane, const char* name)
{
    if (auto* undoManager = lane.getOwner().getUndoManager())
        undoManager->beginNewTransaction (name);
}

void repaintRegion (RegionSequenceEditor& lane, EditorRegion& region)
{
    if (auto* component = lane.getComponentFor (region))
        component->repaint();
}

/** Beats of a pixel distance at the lane's scale and tempo. */
double pixelsToBeats (RegionSequenceEditor& lane, int pixels)
{
    const auto width = lane.getWidth();

    // A lane without a width has no usable scale; 0 leaves a dragged value where it was at the
    // press.
    if (width <= 0)
        return 0.0;

    // Taken as the difference of two positions, so that the time at the lane's left edge cancels
    // out. With 4 s at the left edge, 100 pixels a second and 120 bpm, 50 pixels give 9 - 8 = 1
    // beat.
    return lane.secondsToBeats (lane.xToSeconds ((double)pixels)) - lane.secondsToBeats (lane.xToSeconds (0.0));
}

/** The source's length in beats at the region's tempo. */
double sourceLengthInBeats (const AudioRegion& region, const EditorAudio& source)
{
    if (source.getSpec().timebase.tempo > 0.0)
        return source.getLengthInBeats();

    // A source without a tempo is measured at the region's: 3 s at 120 bpm are 6 beats. If the
    // region has none either, a second counts as a beat.
    const auto tempo = region.getTiming().tempo;
    return tempo > 0.0 ? source.getLengthInSeconds() * tempo / 60.0 : source.getLengthInSeconds();
}

// Draws the icon twice, as it is over the full 20 pixels and then as a white copy inset by 2, so
// that a rim of the first stays visible around the second. Without the icon the default cursor is
// returned.
juce::MouseCursor makePitchCursor()
{
    auto* icons = SvCustomIcons::getInstance();
    auto icon = icons != nullptr ? icons->getDrawable (-936) : nullptr;

    if (icon == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the graphics context before the image is handed to the cursor.
        juce::Graphics g (image);
        icon->drawWithin (g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::RectanglePlacement::stretchToFit, 1.0f);
        // Recoloured on a copy, as the drawable from the icon set is not this function's to
        // change.
        auto white = icon->createCopy();
        white->replaceColour (juce::Colours::black, juce::Colours::white);
        white->drawWithin (g, {2.0f, 2.0f, 16.0f, 16.0f}, juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    return juce::MouseCursor (juce::ScaledImage (image, 1.0), {10, 10});
}
} // namespace

//==============================================================================
SplitToolOperation::SplitToolOperation (RegionSequenceEditor& l) : lane (l), cursor (makeIconCursor (0xf0c4, {19, 10}))
{
}

void SplitToolOperation::mouseMove (const juce::MouseEvent& e)
{
    lane.setMouseCursor (cursor);
    lane.showEditCursorAt (lane.xToSeconds (e.position.x));
}

void SplitToolOperation::mouseExit (const juce::MouseEvent&)
{
    lane.hideEditCursor();
}

void SplitToolOperation::mouseUp (const juce::MouseEvent& e)
{
    auto* sequence = lane.getRegionSequence();

    if (sequence == nullptr)
        return;

    beginStep (lane, "split region");
    // Snapped, unlike the hit test in audioRegionAt(). The pixel is also rounded rather than cut
    // off: 100.6 counts as 101 here and as 100 there.
    sequence->splitAt (lane.xToBeats (juce::roundToInt (e.position.x), true));
}

//==============================================================================
SlipToolOperation::SlipToolOperation (RegionSequenceEditor& l) : lane (l), cursor (makeIconCursor (0xf07e, {10, 10}))
{
}

SlipToolOperation::~SlipToolOperation()
{
    // A tool destroyed in mid-gesture would otherwise leave the pointer hidden and unbounded.
    // There is no event here, so null stands in for it.
    endGesture (nullptr);
}

void SlipToolOperation::mouseDown (const juce::MouseEvent& e)
{
    region = audioRegionAt (lane, e);

    // The gesture needs all three: the region to change, its component to place the call-out by,
    // and its audio to show. Clearing the region is what turns the following drags into no-ops.
    if (region == nullptr || lane.getComponentFor (*region) == nullptr || region->getSourceAudio() == nullptr)
    {
        region = nullptr;
        return;
    }

    beginStep (lane, "slip region");

    // One unit throughout: beats, also for a source without a tempo of its own, whose stored
    // offset is seconds.
    startOffsetAtPress = region->getStartOffset (true);

    thumbnail = std::make_unique<SubRegionThumbnailComponent> (region->getSourceAudio());
    thumbnail->setSize (thumbnailWidth, thumbnailHeight);
    // The box refers to the thumbnail, so the thumbnail must exist and have its size first. The
    // lane is passed as the parent component.
    callOut = std::make_unique<juce::CallOutBox> (*thumbnail, lane.getComponentFor (*region)->getBounds(), &lane);
    callOut->setVisible (true);
    updateHighlight();

    if (e.source.isMouse())
    {
        // Unbounded movement hides the pointer and lets the drag go on past the screen's edge. The
        // press position is kept so that endGesture() can put the pointer back; other input, such
        // as touch, has no pointer to hide.
        pressScreenPosition = e.getScreenPosition();
        e.source.enableUnboundedMouseMovement (true);
        pointerHidden = true;
    }
}

void SlipToolOperation::mouseDrag (const juce::MouseEvent& e)
{
    if (region == nullptr)
        return;

    const auto source = region->getSourceAudio();

    if (source == nullptr || region->getLength() < RegionSequence::minimumSplitLength)
        return;

    // Dragging right moves the audio right, so the region starts earlier in its source.
    const auto offset = startOffsetAtPress - pixelsToBeats (lane, juce::roundToInt (e.position.x - e.mouseDownPosition.x));
    // The latest start that still leaves minimumSplitLength of the source to play.
    const auto last = sourceLengthInBeats (*region, *source) - RegionSequence::minimumSplitLength;
    // From a start of 2 beats, a drag of 0.5 beats to the right gives 1.5, and one of 3 beats
    // gives -1, which is held at 0. The inner limit of 0 covers a source shorter than
    // minimumSplitLength, for which last is negative.
    region->setStartOffset (offset < 0.0 ? 0.0 : juce::jmax (0.0, juce::jmin (offset, last)));
    updateHighlight();
    repaintRegion (lane, *region);
}

void SlipToolOperation::mouseUp (const juce::MouseEvent& e)
{
    // A click without movement must not write the offset again.
    if (e.position != e.mouseDownPosition)
        mouseDrag (e); // the release may come where no drag event came

    endGesture (&e);
}

void SlipToolOperation::endGesture (const juce::MouseEvent* e)
{
    // The call-out shows the thumbnail without owning it: the box goes first.
    callOut.reset();
    thumbnail.reset();

    // Makes the call harmless when nothing was hidden, as after a press on empty space or when the
    // destructor follows a finished gesture.
    if (pointerHidden)
    {
        pointerHidden = false;
        auto source = e != nullptr ? e->source : juce::Desktop::getInstance().getMainMouseSource();
        source.enableUnboundedMouseMovement (false);
        source.setScreenPosition (pressScreenPosition.toFloat());
    }
}

void SlipToolOperation::updateHighlight()
{
    if (thumbnail == nullptr || region == nullptr)
        return;

    // The thumbnail's selection is set in seconds, the region's values are in beats. At 120 bpm a
    // beat is 0.5 s, so an offset of 2 and a length of 4 mark 1 s to 3 s.
    const auto tempo = lane.getOwner().getTempo();
    const auto toSeconds = tempo > 0.0 ? 60.0 / tempo : 1.0;
    const auto offset = region->getStartOffset (true);
    thumbnail->setSelection (offset * toSeconds, (offset + region->getLength()) * toSeconds);
    thumbnail->repaint();
}

//==============================================================================
MuteToolOperation::MuteToolOperation (RegionSequenceEditor& l) : lane (l), cursor (makeIconCursor (cursorGlyph, {19, 10}))
{
}

void MuteToolOperation::mouseUp (const juce::MouseEvent& e)
{
    // The hit test comes before the step, so a click beside the audio regions opens no
    // transaction.
    if (auto* r = audioRegionAt (lane, e))
    {
        beginStep (lane, "mute region");
        r->setMuted (!r->isMuted());
    }
}

//==============================================================================
VolumeToolOperation::VolumeToolOperation (RegionSequenceEditor& l) : cursor (makeIconCursor (0xf027, {19, 10})), lane (l)
{
}

void VolumeToolOperation::mouseDown (const juce::MouseEvent& e)
{
    // Assigned at each press, also with null, so that a drag begun on empty space cannot change
    // the region of an earlier gesture.
    region = audioRegionAt (lane, e);

    if (region == nullptr)
        return;

    beginStep (lane, "volume change");
    decibelsAtPress = region->getVolumeDecibels();
}

void VolumeToolOperation::mouseDrag (const juce::MouseEvent& e)
{
    if (region == nullptr)
        return;

    // y grows downwards, hence the minus: dragging up makes the region louder. The rate is the
    // drag tool's, so both tools respond alike.
    region->setVolumeDecibels (decibelsAtPress
                               - DragToolOperation::decibelsPerPixel * juce::roundToInt (e.position.y - e.mouseDownPosition.y));
    repaintRegion (lane, *region);
}

void VolumeToolOperation::mouseUp (const juce::MouseEvent& e)
{
    // The release may come where no drag event came (a quick move on a busy machine): the change
    // ends where the button went up.
    if (e.position != e.mouseDownPosition)
        mouseDrag (e);
}

void VolumeToolOperation::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* r = audioRegionAt (lane, e))
    {
        // A gain of 1.0 is 0 dB. No step is begun here, as the mouseDown() of the second click has
        // already opened one.
        r->setVolume (1.0);
        repaintRegion (lane, *r);
    }
}

//==============================================================================
ReverseToolOperation::ReverseToolOperation (RegionSequenceEditor& l) : cursor (makeIconCursor (0xf060, {19, 10})), lane (l)
{
}

void ReverseToolOperation::mouseUp (const juce::MouseEvent& e)
{
    auto* r = audioRegionAt (lane, e);

    if (r == nullptr)
        return;

    beginStep (lane, "reverse");
    r->setReversed (!r->isReversed());

    // The same slice of the source, played backwards, starts as far from the source's end as
    // the region ended from its start.
    if (const auto source = r->getSourceAudio())
    {
        const auto ownTempo = source->getSpec().timebase.tempo > 0.0;
        const auto regionTempo = r->getTiming().tempo;

        if (ownTempo)
        {
            // With a source of 16 beats, a region from 2 with a length of 4 ends at 6 and now
            // starts at 16 - 6 = 10. Reversing again gives 16 - 14 = 2, the first start.
            r->setStartOffset (source->getLengthInBeats() - (r->getStartOffset (true) + r->getLength()));
        }
        else
        {
            // The source's length is known in seconds only, so the mirroring is done in seconds
            // and turned back into beats. At 120 bpm, with 10 s of audio, a region from beat 2 to
            // 6 ends at 3 s; mirrored it starts at 7 s, which is beat 14.
            const auto toSeconds = regionTempo > 0.0 ? 60.0 / regionTempo : 1.0;
            const auto lengthSeconds = source->getLengthInSeconds();
            const auto mirrored = lengthSeconds - (r->getStartOffset (true) + r->getLength()) * toSeconds;
            r->setStartOffset (mirrored / toSeconds);
        }
    }

    // Sent last, when the reversed flag and the offset belong together again.
    if (auto* sequence = lane.getRegionSequence())
        sequence->sendChangeMessage();
}

//==============================================================================
PitchToolOperation::PitchToolOperation (RegionSequenceEditor& l) : lane (l)
{
}

juce::MouseCursor PitchToolOperation::getMouseCursor()
{
    // The result is kept even if it is the default cursor, so a missing icon is not looked for
    // again.
    if (!cursor)
        cursor = makePitchCursor();

    return *cursor;
}

void PitchToolOperation::mouseDown (const juce::MouseEvent& e)
{
    if (lane.getRegionSequence() == nullptr)
        return;

    // Done before the hit test, so the pointer is unbounded even when the press finds no region.
    // That is why mouseUp() goes by the unbounded flag and not by the region.
    pressScreenPosition = e.source.getScreenPosition();
    e.source.enableUnboundedMouseMovement (true);
    unbounded = true;
    region = audioRegionAt (lane, e);

    if (region == nullptr)
        return;

    beginStep (lane, "adjust pitch");
    pitchAtPress = region->getPitch();
}

void PitchToolOperation::mouseDrag (const juce::MouseEvent& e)
{
    if (region == nullptr)
        return;

    // Dragging up 60 pixels gives 0.03 * 60 = 1.8 semitones, rounded to 2 unless Shift is held.
    // The change is rounded, not the resulting pitch: from 0.5 the region goes to 2.5.
    auto semitones = -semitonesPerPixel * juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (!e.mods.isShiftDown())
        semitones = std::round (semitones);

    region->setPitch (pitchAtPress + semitones);
    repaintRegion (lane, *region);
}

void PitchToolOperation::mouseUp (const juce::MouseEvent& e)
{
    if (e.position != e.mouseDownPosition)
        mouseDrag (e); // the release may come where no drag event came

    if (!unbounded)
        return;

    unbounded = false;
    // A copy, because setting the position needs a source that is not const; the copy still stands
    // for the same pointer.
    auto source = e.source;
    source.enableUnboundedMouseMovement (false);
    source.setScreenPosition (pressScreenPosition);
}

void PitchToolOperation::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* r = audioRegionAt (lane, e))
    {
        r->setPitch (0.0);
        repaintRegion (lane, *r);
    }
}

//==============================================================================
DrawToolOperation::DrawToolOperation (RegionSequenceEditor& l) : cursor (makeIconCursor (0xf040, {0, 19})), lane (l)
{
}

void DrawToolOperation::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;

    // Kept unsnapped: snapRange() is given both ends together, here and at each drag.
    anchor = lane.xToBeats (juce::roundToInt (e.position.x), false);
    auto* sequence = lane.getRegionSequence();

    if (sequence == nullptr || sequence->getFactory() == nullptr)
        return;

    // Made with the lane's undo manager, so that its later moves and trims stay in the history.
    // The new region writes its defaults as it is made: the step begins first, so that those
    // writes belong to the drawing rather than to an empty step of their own before it.
    beginStep (lane, "create region");
    auto made = sequence->getFactory()->createNewRegion (sequence->getUndoManager());

    if (made == nullptr)
        return;

    const auto range = lane.snapRange (anchor, anchor);
    made->setPosition (range.getStart());
    made->setEnd (range.getEnd());
    // The state is fetched before ownership moves to the sequence, since made is empty afterwards.
    // It then serves to find the region again in its new place.
    const auto tree = made->getState();
    sequence->addRegion (std::move (made), true);
    region = sequence->getRegion (sequence->indexOfRegionFor (tree));
    drawing = region != nullptr;
}

void DrawToolOperation::mouseDrag (const juce::MouseEvent& e)
{
    if (!drawing || region == nullptr)
        return;

    const auto d = lane.xToBeats (juce::roundToInt (e.position.x), false);
    // The ends are put in order, so drawing works to the left too: from an anchor at 4 to a
    // pointer at 2 the range passed on is 2 to 4.
    const auto range = lane.snapRange (std::min (anchor, d), std::max (anchor, d));
    region->setPosition (range.getStart());
    // Measured from the position the region reports after the move, so that its end falls on the
    // end of the range.
    region->setLength (range.getEnd() - region->getPosition());
}

void DrawToolOperation::mouseUp (const juce::MouseEvent& e)
{
    if (e.position != e.mouseDownPosition)
        mouseDrag (e); // the release may come where no drag event came

    auto* sequence = lane.getRegionSequence();

    if (drawing && region != nullptr && sequence != nullptr)
    {
        // A plain click or a very short drag can leave less than this; the region is then taken
        // out again and its neighbours stay uncut.
        if (region->getLength() >= RegionSequence::minimumSplitLength)
        {
            std::vector<EditorRegion*> others, shortOnes;
            std::vector<std::unique_ptr<EditorRegion>> tails;

            // The list is complete before any region is cut, removed or added, as those steps may
            // change the sequence's order and count.
            for (int i = 0; i < sequence->getNumRegions(); ++i)
                if (sequence->getRegion (i) != region)
                    others.push_back (sequence->getRegion (i));

            for (auto* other : others)
            {
                // What remains of the other region beyond the drawn one comes back as a new
                // region, or null. Drawing 2 to 4 over a region from 0 to 8 leaves 0 to 2 and a
                // tail from 4 to 8. A tail below the minimum length is dropped.
                if (auto tail = other->cutOut (*region); tail != nullptr && tail->getLength() >= EditorRegion::minimumValidLength)
                    tails.push_back (std::move (tail));

                // Catches regions that the drawn one covers wholly or almost wholly.
                if (other->getLength() < EditorRegion::minimumValidLength)
                    shortOnes.push_back (other);
            }

            // Removed only after the loop, so that each pointer in the list is still good while
            // the cutting goes on.
            for (auto* other : shortOnes)
                other->removeFromSequence();

            for (auto& tail : tails)
                sequence->addRegion (std::move (tail), true);
        }
        else
        {
            region->removeFromSequence();
        }
    }

    drawing = false;
    // The sequence owns the region and may delete it later, so the pointer is not kept past the
    // gesture.
    region = nullptr;
}
