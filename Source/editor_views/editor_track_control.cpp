/*
 * Draws and drives one row of the track list: a label, a waveform and mute, solo and volume
 * controls for one track. User input goes to the track, the session or the selector. Changes come
 * back through trackChanged and sessionActionStateChanged, which re-read the model and refresh the
 * row. The waveform is drawn into a cached image that paintButton rebuilds once its valid flag has
 * been cleared. A drag on the row begins as a reorder and can turn into a file export when it goes
 * far enough.
 */
#include "editor_track_control.h"

#include "editor_audio_thumbnail.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <sstream>

namespace
{
// Both distances are in pixels from the press and are compared with "greater than": a drag of 4
// does nothing, 5 starts a reorder, and 100 is the first distance at which an export is
// considered.
constexpr int reorderDragDistance = 4;
constexpr int exportDragDistance = 99;
constexpr int collectionIconId = -952;
constexpr juce::uint32 collectionIconColour = 0xffd3d3d3;

// The ids start at 1 because a popup menu reports 0 when it is dismissed without a choice;
// handleMenuResult lets that fall through to its default case.
enum MenuItem : int
{
    resetToAutoPattern = 1,
    clearTrackItem = 2,
    deleteTrackItem = 3,
    newSession = 4,
    reveal = 5
};

juce::Font boldFont (float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (face).withHeight (height);

    // Without an embedded face the row still gets a bold font of the same height, in the default
    // typeface.
    return juce::Font (height, juce::Font::bold);
}

// Scales brightness and caps it at full: 0.5 times 1.4 gives 0.7, while 0.8 times 1.4 would be
// 1.12 and becomes 1.0.
juce::Colour withBrightnessScaled (juce::Colour colour, float factor)
{
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
}

// Shared by the mute and solo buttons. The caller picks the base colour for the state; here the
// hover contrast is added, and the text takes the row's background colour when on, so it stands
// out from the lit fill.
void paintSmallToggle (juce::Graphics& g, juce::Button& button, juce::Colour base, bool on, bool highlighted,
                       const juce::String& text)
{
    const auto fill = highlighted ? base.contrasting (0.1f) : base;
    g.setColour (fill);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 2.0f);
    g.setColour (on ? SvColours::editorTrackControlBg : SvColours::editorTrackControlMuteoffFg);
    g.setFont (boldFont (13.0f));
    g.drawText (text, button.getLocalBounds(), juce::Justification::centred, false);
}
} // namespace

//==============================================================================
EditorTrackSelector::TrackControl::TrackControl (int number, EditorTrack* trackToShow,
                                                 EditorTrackSelector* owner,
                                                 EditorSessionActionManager* manager)
    : juce::Button ("Track " + juce::String (number)), selector (owner), track (trackToShow),
      muteButton (*this), soloButton (*this), volumeSlider (trackToShow, owner->getUndoManager()), trackNumber (number),
      actionManager (manager)
{
    // The rows form one radio group, so switching one on switches the others off. No notification
    // is sent here, because the row is still being built.
    setRadioGroupId (radioGroup, juce::dontSendNotification);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);

    muteButton.setBufferedToImage (true);
    soloButton.setBufferedToImage (true);
    volumeSlider.setBufferedToImage (true);

    // The destructor has to undo this registration. The volume slider registers with the same
    // track on its own account, so one track change reaches both objects.
    track->addListener (this);
    // Set silently: a notification would run valueChanged and write the volume just read back into
    // the track.
    volumeSlider.setValue (track->getVolume(), juce::dontSendNotification);

    addAndMakeVisible (muteButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (volumeSlider);

    // These need the listeners' targets and the child components in place, since they query the
    // session and then lay out, show or hide the children.
    refreshItemState();
    refreshLabel();
    refreshButtons();

    if (actionManager != nullptr)
        actionManager->addListener (this);
}

// The track and the action manager are held as plain pointers and may outlive the row, so both
// registrations are taken back here; otherwise they would call a destroyed listener.
EditorTrackSelector::TrackControl::~TrackControl()
{
    track->removeListener (this);

    if (actionManager != nullptr)
        actionManager->removeListener (this);
}

