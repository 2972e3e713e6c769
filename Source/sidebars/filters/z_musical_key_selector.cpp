/*
 * Turns clicks on the keys and mode buttons into tag states in the query, and copies those states
 * back onto the controls. Two maps, filled once in the constructor, translate between note numbers
 * and tags in both directions. A click goes through keyboardKeyClicked() or toggleMode() to the
 * query or its tag state holder, and tagStatesChanged() carries the result the other way. The
 * single-key flag decides whether a click merely toggles its own tag or also clears the competing
 * ones.
 */
#include "z_musical_key_selector.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

//==============================================================================
KeySelectionComponents::MajorMinorButton::MajorMinorButton (const juce::String& buttonText) : juce::Button (buttonText)
{
    // A click reports itself but leaves the toggle state alone, because the look has to follow the
    // tag's state, which setTagState() delivers.
    setClickingTogglesState (false);
    setToggleable (true);
    setWantsKeyboardFocus (false);
}

void KeySelectionComponents::MajorMinorButton::setTagState (int newState)
{
    const bool included = newState == 1;

    // Both values are compared because states 0 and 2 share the same toggle state: going from 0 to
    // 2 leaves the button untoggled but still has to be stored.
    if (newState == tagState && getToggleState() == included)
        return;

    tagState = newState;
    // Sent without notification, since a notified toggle change would reach buttonClicked() and
    // toggle the tag in the query again.
    setToggleState (included, juce::dontSendNotification);
    repaint();
}

void KeySelectionComponents::MajorMinorButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    auto background = SvColours::editorToolbarBg;
    auto ink = SvColours::editorToolbarFg;

    if (getToggleState())
        std::swap (background, ink);

    g.fillAll (isMouseOverButton ? background.contrasting (0.2f) : background);

    const juce::Font font (12.0f, juce::Font::bold);
    auto label = getButtonText();

    // Keeps 4 pixels free at each side; when the full text does not fit, the first three letters
    // are drawn, so "Major" becomes "Maj".
    if (font.getStringWidthFloat (label) > (float)(getWidth() - 8))
        label = label.substring (0, 3);

    g.setFont (font);
    g.setColour (ink);
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
KeySelectionComponents::KeySelectionComponents (svsdk::TagManager& tagManager, svsdk::SearchQuery& queryToEdit)
    : query (queryToEdit),
      keyColours{SvColours::filterMidiKeyboarddark, SvColours::filterMidiKeyboardlight,
                 SvColours::filterMidiKeyboardselectedPartial, SvColours::filterMidiKeyboardselectedFull}
{
    singleKeyMode = false;
    // The maps must be filled before tagStatesChanged() runs below, or each key would find no tag
    // and be shown as off.
    mapNotesToKeyTags (tagManager);

    query.getTagStateHolder().addListener (this);
    majorButton.addListener (this);
    minorButton.addListener (this);
    keyboard.addListener (this);

    // The listener hears about later changes, so the states the query already has are fetched once
    // here.
    tagStatesChanged();
}

KeySelectionComponents::~KeySelectionComponents()
{
    // Unregisters before the members are destroyed, so that neither the controls nor the query's
    // holder keeps a pointer to a dead listener.
    keyboard.removeListener (this);
    minorButton.removeListener (this);
    majorButton.removeListener (this);
    query.getTagStateHolder().removeListener (this);
}

const juce::StringArray& KeySelectionComponents::getNoteNames()
{
    static const juce::StringArray names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

void KeySelectionComponents::mapNotesToKeyTags (svsdk::TagManager& tagManager)
{
    const auto children = tagManager.getChildTags (SpecialUuids::keyCategory);
    juce::StringArray childNames;

    // Names are added in the order of the children, so an index found in childNames is also valid
    // in children. With duplicate names the first child wins.
    for (auto& child : children)
        childNames.add (tagManager.getTag (child).name);

    const auto& notes = getNoteNames();

    for (int note = 0; note < notes.size(); ++note)
    {
        // Exact names only: "c" or "Db" are other tags that merely look alike.
        const auto found = childNames.indexOf (notes[note], false);

        if (found < 0)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "$ome keys were not found as children of the Key tag :")
                .withAdditionalData (notes[note])
                .post();
            continue;
        }

        indexToTag[note] = children[(size_t)found];
        tagToIndex[children[(size_t)found]] = note;
    }
}

