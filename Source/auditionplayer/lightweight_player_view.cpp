/*
 * Draws a sound's waveform under a moving play cursor and turns clicks into seeks, for a player
 * that the view does not own. Once the constructor has attached the view as the player's display,
 * soundArrived() fills the thumbnail and starts the timer, timerCallback() follows the play
 * position, and playerReleased() undoes this and clears the pointer. The player can go first, so
 * the methods that use the pointer test it for null.
 */
#include "lightweight_player_view.h"

#include <foundation/sv_regular_file.h>
#include <foundation/sv_user_audio_formats.h>
#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int lightweightThumbnailSamplesPerPoint = 256;
constexpr float lightweightCursorDarkening = 5.0f / 7.0f;
} // namespace

LightweightPlayerView::LightweightPlayerView (LightweightPlayer& playerToShow)
    : player (&playerToShow), thumbnail (lightweightThumbnailSamplesPerPoint, formatManager, thumbnailCache)
{
    // The formats are registered before the view attaches itself, so they are in place when
    // soundArrived() needs a reader.
    registerUserAudioFormats (formatManager);
    thumbnail.addChangeListener (this);
    player->setDisplay (this);
}

LightweightPlayerView::~LightweightPlayerView()
{
    if (player != nullptr)
        player->setDisplay (nullptr);

    thumbnail.removeChangeListener (this);
    thumbnail.setSource (nullptr);
}

//==============================================================================
int LightweightPlayerView::positionToX (juce::int64 position) const
{
    const auto length = player != nullptr ? player->getTotalLength() : 0;

    if (length <= 0 || getWidth() <= 0)
        return 0;

    // Dividing as doubles keeps the fraction: sample 44100 of 88200 in a width of 300 gives x =
    // 150, where an integer division would give 0.
    return (int)((float)((double)position / (double)length * getWidth()));
}

juce::int64 LightweightPlayerView::xToPosition (int x) const
{
    const auto length = player != nullptr ? player->getTotalLength() : 0;

    if (length <= 0 || getWidth() <= 0)
        return 0;

    return (juce::int64) ((double)x / getWidth() * (double)length);
}

juce::Colour LightweightPlayerView::cursorColourFor (juce::Colour colour)
{
    // The cast truncates, so a component of 255 becomes 182.
    const auto darken = [] (juce::uint8 component)
    { return (juce::uint8) ((float)component * lightweightCursorDarkening); };

    return juce::Colour (darken (colour.getRed()), darken (colour.getGreen()), darken (colour.getBlue()),
                         colour.getAlpha());
}

//==============================================================================
void LightweightPlayerView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (SvColours::editorBg);

    if (player == nullptr)
        return;

    // A readable sound of length 0 matches neither branch and leaves the plain background.
    if (player->getTotalLength() > 0)
    {
        g.setColour (SvColours::editorRegionWaveform);
        // Drawing exactly the player's length across the full width puts the waveform on the same
        // scale as positionToX(), so the cursor lies over the audio being played.
        thumbnail.drawChannels (g, bounds, 0.0, player->getLengthInSeconds(), 1.0f);

        g.setColour (cursorColourFor (SvColours::editorPlayCursor));
        g.fillRect (positionToX (player->getNextReadPosition()), 0, 1, getHeight());
    }
    else if (player->isUnreadable() || !player->hasSound())
    {
        g.setColour (SvColours::editorTextFg);
        g.setFont (juce::Font (15.0f));
        g.drawText (player->isUnreadable() ? unreadableText : "Loading...", bounds,
                    juce::Justification::centred, false);
    }
}

void LightweightPlayerView::mouseDown (const juce::MouseEvent& event)
{
    if (player != nullptr)
        player->seekAndPlay (xToPosition (event.x));
}

void LightweightPlayerView::timerCallback()
{
    if (player == nullptr)
        return;

    const int oldX = cursorX;
    const int newX = positionToX (player->getNextReadPosition());

    if (newX != oldX)
    {
        cursorX = newX;
        // The strip covers the old and the new cursor line with two pixels to spare, in either
        // direction: from 50 to 53 it starts at 48 and is 7 wide.
        repaint (juce::jmin (oldX, newX) - 2, 0, std::abs (newX - oldX) + 4, getHeight());
    }
}

//==============================================================================
void LightweightPlayerView::soundArrived (std::unique_ptr<juce::InputSource> thumbnailSource)
{
    // A user's file is read as every reader of one reads it, up to where its audio ends: the
    // thumbnail would otherwise read (and keep levels of) silence up to a damaged header's claim.
    if (auto* userFile = dynamic_cast<RegularFileInputSource*> (thumbnailSource.get()))
        thumbnail.setReader (createRegularFileReader (formatManager, userFile->getFile()).release(),
                             userFile->hashCode());
    else
        thumbnail.setSource (thumbnailSource.release());

    startTimer (cursorIntervalMs);
    repaint();
}

void LightweightPlayerView::playerReleased()
{
    // Synchronous: the thumbnail's background reading has stopped once this returns.
    thumbnail.setSource (nullptr);
    stopTimer();
    player = nullptr;
    cursorX = 0;
    repaint();
}

void LightweightPlayerView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The thumbnail reports changes repeatedly while it reads in the background, so repaints go
    // through the limiter.
    repaintLimiter.triggerAsyncUpdate();
}