//==============================================================================
juce::String EditorTrackSelector::TrackControl::abbreviateName (const juce::String& name)
{
    const auto upper = name.toUpperCase();

    // Whole-name matches on the upper-cased text, for names where dropping vowels would read
    // badly. "Kick" gives KIK, but "Kick Drum" matches no entry and goes on to the general rule.
    static const std::pair<const char*, const char*> fixedLabels[] = {
        {"VOCAL", "VOC"}, {"MALE", "VOC"},     {"FEMALE", "VOC"},     {"KICK", "KIK"},
        {"SAXOPHONE", "SAX"}, {"PAD", "PAD"},  {"EFFECTS", "FX"},     {"EFFECT", "FX"},
        {"KEYBOARD", "KEY"}, {"OPEN HI HAT", "OHH"}, {"CLOSED HI HAT", "CHH"}, {"PIANO", "PNO"},
        {"TOP", "TOP"},     {"ACAPELLA", "ACA"},
    };

    for (const auto& [word, fixed] : fixedLabels)
        if (upper == word)
            return fixed;

    // Vowels go first and the cut to three characters comes after: "Drums" becomes DRMS, then DRM.
    // Digits are untouched, so track number 12 stays "12". A name made of vowels alone gives an
    // empty label.
    return upper.removeCharacters ("AEIOU").substring (0, 3);
}

// The first tag that is known and lies within the instrument category names the row, so the order
// of the item's tags matters. With no such tag, or no tag manager, the track number is used.
juce::String EditorTrackSelector::TrackControl::makeLabel (const std::vector<juce::Uuid>& itemTags,
                                                            const svsdk::TagManager* tags, int number)
{
    if (tags != nullptr)
        for (const auto& tag : itemTags)
            if (tags->containsTag (tag) && tags->isTagOrDescendantOf (tag, SpecialUuids::instrumentCategory))
                return abbreviateName (tags->getTag (tag).name);

    return abbreviateName (juce::String (number));
}

// Splits the row inside a 5 pixel margin: a label square on the left, the waveform at the upper
// right, the controls below it. For 210 by 60, a is 200, b is 50 and side is 50; the waveform is
// 150 by 20 at (55, 5), and the control row starts at y 28 with height 27. The clamps keep sizes
// from going negative in a tiny row.
EditorTrackSelector::TrackControl::Layout EditorTrackSelector::TrackControl::computeLayout (int width, int height)
{
    Layout layout;
    const int a = juce::jmax (0, width - 10);
    const int b = juce::jmax (0, height - 10);
    const int side = juce::jmin (a, b);

    layout.labelArea = {5, 5, side, b};
    const int waveformHeight = juce::jmin (b, (int)std::floor (0.4 * b));
    layout.waveformArea = {side + 5, 5, a - side, waveformHeight};

    const int gap = juce::jmin (3, b - waveformHeight);
    const int rowTop = 5 + waveformHeight + gap;
    const int rowHeight = b - waveformHeight - gap;
    const int remaining = a - side;

    // Width is handed out from the left: mute first, then solo, then the slider gets the rest.
    // With 150 remaining and a row height of 27, both buttons take 27 (drawn as 25 after the
    // inset) and the slider is 94 wide. In a narrow row the slider vanishes first.
    const int m = juce::jmin (remaining, rowHeight);
    layout.muteButton = {side + 6, rowTop + 1, juce::jmax (0, m - 2), juce::jmax (0, rowHeight - 2)};
    const int s = juce::jmin (remaining - m, rowHeight);
    layout.soloButton = {side + m + 6, rowTop + 1, juce::jmax (0, s - 2), juce::jmax (0, rowHeight - 2)};
    layout.volumeSlider = {side + m + s + 6, rowTop + 3, juce::jmax (0, remaining - m - s - 2),
                           juce::jmax (0, rowHeight - 6)};
    return layout;
}

//==============================================================================
bool EditorTrackSelector::TrackControl::isEmptyTrack() const
{
    return track->hasNoSource();
}

// Solo takes precedence over mute: while any track is soloed, the answer depends on this track's
// solo state alone, so a muted track that is soloed counts as audible here.
bool EditorTrackSelector::TrackControl::isInaudible() const
{
    auto& session = selector->getSession();

    if (session.hasSoloedTracks())
        return !session.isTrackSoloed (track);

    return track->getMute();
}

