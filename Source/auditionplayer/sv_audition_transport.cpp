/*
 * Turns clicks on the play, stop, loop and solo buttons into application commands, and shows the
 * player's state on the same buttons through setters that send no click. The edit button is the
 * exception: it flips its own toggle and calls the switch stored in the setup. A second path keeps
 * that button's dot current: callbacks from the session, the loop editor and the followed track
 * end in updateEditDot(), which collects facts about the tracks and lets shouldShowEditDot()
 * decide. The panel follows one track at a time, and all registrations must be undone before the
 * edit button is destroyed.
 */
#include "sv_audition_transport.h"

#include "sv_audition_commands.h"
#include "sv_audition_layout.h"

#include <ui/sv_colour_scheme.h>

#include <cmath>

//==============================================================================
AuditionPlayerTransport::SoloButton::SoloButton() : TransportButton ("solo", 0xf42a) {}

AuditionPlayerTransport::SoloButton::~SoloButton() = default;

bool AuditionPlayerTransport::SoloButton::hitTest (int x, int y)
{
    // Measured from the centre, so the corners ignore the mouse: on a 30 by 30 button the point
    // (0, 0) is about 21.2 away, outside the radius of 15.
    const auto dx = x - getWidth() / 2.0, dy = y - getHeight() / 2.0;
    return std::sqrt (dx * dx + dy * dy) <= getWidth() / 2.0;
}

float AuditionPlayerTransport::SoloButton::getLetterHeight (int width, int height)
{
    // The shorter side less 4 pixels, never negative. A 30 by 24 button gives 20, of which the 5
    // above 15 count only a fifth, so the letter is 16 high.
    const auto side = (float)juce::jmax (0, juce::jmin (width, height) - 4);

    // The letter grows one for one up to 15 pixels, then at a fifth of the rate.
    return side - 0.8f * juce::jmax (side - 15.0f, 0.0f);
}

void AuditionPlayerTransport::SoloButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    // The toolbar colour goes down first so that a translucent or transparent state fill blends
    // with it.
    g.setColour (SvColours::editorToolbarBg);
    g.fillRoundedRectangle (bounds, 3.0f);

    const bool soloed = getToggleState();
    auto fill = soloed ? SvColours::editorTransportButtononBg : SvColours::editorTransportButtonoffBg;

    if (isMouseOver && !fill.isTransparent())
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (soloed ? SvColours::editorTransportButtononFg : SvColours::editorTransportButtonoffFg);
    g.setFont (getLetterHeight (getWidth(), getHeight()));
    g.drawText ("S", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
AuditionPlayerTransport::EditButton::EditButton() : juce::Button ("Add New Track Button")
{
    // The name given to the base class is not what the user reads: paintButton() draws a fixed
    // "EDIT".
    setTooltip (editButtonTooltip);
}

AuditionPlayerTransport::EditButton::~EditButton() = default;

void AuditionPlayerTransport::EditButton::setDot (bool shouldShowDot)
{
    if (dot == shouldShowDot)
        return;

    dot = shouldShowDot;
    repaint();
}

juce::Rectangle<int> AuditionPlayerTransport::EditButton::getDotBounds (int width)
{
    // The 6-pixel dot keeps 7 pixels to the right edge (6 + 7 = 13), so a 40-pixel button has it
    // at x = 27. Below 21 pixels it stays at x = 7 rather than sliding further left.
    return {width < 21 ? 7 : width - 13, 7, 6, 6};
}

juce::Colour AuditionPlayerTransport::EditButton::getHoverOverlayBase (juce::Colour background)
{
    const auto r = background.getFloatRed(), gr = background.getFloatGreen(), b = background.getFloatBlue();
    // The weights add up to 1, so a grey keeps its own value as brightness. Pure green gives about
    // 0.83 and takes black, pure blue about 0.26 and takes white. Alpha plays no part.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
    return brightness >= 0.5f ? juce::Colours::black : juce::Colours::white;
}

void AuditionPlayerTransport::EditButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (SvColours::editButtonBg);
    g.fillRoundedRectangle (bounds, 3.0f);

    if (isMouseOver)
    {
        // The cast selects the overload that takes alpha from 0 to 255, so 26 is about a tenth;
        // the float overload expects 0 to 1.
        g.setColour (getHoverOverlayBase (SvColours::editButtonBg).withAlpha ((juce::uint8)26));
        g.fillRoundedRectangle (bounds, 3.0f);
    }

    g.setColour (getToggleState() ? SvColours::editorTransportButtononFg
                                  : SvColours::editorTransportButtonoffFg);
    g.setFont (14.0f);
    g.drawText ("EDIT", getLocalBounds().reduced (3), juce::Justification::centred, false);

    if (dot)
    {
        g.setColour (SvColours::accent);
        g.fillEllipse (getDotBounds (getWidth()).toFloat());
    }
}

