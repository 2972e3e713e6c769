/*
 * Does the arithmetic of timeline spans on properties of a tree: each edit reads position and
 * length, computes new ones and writes them back on the storage grid. The end is not stored, so
 * moving the start alone moves the end too, and edits that hold the end must work it out before
 * they write. Splitting and cutting are built from the virtual trims and clone(), so a subclass
 * that overrides these takes part in them. Tree writes go through the undo manager, if there is
 * one; the colour is a plain member and is not undoable.
 */
#include "editor_region.h"

#include <cmath>

// For example, 1.00001 beats is 96000.96 steps, which is stored as 96001 / 96000.
double EditorRegion::quantise (double beats) noexcept
{
    // std::round takes halves away from zero, which is the rule the stored values follow.
    return std::round (beats * quantisationStepsPerBeat) / quantisationStepsPerBeat;
}

EditorRegion::EditorRegion (juce::ValueTree regionState, juce::UndoManager* um)
    : undoManager (um), state (std::move (regionState))
{
    // Named with its class because a virtual call made here can't reach a subclass's override; a
    // subclass with more defaults must write them in its own constructor.
    EditorRegion::initialiseState();
}

EditorRegion::~EditorRegion()
{
    // Before anything else goes: a view deletes what it drew the region with here, and that may
    // stop listening as it goes, so the listeners must still be there.
    listeners.call ([this] (Listener& l) { l.regionBeingDeleted (*this); });
}

void EditorRegion::initialiseState()
{
    if (! state.hasProperty (RegionIds::muted))
        writeDefault (RegionIds::muted, false);
}

void EditorRegion::writeDefault (const juce::Identifier& property, const juce::var& value)
{
    // A region rebuilt while the undo manager replays an action must not record a new one: the
    // manager would drop it (and with it the write) rather than nest it in the replay.
    const auto replaying = undoManager != nullptr && undoManager->isPerformingUndoRedo();
    state.setProperty (property, value, replaying ? nullptr : undoManager);
}

bool EditorRegion::isValid() const
{
    return getLength() >= minimumValidLength;
}

void EditorRegion::resize (double newLength, bool keepEnd)
{
    // The position goes first, as it needs the old length: from 4 with length 2, a new length of 3
    // gives position 3 and the end stays at 6.
    if (keepEnd)
        setPosition (getPosition() + getLength() - newLength);

    setLength (newLength);
}

void EditorRegion::trimStart (double amount)
{
    // Taken before the position changes, since getEnd() follows it. With start 4, end 8 and amount
    // 1, the start becomes 5 and the length 3. An amount beyond the length leaves an empty region
    // that starts past the old end.
    const auto end = getEnd();
    setPosition (getPosition() + amount);
    setLength (end - getPosition());
}

void EditorRegion::trimEnd (double amount)
{
    setLength (getLength() - amount);
}

double EditorRegion::getPosition() const
{
    return (double) state.getProperty (RegionIds::playbackPosition, 0.0);
}

double EditorRegion::getLength() const
{
    return (double) state.getProperty (RegionIds::length, 0.0);
}

double EditorRegion::getEnd() const
{
    // Even two values on the grid can add up to slightly off it in floating point, which would
    // make touching regions seem to overlap or leave a gap.
    return quantise (getPosition() + getLength());
}

void EditorRegion::setPosition (double beats)
{
    state.setProperty (RegionIds::playbackPosition, quantise (beats), undoManager);
}

void EditorRegion::setLength (double beats)
{
    // Clamped before rounding, so trimming away more than the whole length leaves 0.
    state.setProperty (RegionIds::length, quantise (std::max (beats, 0.0)), undoManager);
}

void EditorRegion::setEnd (double beats)
{
    setLength (beats - getPosition());
}

bool EditorRegion::isMuted() const
{
    return (bool) state.getProperty (RegionIds::muted, false);
}

void EditorRegion::setMuted (bool shouldBeMuted)
{
    state.setProperty (RegionIds::muted, shouldBeMuted, undoManager);
}

void EditorRegion::setColour (juce::Colour newColour)
{
    colour = newColour;
    notifyNeedsRepaint();
}

int EditorRegion::compareTo (const EditorRegion& other) const
{
    const auto position = getPosition();
    const auto otherPosition = other.getPosition();

    if (position < otherPosition)
        return -1;

    return position > otherPosition ? 1 : 0;
}