// Re-reads which item the track holds and whether the local database has it, which later decides
// the label colour. An empty track gets a null id, so no stale item stays behind.
void EditorTrackSelector::TrackControl::refreshItemState()
{
    invalidateWaveformImage();

    if (isEmptyTrack())
    {
        itemUuid = juce::Uuid::null();
        itemIsLocal = false;
    }
    else
    {
        const auto record = selector->getSession().getItemRecord (track);
        itemUuid = record.uuid;
        auto* database = selector->getServices().database;
        itemIsLocal = database != nullptr && !record.uuid.isNull() && database->containsItem (record.uuid);
    }

    // Whether the mute and solo buttons are visible depends on the track being empty, and resized
    // is where that is applied, so it must run even though the size is unchanged.
    resized();
}

void EditorTrackSelector::TrackControl::refreshLabel()
{
    const auto record = selector->getSession().getItemRecord (track);
    label = makeLabel (record.tags, selector->getServices().tagManager, trackNumber);
}

// Brings the controls in line with audibility and emptiness. The mute button keeps its full
// opacity, unlike the slider and the solo button.
void EditorTrackSelector::TrackControl::refreshButtons()
{
    invalidateWaveformImage();
    const float alpha = isInaudible() ? 0.25f : 1.0f;
    volumeSlider.setAlpha (alpha);
    soloButton.setAlpha (alpha);

    const bool empty = isEmptyTrack();
    volumeSlider.setVisible (!empty);

    // An emptied track must drop its old audio, or the next waveform image could be drawn from it.
    if (empty)
        fullRender.reset();

    muteButton.repaint();
    soloButton.repaint();
    repaint();
}

void EditorTrackSelector::TrackControl::clearTrack()
{
    // Opening a transaction first keeps the clearing apart from earlier edits, so that one undo
    // does not take back both.
    if (auto* undo = selector->getUndoManager())
        undo->beginNewTransaction ("clear track");

    track->clearTrack();
}

// Clears the track in any case, then takes its row out of the list if the list allows a removal.
// When it does not, the row stays and shows an empty track.
void EditorTrackSelector::TrackControl::deleteTrack()
{
    if (auto* undo = selector->getUndoManager())
        undo->beginNewTransaction ("delete track");

    track->clearTrack();

    auto& list = selector->getDisplayedTracks();

    if (list.canRemove())
    {
        // Track numbers count from 1 and the list is addressed from 0, so track 3 is removed as 2.
        list.remove (trackNumber - 1);
        selector->resized();
    }

    // The selection moves only if it was on the deleted track. It then goes to the first displayed
    // entry, where a negative entry means no track; if the list has no first entry, the selection
    // is left alone.
    if (selector->getSelectedTrack() != track)
        return;

    if (const auto first = list.first())
        selector->selectTrack (*first < 0 ? nullptr : selector->getSession().getTrack (*first));
}

//==============================================================================
juce::String EditorTrackSelector::TrackControl::getTooltip()
{
    return isEmptyTrack() ? juce::String() : selector->getSession().getItemRecord (track).name;
}

// The volume is again set without notification, so a change that came from the track is not sent
// back to it.
void EditorTrackSelector::TrackControl::trackChanged (EditorTrack&)
{
    refreshItemState();
    refreshLabel();
    volumeSlider.setValue (track->getVolume(), juce::dontSendNotification);
    volumeSlider.repaint();
    refreshButtons();
}

void EditorTrackSelector::TrackControl::sessionActionStateChanged (int)
{
    refreshItemState();
    refreshLabel();
}

//==============================================================================
void EditorTrackSelector::TrackControl::resized()
{
    // The cached image has the size of the old waveform area, so a new layout needs a new one.
    invalidateWaveformImage();
    localBounds = getLocalBounds();

    const auto layout = computeLayout (getWidth(), getHeight());
    labelArea = layout.labelArea;
    waveformArea = layout.waveformArea;
    muteButton.setBounds (layout.muteButton);
    soloButton.setBounds (layout.soloButton);
    volumeSlider.setBounds (layout.volumeSlider);

    const bool empty = isEmptyTrack();
    muteButton.setVisible (!empty);
    soloButton.setVisible (!empty);
}