//==============================================================================
AuditionPlayerTransport::Setup
AuditionPlayerTransport::makeSetup (AuditionPlayer& player, juce::ApplicationCommandManager& commandManager)
{
    Setup setup;
    setup.commandManager = &commandManager;
    setup.session = player.getEditorSession();
    setup.loopEditor = &player.getLoopEditor();
    // Both flags are read once, here. Later changes reach the buttons only through setLoopToggle()
    // and setEditToggle().
    setup.looping = player.isLooping();
    setup.compact = player.isCompactView();

    // The callback holds a safe pointer, so calling it after the player is deleted does nothing.
    juce::Component::SafePointer<AuditionPlayer> safePlayer (&player);
    setup.setCompactView = [safePlayer] (bool compact)
    {
        if (safePlayer != nullptr)
            safePlayer->setEditorOpen (compact);
    };

    return setup;
}

AuditionPlayerTransport::AuditionPlayerTransport (Setup setupToUse)
    : setup (std::move (setupToUse)), editButton (std::make_unique<EditButton>())
{
    // The command manager, session and loop editor are required: they are used without a null
    // check from here on. Only setCompactView may be empty.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (setup.commandManager != nullptr && setup.session != nullptr && setup.loopEditor != nullptr);

    setComponentID ("preview_controls");
    stopButton.setComponentID ("stop_button");
    playButton.setComponentID ("play_button");
    loopButton.setComponentID ("loop_button");
    soloButton.setComponentID ("solo_button");

    // Without a notification, showing the initial state does not count as a click and invokes no
    // command.
    loopButton.setToggleState (setup.looping, juce::dontSendNotification);
    loopButton.onClick = [this] { invokeCommand (AuditionPlayerCommands::loop); };

    editButton->setToggleState (setup.compact, juce::dontSendNotification);
    editButton->onClick = [this]
    {
        // The toggle is flipped by hand and before the callback runs, so code called from there
        // already sees the new state.
        const bool compact = !editButton->getToggleState();
        editButton->setToggleState (compact, juce::dontSendNotification);

        if (setup.setCompactView != nullptr)
            setup.setCompactView (compact);
    };

    // Loop and edit are absent because they act through onClick. A button added to this list also
    // needs a branch in buttonClicked().
    for (auto* button : {static_cast<juce::Button*> (&playButton), static_cast<juce::Button*> (&stopButton),
                         static_cast<juce::Button*> (&soloButton)})
        button->addListener (this);

    for (auto* button :
         {static_cast<juce::Component*> (&stopButton), static_cast<juce::Component*> (&playButton),
          static_cast<juce::Component*> (&loopButton), static_cast<juce::Component*> (&soloButton),
          static_cast<juce::Component*> (editButton.get())})
        addAndMakeVisible (*button);

    setup.session->addListener (this);
    setup.loopEditor->addEditorListener (this);
    // Takes up the track that is already current, so its changes are followed from the start.
    currentTrackChanged (setup.loopEditor->getCurrentTrack());
}

AuditionPlayerTransport::~AuditionPlayerTransport()
{
    // The track callbacks write to editButton, so every registration ends before the button is
    // released. The session, the editor and any followed track must still exist at this point.
    setup.session->removeListener (this);
    setup.loopEditor->removeEditorListener (this);

    if (currentTrack != nullptr)
        currentTrack->removeListener (this);

    editButton.reset();
}

//==============================================================================
void AuditionPlayerTransport::setPlayState (int state)
{
    // State 0 is stopped and 1 is pending; any other value counts as playing. State 1 gives play
    // both its tint and its toggle, state 2 only the toggle, and state 0 toggles stop alone.
    const bool pending = state == 1;

    if (playButton.isActive() != pending)
        playButton.setActive (pending);

    // A click notification here would reach buttonClicked() and invoke the very command whose
    // result is being shown.
    playButton.setToggleState (state != 0, juce::dontSendNotification);
    stopButton.setToggleState (state == 0, juce::dontSendNotification);
}

void AuditionPlayerTransport::setEditToggle (bool compact)
{
    editButton->setToggleState (compact, juce::dontSendNotification);
}

void AuditionPlayerTransport::setLoopToggle (bool on)
{
    loopButton.setToggleState (on, juce::dontSendNotification);
}