void EditorRegion::trimStartAt (double time)
{
    const auto position = getPosition();

    // A time outside the region is ignored, not clamped; a time equal to the end leaves length 0.
    if (position <= time && time <= getEnd())
        trimStart (time - position);
}

void EditorRegion::trimEndAt (double time)
{
    const auto end = getEnd();

    if (getPosition() <= time && time <= end)
        trimEnd (end - time);
}

std::unique_ptr<EditorRegion> EditorRegion::splitAt (double time)
{
    const auto span = getSpan();

    if (! (span.getStart() < time && time < span.getEnd()))
        return nullptr;

    // Cloned before the trim, while the tree still holds the full span. Splitting 0 to 8 at 3
    // leaves 0 to 3 here and 3 to 8 in the clone.
    auto right = clone (false);
    trimEndAt (time);
    right->trimStartAt (time);
    return right;
}

std::unique_ptr<EditorRegion> EditorRegion::cutOut (const EditorRegion& other)
{
    const auto otherSpan = other.getSpan();
    return cutOutSpan (otherSpan.getStart(), otherSpan.getEnd());
}

std::unique_ptr<EditorRegion> EditorRegion::cutOut (juce::Range<double> range)
{
    return cutOutSpan (range.getStart(), range.getEnd());
}

std::unique_ptr<EditorRegion> EditorRegion::cutOutSpan (double cutStart, double cutEnd)
{
    const auto span = getSpan();
    const auto ts = span.getStart();
    const auto te = span.getEnd();

    // Spans that only touch share nothing, so neither is changed.
    if (cutStart >= te || ts >= cutEnd)
        return nullptr;

    if (cutStart <= ts && cutEnd >= te)
    {
        setLength (0.0);
        return nullptr;
    }

    // The cut takes the tail: 0 to 8 cut by 5 to 10 leaves 0 to 5.
    if (cutStart > ts && cutEnd >= te)
    {
        trimEndAt (cutStart);
        return nullptr;
    }

    if (cutStart > ts)
    {
        // Splits at the far edge first, so that the right part is saved before this region
        // shrinks. Cutting 2 to 5 out of 0 to 8 returns 5 to 8, then trims the remaining 0 to 5
        // back to 0 to 2.
        auto right = splitAt (cutEnd);
        trimEndAt (cutStart);
        return right;
    }

    // What is left is a cut over the start alone, so the region now begins where the cut ends.
    trimStartAt (cutEnd);
    return nullptr;
}

bool EditorRegion::overlaps (const EditorRegion& a, const EditorRegion& b)
{
    const auto spanA = a.getSpan();
    const auto spanB = b.getSpan();
    // Strict comparisons: 0 to 4 and 4 to 8 do not overlap.
    return spanB.getStart() < spanA.getEnd() && spanA.getStart() < spanB.getEnd();
}

bool EditorRegion::overlapsRange (juce::Range<double> range) const
{
    const auto span = getSpan();
    return range.getStart() < span.getEnd() && span.getStart() < range.getEnd();
}

bool EditorRegion::isCoveredBy (const EditorRegion& region, const EditorRegion& other)
{
    const auto span = region.getSpan();
    const auto otherSpan = other.getSpan();
    // Edges count as covered, so two equal spans cover each other.
    return otherSpan.getStart() <= span.getStart() && otherSpan.getEnd() >= span.getEnd();
}

bool EditorRegion::isWithinRange (juce::Range<double> range) const
{
    const auto span = getSpan();
    return span.getStart() >= range.getStart() && span.getEnd() <= range.getEnd();
}

void EditorRegion::removeFromSequence()
{
    // A tree without a parent, such as a fresh clone's, is left alone.
    auto parent = state.getParent();

    if (parent.isValid())
        parent.removeChild (state, undoManager);
}

void EditorRegion::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void EditorRegion::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void EditorRegion::notifyRegionChanged()
{
    listeners.call ([this] (Listener& l) { l.regionChanged (*this); });
}

void EditorRegion::notifyNeedsRepaint()
{
    listeners.call ([this] (Listener& l) { l.regionNeedsRepaint (*this); });
}

juce::Range<double> EditorRegion::getSpan() const
{
    const auto start = getPosition();
    // setLength() stores no negative length, but a tree may arrive with one.
    return { start, std::max (getEnd(), start) };
}