// Paints from the back forwards: border, background, then either the empty text or waveform and
// label, then the drag outline and focus ring. Brightening for selection comes before the hover
// contrast, and dimming for an inaudible track comes last, so it applies to both.
void EditorTrackSelector::TrackControl::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool selected = getToggleState();
    const bool inaudible = isInaudible();

    auto base = juce::Colour (SvColours::editorTrackControlBg);

    if (selected)
        base = withBrightnessScaled (base, 1.4f);

    base = base.contrasting (highlighted ? 0.05f : 0.0f);

    if (inaudible)
        base = withBrightnessScaled (base, 0.85f);

    const auto bounds = localBounds.toFloat();

    if (selected)
    {
        // The border is a filled shape inset by 1 pixel, and the background is filled over it at
        // an inset of 3, which leaves a 2 pixel ring showing.
        g.setColour (SvColours::editorTrackControlSelectionBorder);
        g.fillRoundedRectangle (bounds.reduced (1.0f), 3.0f);
    }

    g.setColour (base);
    g.fillRoundedRectangle (bounds.reduced (3.0f), 3.0f);

    if (isEmptyTrack())
    {
        g.setColour (SvColours::editorToolbarLabels);
        g.drawText (getWidth() > 49 ? "Empty track" : "-", localBounds.reduced (3), juce::Justification::centred,
                    false);
    }
    else
    {
        // Selection and audibility are baked into the image's colour, so a change to either shows
        // in the waveform only after the image has been invalidated.
        if (!waveformImageValid)
        {
            auto colour = juce::Colour (SvColours::editorTrackControlWaveformFg);

            if (!selected)
                colour = withBrightnessScaled (colour, 0.9f);

            if (inaudible)
                colour = colour.withAlpha (0.25f);

            // An image needs at least one pixel each way, even when the area is empty. With no
            // render the image stays transparent and still counts as valid, so a render that
            // arrives later has to invalidate it.
            waveformImage = juce::Image (juce::Image::ARGB, juce::jmax (1, waveformArea.getWidth()),
                                         juce::jmax (1, waveformArea.getHeight()), true);

            if (fullRender != nullptr && !waveformArea.isEmpty())
            {
                juce::Graphics ig (waveformImage);
                ig.setColour (colour);
                EditorAudioThumbnail::of (*fullRender)
                    .drawChannels (ig, waveformImage.getBounds(), 0.0, fullRender->getLengthInSeconds(), 1.0f);
            }

            waveformImageValid = true;
        }

        if (!waveformArea.isEmpty())
            g.drawImageAt (waveformImage, waveformArea.getX(), waveformArea.getY());

        auto labelColour = juce::Colour (itemIsLocal ? SvColours::editorTrackControlTrackNameNonPurchasable
                                                     : SvColours::editorTrackControlTrackNamePurchasable);

        if (inaudible)
            labelColour = labelColour.withAlpha (0.2f);

        g.setColour (labelColour);
        g.setFont (boldFont (14.0f));
        g.drawText (label, labelArea.reduced (2), juce::Justification::centred, false);

        if (reorderDragStarted || exportDragStarted)
        {
            juce::Path outline;
            // The flags leave the top corners square and round the bottom ones. The outline is
            // faint during a reorder and at full strength once an export has begun.
            outline.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 3.0f,
                                         3.0f, false, false, true, true);
            g.setColour (juce::Colour (SvColours::editorRegionSelectedBorder)
                             .withMultipliedAlpha (exportDragStarted ? 1.0f : 0.2f));
            g.strokePath (outline, juce::PathStrokeType (2.0f));
        }
    }

    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (juce::Rectangle<int> (1, 1, juce::jmax (0, getWidth() - 2),
                                                      juce::jmax (0, getHeight() - 2))
                                    .toFloat(),
                                3.0f, 1.0f);
    }
}

// Draws above the children and the cached waveform, so a moving cursor needs no new image. The
// position counts from the left of the waveform area, negative means no cursor, and the 3 pixel
// bar is centred on it.
void EditorTrackSelector::TrackControl::paintOverChildren (juce::Graphics& g)
{
    if (playCursorX < 0)
        return;

    g.setColour (SvColours::editorPlayCursor);
    g.fillRect (waveformArea.getX() + playCursorX - 1, waveformArea.getY(), 3, waveformArea.getHeight());
}

void EditorTrackSelector::TrackControl::clicked()
{
    // In a radio group the row being switched off is clicked too; without this test it would
    // select its own track again.
    if (getToggleState())
        selector->selectTrack (track);

    repaint();
}