void AuditionPlayerTransport::setSoloToggle (bool on)
{
    soloButton.setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void AuditionPlayerTransport::currentTrackChanged (EditorTrack* newTrack)
{
    // Keeps the listener from being removed and added again for the same track.
    if (newTrack == currentTrack)
        return;

    // The old track is still dereferenced here, so it must outlive the moment its replacement is
    // announced.
    if (currentTrack != nullptr)
        currentTrack->removeListener (this);

    currentTrack = newTrack;

    if (currentTrack != nullptr)
        currentTrack->addListener (this);

    updateEditDot();
}

void AuditionPlayerTransport::sessionContentChanged (EditorSession&)
{
    // The editor tells of the track the user picks; a track replaced in the session under the
    // same index is not a new pick, so a settled change also checks which track it shows.
    currentTrackChanged (setup.loopEditor->getCurrentTrack());
    // Needed even when the track is the same: currentTrackChanged() then returns early, while the
    // content of any track may have changed.
    updateEditDot();
}

void AuditionPlayerTransport::updateEditDot()
{
    // The facts are gathered afresh on every call, so no cached count can go stale when tracks
    // come, go or change.
    editButton->setDot (shouldShowEditDot (collectTrackFacts (*setup.session)));
    editButton->repaint();
}

bool AuditionPlayerTransport::shouldShowEditDot (const std::vector<TrackFacts>& tracks)
{
    const auto used =
        std::count_if (tracks.begin(), tracks.end(), [] (const TrackFacts& t) { return t.used; });

    // Two used tracks settle it, whatever they contain.
    if (used >= 2)
        return true;

    if (used == 0)
        return false;

    // The first track with content decides alone and later ones are not looked at. A plain sample
    // gives false; the same sample with one effect or a named preset gives true. If no track has
    // content, the result is false.
    for (const auto& track : tracks)
        if (track.hasContent)
            return track.hasEffectsOrPreset;

    return false;
}

std::vector<AuditionPlayerTransport::TrackFacts>
AuditionPlayerTransport::collectTrackFacts (EditorSession& session)
{
    std::vector<TrackFacts> facts;

    for (int i = 0; i < session.getNumTracks(); ++i)
    {
        auto* track = session.getTrack (i);

        // Empty slots are left out, so a position in the result can differ from the session's
        // track index.
        if (track == nullptr)
            continue;

        TrackFacts f;
        f.used = EditorSession::isTrackUsed (*track);
        // Either regions in the sequence or source audio is enough to count as content.
        f.hasContent = track->getSequence().getNumRegions() > 0 || track->getSourceAudio() != nullptr;
        f.hasEffectsOrPreset = track->getNumEffects() > 0 || track->getPresetName().isNotEmpty();
        facts.push_back (f);
    }

    return facts;
}

//==============================================================================
std::array<juce::Rectangle<int>, 4> AuditionPlayerTransport::computeButtonBounds (int width, int height)
{
    // Integer division leaves up to 3 pixels unused at the right. A 163 by 40 panel has slots of
    // 40, so the buttons start at x = 3, 43, 83 and 123, each 34 wide and 24 high.
    const int quarter = width / 4;
    const int buttonHeight = height < 17 ? 0 : height - 16;

    std::array<juce::Rectangle<int>, 4> bounds;
    int slotStart = 0;

    for (auto& b : bounds)
    {
        const int slot = juce::jmin (width - slotStart, quarter);
        // Each slot loses 3 pixels on either side. Slots under 7 pixels give a width of 0 instead
        // of a negative one, as heights under 17 do above.
        b = {slotStart + 3, 8, slot < 7 ? 0 : slot - 6, buttonHeight};
        slotStart += slot;
    }

    return bounds;
}

void AuditionPlayerTransport::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

void AuditionPlayerTransport::resized()
{
    // The indices rely on the order play, stop, loop, edit, which must match
    // computeButtonBounds().
    const auto bounds = computeButtonBounds (getWidth(), getHeight());
    playButton.setBounds (bounds[0]);
    stopButton.setBounds (bounds[1]);
    loopButton.setBounds (bounds[2]);
    editButton->setBounds (bounds[3]);
}

//==============================================================================
void AuditionPlayerTransport::buttonClicked (juce::Button* button)
{
    // Only the command is sent; the toggles are left to setPlayState() and setSoloToggle().
    if (button == &playButton)
        invokeCommand (AuditionPlayerCommands::play);
    else if (button == &stopButton)
        invokeCommand (AuditionPlayerCommands::stop);
    else if (button == &soloButton)
        invokeCommand (AuditionPlayerCommands::solo);
}

void AuditionPlayerTransport::invokeCommand (juce::CommandID commandID)
{
    // Asynchronous, as a key press would be: the command may change this panel.
    setup.commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (commandID), true);
}

//==============================================================================
void installAuditionPlayerControls (AuditionPlayer& player, juce::ApplicationCommandManager& commandManager)
{
    // makeSetup() reads the player's flags before the panel is handed over, so the buttons start
    // in the player's present state. The player owns the panel from then on.
    player.setTransport (std::make_unique<AuditionPlayerTransport> (
        AuditionPlayerTransport::makeSetup (player, commandManager)));
    player.setCommandTarget (
        std::make_unique<AuditionPlayerCommands> (commandManager, makeAuditionCommandHost (player)));
    player.setLayout (layOutAuditionPlayer);
}
