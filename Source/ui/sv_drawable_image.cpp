#include "sv_drawable_image.h"

#include "sv_colour_scheme.h"
#include "sv_image_resamplers.h"

#include <cmath>

namespace
{
// While nothing was asked for: a slow re-check for components held back off screen.
constexpr int idlePollMs = 2000;

// While a scale job may be running.
constexpr int waitingPollMs = 250;
} // namespace

//==============================================================================
void SvDrawableImage::ListenerList::add (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void SvDrawableImage::ListenerList::remove (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void SvDrawableImage::ListenerList::clear()
{
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

bool SvDrawableImage::ListenerList::notify (SvDrawableImage* image, juce::Component& owner)
{
    // The lock is not held during a call: a listener that deletes the owner deletes this list
    // with it, and the lock would be released after its memory had gone.
    juce::Array<Listener*> toCall;

    {
        const juce::ScopedLock sl (lock);
        toCall = listeners;
    }

    juce::Component::SafePointer<juce::Component> ownerAlive (&owner);

    for (int i = toCall.size(); --i >= 0;)
    {
        auto* listener = toCall.getUnchecked (i);

        {
            const juce::ScopedLock sl (lock);

            if (!listeners.contains (listener))
                continue;
        }

        listener->drawableImageChanged (image);

        if (ownerAlive == nullptr)
            return false;
    }

    return true;
}

//==============================================================================
SvDrawableImage::SvDrawableImage (const juce::File& sourceFile, int styleToUse, int diskCacheMode)
    : source (sourceFile), useDiskCache (diskCacheMode == 1), style (styleToUse)
{
    setName ("sv drawable image");
    setInterceptsMouseClicks (false, true);
    startTimer (idlePollMs);
}

SvDrawableImage::~SvDrawableImage()
{
    image = {};
    stopTimer();
    cancelPendingUpdate();
    listeners.clear();
}

void SvDrawableImage::addListener (Listener* listener)
{
    listeners.add (listener);
}

void SvDrawableImage::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void SvDrawableImage::resized()
{
    const auto bounds = getLocalBounds();

    if (lastBounds != bounds)
    {
        state = notRequested;
        lastBounds = bounds;

        // A ready image had its timer stopped; without it, a request held back now (off screen,
        // with many jobs waiting) would never be made.
        if (!isTimerRunning())
            startTimer (idlePollMs);
    }

    update (false);
}

void SvDrawableImage::timerCallback()
{
    update (false);
}

void SvDrawableImage::paint (juce::Graphics& g)
{
    // Listeners hear later: one that deletes this component must not do so while it paints.
    update (true);

    if (image.isNull())
    {
        g.fillAll (SvColours::bg);
        return;
    }

    if (g.getClipBounds().isEmpty())
        return;

    g.drawImageTransformed (image,
                            juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                .getTransformToFit (image.getBounds().toFloat(), getLocalBounds().toFloat()));
}

void SvDrawableImage::handleAsyncUpdate()
{
    if (listeners.notify (this, *this))
        repaint();
}

//==============================================================================
bool SvDrawableImage::update (bool notifyLater)
{
    if (getWidth() <= 0 || getHeight() <= 0 || state == ready)
        return true;

    if (state == notRequested && !isOnScreen() && liveScaleJobCount.load() > maxJobsForOffScreenRequests)
        return true;

    auto* cache = imageCache != nullptr ? imageCache : BackgroundImageCacheAndRescaler::getInstance();
    const auto pixels = getPixelSize (getWidth(), getHeight(),
                                      displayScale != nullptr ? displayScale() : getMainDisplayScale());
    const auto result = cache->getScaledImage (source, pixels.x, pixels.y, style, useDiskCache);

    if (result.isNull())
    {
        if (state == notRequested)
        {
            state = waiting;
            startTimer (waitingPollMs);
        }

        return true;
    }

    if (result != image)
        image = result;

    state = ready;
    stopTimer();

    if (notifyLater)
    {
        triggerAsyncUpdate();
        return true;
    }

    if (!listeners.notify (this, *this))
        return false;

    repaint();
    return true;
}

//==============================================================================
juce::Point<int> SvDrawableImage::getPixelSize (int width, int height, double scale) noexcept
{
    // nearbyint rounds in the current mode, which is to nearest with halves to even unless
    // someone changed it.
    const auto round = [] (double value) { return (int)std::nearbyint (value); };
    return {round (width * scale), round (height * scale)};
}

double SvDrawableImage::getMainDisplayScale()
{
    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.isMain)
            return display.scale;

    return 1.0;
}

bool SvDrawableImage::isOnScreen() const
{
    if (!isVisible())
        return false;

    if (auto* parent = getParentComponent())
    {
        if (!parent->isShowing())
            return false;
    }
    else
    {
        auto* peer = getPeer();

        if (peer == nullptr || peer->isMinimised())
            return false;
    }

    const auto screenBounds = getScreenBounds();
    const auto displayArea = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);

    return !screenBounds.isEmpty() && !displayArea.isEmpty() && screenBounds.intersects (displayArea);
}