// Backspace without modifiers clears a filled track, and on an already empty one deletes the row
// if the list allows it. Returning false lets other keys travel on; plain backspace is consumed
// even when nothing could be removed.
bool EditorTrackSelector::TrackControl::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() != juce::KeyPress::backspaceKey || mods.isShiftDown() || mods.isCtrlDown()
        || mods.isAltDown())
        return false;

    if (isEmptyTrack())
    {
        if (selector->getDisplayedTracks().canRemove())
            deleteTrack();
    }
    else
    {
        clearTrack();
    }

    return true;
}

//==============================================================================
juce::PopupMenu EditorTrackSelector::TrackControl::createContextMenu()
{
    juce::PopupMenu menu;
    const bool empty = isEmptyTrack();
    menu.addItem (resetToAutoPattern, "Reset to auto-pattern", track->isModifiedSinceClear());
    menu.addItem (clearTrackItem, "Clear track", !empty);
    menu.addItem (deleteTrackItem, "Delete track", selector->getDisplayedTracks().canRemove());
    menu.addItem (newSession, "New Session");
    menu.addItem (reveal, "Reveal");

    // The submenu needs an item to add, so it is left out for an empty track, and also when no
    // factory for it has been set.
    if (!empty && selector->makeCollectionMenu != nullptr)
        menu.addSubMenu ("Add to collection",
                         selector->makeCollectionMenu (selector->getSession().getItemRecord (track)), true,
                         createIconDrawable (collectionIconId, juce::Colour (collectionIconColour)));

    return menu;
}

// Runs the chosen entry. Those that edit open their own undo transaction first, either here or in
// clearTrack and deleteTrack; reveal changes nothing and only posts the item's ids, if there is a
// message bus.
void EditorTrackSelector::TrackControl::handleMenuResult (int result)
{
    auto* undo = selector->getUndoManager();
    auto& session = selector->getSession();

    switch (result)
    {
        case resetToAutoPattern:
            if (undo != nullptr)
                undo->beginNewTransaction ("reset");

            track->resetTrack();
            break;

        case clearTrackItem:
            clearTrack();
            break;

        case deleteTrackItem:
            deleteTrack();
            break;

        case newSession:
            if (undo != nullptr)
                undo->beginNewTransaction ("clear all tracks");

            session.clearSession();
            break;

        case reveal:
            if (auto* bus = selector->getServices().messageBus)
            {
                const auto record = session.getItemRecord (track);
                bus->post<RevealItemMessage> (std::make_pair (record.uuid, record.productId));
            }
            break;

        default:
            break;
    }
}

void EditorTrackSelector::TrackControl::showContextMenu()
{
    // The menu is asynchronous, and the row may be deleted while it is open. The safe pointer
    // becomes null then, and the result is dropped.
    juce::Component::SafePointer<TrackControl> safeThis (this);
    createContextMenu().showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (21),
                                       [safeThis] (int result)
                                       {
                                           if (safeThis != nullptr)
                                           {
                                               safeThis->invalidateWaveformImage();
                                               safeThis->handleMenuResult (result);
                                           }
                                       });
}

//==============================================================================
void EditorTrackSelector::TrackControl::mouseEnter (const juce::MouseEvent& e)
{
    invalidateWaveformImage();
    juce::Button::mouseEnter (e);
}

void EditorTrackSelector::TrackControl::mouseExit (const juce::MouseEvent& e)
{
    invalidateWaveformImage();
    juce::Button::mouseExit (e);
}

void EditorTrackSelector::TrackControl::mouseDown (const juce::MouseEvent& e)
{
    exportDragStarted = false;
    invalidateWaveformImage();

    // A popup press stays away from the button's own handling, so opening the menu does not also
    // toggle the row. mouseDrag and mouseUp make the same exception.
    if (e.mods.isPopupMenu())
        showContextMenu();
    else
        juce::Button::mouseDown (e);
}

// Hands the track's edit file to the system as a copy, not a move. Returns false, after logging an
// error, when there is no usable file: an empty path, a missing file or a directory.
bool EditorTrackSelector::TrackControl::startExportDrag()
{
    const auto file = track->getOrWriteEditFile();

    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
    {
        SV_LOG_EVENT ({}, Criticality::error,
                      "Cannot drag-export track, because it doesn't contain downloaded audio.")
            .post();
        return false;
    }

    auto record = SV_LOG_EVENT ({}, Criticality::info, "export_item");
    record.properties.set ("num_files", "1");
    selector->getSession().getAnalyticsProperties (record.properties);
    record.withAdditionalData ("editor_track_control_drag");
    record.post();

    juce::DragAndDropContainer::performExternalDragDropOfFiles ({file.getFullPathName()}, false, this);
    repaint();
    return true;
}

