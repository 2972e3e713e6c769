/*
 * Keeps an ordered list of slot numbers in one array and reports edits to it. Single edits and
 * reset() go through notifyChange() alone, while setFromText() and setTracks() swap in a whole new
 * array and then also run notifyReplaced(). The array may hold duplicates, so canAdd() counts
 * different entries, whereas canRemove() and remove() count all of them.
 */
#include "displayed_track_list.h"

#include <set>

DisplayedTrackList::DisplayedTrackList (int minimumEntries, int maximumEntries)
    : minimum (minimumEntries), maximum (maximumEntries)
{
    reset (minimum);
}

DisplayedTrackList::~DisplayedTrackList() = default;

void DisplayedTrackList::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DisplayedTrackList::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void DisplayedTrackList::reset (int n)
{
    items.clearQuick();

    // onChange runs inside the loop, so with n = 3 and a minimum of 1 it sees one, two and then
    // three entries. During construction it is still empty and nothing is called.
    for (int i = 0; i < juce::jmax (n, minimum); ++i)
    {
        items.add (i);
        notifyChange();
    }
}

void DisplayedTrackList::resetToMinimum()
{
    reset (minimum);
}

void DisplayedTrackList::setFromText (const juce::String& text)
{
    auto parsed = parseText (text);
    items.swapWith (parsed);
    notifyChange();
    notifyReplaced();
}

juce::Array<int> DisplayedTrackList::parseText (const juce::String& text)
{
    juce::Array<int> parsed;

    if (text.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens (text, " \t\r\n", {});

        // "0  3 9", with two spaces after the 0, gives 0, 0, 3: the empty token reads as 0 and 9
        // is out of range.
        for (auto& token : tokens)
        {
            const auto value = token.getIntValue();

            if (juce::isPositiveAndBelow (value, numSlots))
                parsed.add (value);
        }
    }

    return parsed;
}

void DisplayedTrackList::setTracks (juce::Array<int>& newTracks)
{
    // Clearing first means that the swap hands an empty array back to the caller.
    items.clearQuick();
    items.swapWith (newTracks);
    notifyChange();
    notifyReplaced();
}

juce::String DisplayedTrackList::toText() const
{
    juce::StringArray parts;

    for (auto index : items)
        parts.add (juce::String (index));

    return parts.joinIntoString (" ");
}

//==============================================================================
void DisplayedTrackList::add (int index)
{
    items.add (index);
    notifyChange();
}

void DisplayedTrackList::remove (int index)
{
    if (items.size() <= minimum)
        return;

    items.removeFirstMatchingValue (index);
    notifyChange();
}

void DisplayedTrackList::move (int index, int beforeIndex)
{
    items.removeFirstMatchingValue (index);

    // Looked up after the removal, which shifts later positions: in 0 1 2 3, moving 0 before 3
    // leaves 1 2 3, finds position 2 and gives 1 2 0 3.
    const auto position = items.indexOf (beforeIndex);
    items.insert (position, index); // -1 appends

    notifyChange();
}

std::optional<int> DisplayedTrackList::addFirstFree()
{
    const auto free = findFirstFree();

    if (free.has_value())
        add (*free);

    return free;
}

//==============================================================================
bool DisplayedTrackList::contains (int index) const
{
    return items.contains (index);
}

bool DisplayedTrackList::isLast (int index) const
{
    // Without the empty test, an empty list would claim 0, the default int, as its last entry.
    return !items.isEmpty() && items.getLast() == index;
}

std::optional<int> DisplayedTrackList::first() const
{
    if (items.isEmpty())
        return std::nullopt;

    return items.getFirst();
}

std::optional<int> DisplayedTrackList::last() const
{
    if (items.isEmpty())
        return std::nullopt;

    return items.getLast();
}

int DisplayedTrackList::find (int index) const
{
    return items.contains (index) ? index : -1;
}

std::optional<int> DisplayedTrackList::next (int index) const
{
    const auto position = items.indexOf (index);

    // -1 is find()'s answer for an absent entry, so it is refused outright. A found position also
    // means that size() is not 0 in the modulo below.
    if (index == -1 || position < 0)
        return std::nullopt;

    return items[(position + 1) % items.size()];
}

std::optional<int> DisplayedTrackList::previous (int index) const
{
    const auto position = items.indexOf (index);

    if (index == -1 || position < 0)
        return std::nullopt;

    // Adding size() first avoids a negative operand: from position 0 of 3 entries, (0 + 3 - 1) % 3
    // is 2.
    return items[(position + items.size() - 1) % items.size()];
}

int DisplayedTrackList::countDistinct() const
{
    return (int)std::set<int> (items.begin(), items.end()).size();
}

bool DisplayedTrackList::canAdd() const
{
    return countDistinct() < maximum;
}

bool DisplayedTrackList::canRemove() const
{
    return minimum < items.size();
}

std::optional<int> DisplayedTrackList::findFirstFree() const
{
    const std::set<int> held (items.begin(), items.end());

    for (int slot = 0; slot < numSlots; ++slot)
        if (held.count (slot) == 0)
            return slot;

    return std::nullopt;
}

//==============================================================================
void DisplayedTrackList::notifyChange()
{
    if (onChange != nullptr)
        onChange();
}

void DisplayedTrackList::notifyReplaced()
{
    // Backwards, re-reading the size, so that a listener may remove itself.
    for (int i = listeners.size(); --i >= 0;)
    {
        // Needed when a listener removes more than itself: if the last of five takes three out,
        // two remain and i = 3 and 2 must be passed over.
        if (i >= listeners.size())
            continue;

        listeners.getUnchecked (i)->displayedTracksChanged (*this);
    }
}