juce::Uuid KeySelectionComponents::getTagForNote (int note) const
{
    const auto found = indexToTag.find (note);
    return found != indexToTag.end() ? found->second : juce::Uuid::null();
}

int KeySelectionComponents::getNoteForTag (const juce::Uuid& tag) const
{
    const auto found = tagToIndex.find (tag);
    return found != tagToIndex.end() ? found->second : -1;
}

int KeySelectionComponents::lookForTagState (int state) noexcept
{
    // The keys know three looks; any state that is neither none nor included shows as excluded.
    return state == 0 ? 0 : (state == svsdk::TagStateHolder::includedState ? 1 : 2);
}

//==============================================================================
void KeySelectionComponents::toggleMode (const juce::Uuid& tag, const juce::Uuid& otherTag)
{
    // The tag is toggled first and its new state read afterwards: the other mode is cleared when
    // this one has just become included, but left alone when the click switched this one off.
    auto& holder = query.getTagStateHolder();
    holder.toggleTag (tag);

    if (singleKeyMode && holder.getTagState (tag) == svsdk::TagStateHolder::includedState)
        query.setTagState (otherTag, 0);
}

void KeySelectionComponents::buttonClicked (juce::Button* button)
{
    if (button == &majorButton)
        toggleMode (SpecialUuids::majorKey, SpecialUuids::minorKey);
    else if (button == &minorButton)
        toggleMode (SpecialUuids::minorKey, SpecialUuids::majorKey);
}

void KeySelectionComponents::keyboardButtonClicked (int note)
{
    // The keyboard has already changed the key's look by now, so its current state is the one the
    // click asked for.
    keyboardKeyClicked (note, keyboard.getKeyState (note));
}

void KeySelectionComponents::keyboardKeyClicked (int note, int newState)
{
    const auto tag = getTagForNote (note);

    // A key without a tag has nothing to choose: it keeps the look it had (never anything but
    // off, since no state can be mirrored onto it) and the query stays as it is.
    if (tag.isNull())
    {
        keyboard.setKeyState (note, 0);
        return;
    }

    if (!singleKeyMode)
    {
        query.getTagStateHolder().toggleTag (tag);
        return;
    }

    // Clears each key's look and each mapped tag, excluded ones included, before setting the
    // clicked one. With C chosen, a click on E clears C and then includes E.
    for (int key = 0; key < keyboard.getNumKeys(); ++key)
        keyboard.setKeyState (keyboard.getLowestNote() + key, 0);

    for (auto& [index, keyTag] : indexToTag)
        query.setTagState (keyTag, 0);

    keyboard.setKeyState (note, newState);
    // A newState other than 1 leaves the tag at 0, so clicking the chosen key again ends with no
    // key selected.
    query.setTagState (tag, newState == 1 ? svsdk::TagStateHolder::includedState : 0);
}

void KeySelectionComponents::tagStatesChanged()
{
    auto& holder = query.getTagStateHolder();

    for (int key = 0; key < keyboard.getNumKeys(); ++key)
    {
        // Keys are addressed by note number, counted up from the keyboard's lowest note; a note
        // missing from the map gets a null tag and is shown as off.
        const auto note = keyboard.getLowestNote() + key;
        const auto tag = getTagForNote (note);
        keyboard.setKeyState (note, tag.isNull() ? 0 : lookForTagState (holder.getTagState (tag)));
    }

    majorButton.setTagState (holder.getTagState (SpecialUuids::majorKey));
    minorButton.setTagState (holder.getTagState (SpecialUuids::minorKey));
}