// Works in two stages. The export test requires a reorder already in progress, so even a first
// event 150 pixels away starts the reorder, and a later event may turn it into an export.
void EditorTrackSelector::TrackControl::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || !e.mouseWasDraggedSinceMouseDown())
        return;

    const int distance = juce::roundToInt (e.getDistanceFromDragStart());

    if (distance > exportDragDistance && reorderDragStarted && !exportDragStarted)
    {
        // No component of this application under the pointer counts as outside; holding Alt
        // exports without leaving the window. If neither holds, the flag stays false and the next
        // drag event tests again.
        const bool outside = juce::Desktop::getInstance().findComponentAt (e.getScreenPosition()) == nullptr;
        exportDragStarted = e.mods.isAltDown() || outside;

        if (exportDragStarted)
        {
            // The rows' own reorder drag stays on screen until the button is released; the
            // selector ignores a drop from a row that is exporting.
            startExportDrag();
            return;
        }
    }

    if (isEnabled() && !reorderDragStarted && distance > reorderDragDistance)
    {
        // Set before the drag is started, so later drag events of the same press do not start a
        // second one.
        reorderDragStarted = true;
        repaint();

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            container->startDragging ("track_reorder", this, juce::ScaledImage (createComponentSnapshot (getLocalBounds())));
    }

    juce::Button::mouseDrag (e);
}

void EditorTrackSelector::TrackControl::mouseUp (const juce::MouseEvent& e)
{
    // Cleared for popup releases as well, and before the base class handles the release, so
    // anything painted from there on no longer shows the drag outline.
    reorderDragStarted = false;
    exportDragStarted = false;

    if (!e.mods.isPopupMenu())
        juce::Button::mouseUp (e);

    repaint();
}

//==============================================================================
EditorTrackSelector::TrackControl::MuteButton::MuteButton (TrackControl& ownerToUse)
    : juce::Button ({}), owner (ownerToUse)
{
}

void EditorTrackSelector::TrackControl::MuteButton::clicked()
{
    // One click is one undo step, not a part of whatever was edited before it.
    if (auto* undo = owner.selector->getUndoManager())
        undo->beginNewTransaction ("mute");

    owner.track->setMute (!owner.track->getMute());
    repaint();
}

void EditorTrackSelector::TrackControl::MuteButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool muted = owner.track->getMute();
    auto base = juce::Colour (SvColours::editorTrackControlBg);

    // While any track is soloed, mute has no say in what is heard, so the lit colour is dimmed to
    // 0.4 of its brightness.
    if (muted)
        base = withBrightnessScaled (SvColours::accent,
                                     owner.selector->getSession().hasSoloedTracks() ? 0.4f : 1.0f);

    paintSmallToggle (g, *this, base, muted, highlighted, "M");
}

EditorTrackSelector::TrackControl::SoloButton::SoloButton (TrackControl& ownerToUse)
    : juce::Button ({}), owner (ownerToUse)
{
}

// Solo is either exclusive or additive. An unsoloed track is soloed in the current mode; on a
// soloed track, additive mode removes just this one and exclusive mode clears every solo.
void EditorTrackSelector::TrackControl::SoloButton::clicked()
{
    auto& session = owner.selector->getSession();
    auto* options = zel::getAppOptions();
    const bool option = options != nullptr && (bool)options->getValue (SettingsKeys::sonivault_exclusive_solo);
    // Ctrl inverts the stored option: option off with Ctrl held is exclusive, option on with Ctrl
    // held is additive. Missing options count as off.
    const bool exclusive = option != juce::ModifierKeys::getCurrentModifiers().isCtrlDown();

    if (!session.isTrackSoloed (owner.track))
    {
        session.soloTrack (owner.track, exclusive);
    }
    else if (!exclusive)
    {
        session.removeSoloTrack (owner.track);
    }
    else if (session.hasSoloedTracks())
    {
        session.clearSolo();
    }

    repaint();
}

