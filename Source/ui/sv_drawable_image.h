#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BackgroundImageCacheAndRescaler;

//==============================================================================
/**
    Shows an image file scaled to the component's own size in device pixels, in an image style
    (see BackgroundImageCacheAndRescaler for the styles).

    The scaled copy is made on the scaled-image cache's worker threads: the component asks the
    cache when it is sized (and while it waits, every 250 ms), fills itself with the colour
    table's "bg" until the copy is there, then draws it and tells its listeners. While it is off
    screen and many scale jobs are waiting it holds its request back, asking again every 2 s.

    It takes no mouse clicks itself; its children may. Message thread only.
*/
class SvDrawableImage : public juce::Component, private juce::Timer, private juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Hears when the scaled image has arrived. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The image has arrived and is shown. The listener may delete the image (or whatever
            owns it) from here.
        */
        virtual void drawableImageChanged (SvDrawableImage* image) = 0;
    };

    //==============================================================================
    /**
        A list of listeners that a notification survives: a listener may remove itself or
        others, or delete the component that owns the list, from inside its call.

        A listener added twice is called once; the most recently added is called first; one
        removed during a notification is not called by it.
    */
    class ListenerList
    {
    public:
        /** Adds the listener unless it is in the list already. */
        void add (Listener* listener);

        /** Removes the listener; a notification under way skips it. */
        void remove (Listener* listener);

        /** Removes every listener. */
        void clear();

        /**
            Calls drawableImageChanged (image) on every listener, from the last added to the
            first, without holding the lock during a call.

            @param owner  the component that owns this list
            @returns false when a listener deleted the owner, which must then not be touched
        */
        bool notify (SvDrawableImage* image, juce::Component& owner);

    private:
        juce::CriticalSection lock;
        juce::Array<Listener*> listeners;
    };

    //==============================================================================
    /** What the component is doing about the image for its current size. */
    enum State
    {
        notRequested = 0, // no request for this size yet
        waiting = 1,      // a scale job may be running; asks every 250 ms
        ready = 2         // the image is shown; the timer is stopped
    };

    /**
        @param source         the image file
        @param style          the image style to scale it in (0 to 11)
        @param diskCacheMode  1 also keeps the scaled copy in the cache's disk folder
    */
    SvDrawableImage (const juce::File& source, int style, int diskCacheMode);

    ~SvDrawableImage() override;

    //==============================================================================
    /** Adds a listener unless it is there already. */
    void addListener (Listener* listener);

    /** Removes a listener. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** Asks again when the size has changed, keeping the old image on show until the new one is
        there.
    */
    void resized() override;

    /** Draws the image stretched over the component, or the "bg" colour while there is none. */
    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** The image file shown. */
    const juce::File& getSource() const noexcept { return source; }

    /** The scaled image shown, or a null image while there is none. */
    const juce::Image& getImage() const noexcept { return image; }

    /** See State. */
    int getState() const noexcept { return state; }

    /** The image style. */
    int getStyle() const noexcept { return style; }

    //==============================================================================
    /**
        Where the component gets its scaled images from: the process-wide cache unless set.
        The cache must outlive the component. Tests give a cache of their own.
    */
    void setImageCache (BackgroundImageCacheAndRescaler* cacheToUse) noexcept { imageCache = cacheToUse; }

    /**
        How many device pixels a logical pixel has: the main display's scale unless set (1.0
        when no display is marked main). Tests give a scale of their own.
    */
    void setDisplayScaleSource (std::function<double()> scaleSource)
    {
        displayScale = std::move (scaleSource);
    }

    /** The device pixels a component of the given size asks for at a display scale, each side
        rounded to the nearest whole pixel, halves to even.
    */
    static juce::Point<int> getPixelSize (int width, int height, double scale) noexcept;

    /** The scale of the display marked main, or 1.0 when none is. */
    static double getMainDisplayScale();

    /** True when the component is visible, its parent is showing (or, on the desktop, its window
        is not minimised) and it overlaps the displays.
    */
    bool isOnScreen() const;

    /** How many scale jobs may exist before a component that is off screen holds its request
        back.
    */
    static constexpr int maxJobsForOffScreenRequests = 30;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Asks for the image when it is due.
        @returns false when a listener deleted this component
    */
    bool update (bool notifyLater);

    ListenerList listeners;
    const juce::File source;
    const bool useDiskCache;
    juce::Image image;
    int state = notRequested;
    juce::Rectangle<int> lastBounds;
    const int style;

    BackgroundImageCacheAndRescaler* imageCache = nullptr;
    std::function<double()> displayScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDrawableImage)
};