void EditorTrackSelector::TrackControl::SoloButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool soloed = owner.selector->getSession().isTrackSoloed (owner.track);
    const auto base = juce::Colour (soloed ? SvColours::accent : SvColours::editorTrackControlBg);
    paintSmallToggle (g, *this, base, soloed, highlighted, "S");
}

//==============================================================================
EditorTrackSelector::TrackControl::VolumeSlider::VolumeSlider (EditorTrack* trackToFollow,
                                                               juce::UndoManager* undo)
    : track (trackToFollow), undoManager (undo)
{
    // The range is set before the value, so -4 dB lies within the limits in force. This value is a
    // starting point that the row's constructor replaces with the track's volume.
    setRange (-60.0, 12.0, 1.0);
    pixelsForFullDragExtent = 800.0;
    setDoubleClickReturnValue (-4.0);
    setValue (-4.0, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    track->addListener (this);
}

EditorTrackSelector::TrackControl::VolumeSlider::~VolumeSlider()
{
    track->removeListener (this);
}

// Writes the slider's value to the track. During a drag this runs repeatedly, while
// startedDragging opens one transaction at the beginning, so the changes are not split into a step
// per movement.
void EditorTrackSelector::TrackControl::VolumeSlider::valueChanged()
{
    track->setVolume (getValue());
    repaint();
}

void EditorTrackSelector::TrackControl::VolumeSlider::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("volume");
}

// The stream drops trailing zeros, so -4.0 reads "-4 dB" and -4.5 reads "-4.5 dB".
juce::String EditorTrackSelector::TrackControl::VolumeSlider::formatValue (double decibels)
{
    std::ostringstream stream;
    stream << decibels;
    return juce::String (stream.str()) + " dB";
}

void EditorTrackSelector::TrackControl::VolumeSlider::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setColour (SvColours::editorTrackControlVolumeBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const double value = getValue();
    // Converts decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1, and +12 dB about 3.98.
    // The meter can therefore come out wider than the control, and the excess is cut off at its
    // edge.
    const float gain = value <= -100.0 ? 0.0f : (float)std::pow (10.0, value / 20.0);
    const float meterWidth = w * level * gain;

    if (meterWidth > 0.0f)
    {
        const juce::Rectangle<float> meter (0.0f, 0.0f, meterWidth, h);
        g.setColour (SvColours::editorTrackControlMeterNormal);
        g.fillRoundedRectangle (meter, 3.0f);

        // Finds where +1 dB lies on the slider's scale. With -60 to 12 that is 61 / 72, about
        // 0.847, so in a control 94 wide the clipping colour starts at pixel 80. The skew is
        // applied so that the mark follows the same scale as the knob.
        auto p = (1.0 - getMinimum()) / (getMaximum() - getMinimum());

        if (getSkewFactor() != 1.0)
            p = std::pow (p, getSkewFactor());

        const int clipFrom = juce::roundToInt (p * w);
        // The same meter shape is painted again, limited to the part right of the mark, which
        // keeps its rounded end identical. The saved state lifts the limit before the knob and
        // text are drawn.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (clipFrom, 0, getWidth() - clipFrom, getHeight());
        g.setColour (SvColours::editorTrackControlMeterClipping);
        g.fillRoundedRectangle (meter, 3.0f);
    }

    const auto q = (float)valueToProportionOfLength (value);
    g.setColour (SvColours::editorTrackControlVolumeFg);
    // The knob is a circle as wide as the control is high, so it travels over w - h and stays
    // inside at both ends.
    g.fillEllipse (q * (w - h), 0.0f, h, h);

    if (showValueText)
    {
        g.setColour (SvColours::editorTrackControlMeterDbLabel);
        g.setFont (11.0f);
        g.drawText (formatValue (value), juce::Rectangle<int> (2, 0, juce::jmax (0, getWidth() - 2), getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

void EditorTrackSelector::TrackControl::VolumeSlider::mouseEnter (const juce::MouseEvent& e)
{
    showValueText = true;
    ZAdjustableBox::mouseEnter (e);
    repaint();
}

void EditorTrackSelector::TrackControl::VolumeSlider::mouseExit (const juce::MouseEvent& e)
{
    showValueText = false;
    ZAdjustableBox::mouseExit (e);
    repaint();
}
