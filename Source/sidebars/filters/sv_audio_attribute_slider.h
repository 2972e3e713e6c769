#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The two-handle range control of the audio filter sidebar.

    It holds a selected window, lowValue to highValue, on a normalised scale from 0 to 1 and
    knows nothing of the attribute behind it: the owning row maps positions to values, supplies
    the value texts and is told of the user's changes through onChange.

    The slider draws a thin rounded track with the selected window filled; its two round handles
    and the value texts appear only while the pointer is over it. Dragging a handle moves one end
    (never closer than minimumGap to the other); dragging elsewhere on the slider moves the whole
    window once the pointer has travelled more than 5 pixels, and reports the change once, when
    the button is let go; a double-click inside the track toggles between a quarter-wide window
    around the pointer and the full range.

    A slider whose track has no width (a component narrower than 40 pixels) ignores the mouse:
    a position on such a track is not a number. A disabled slider ignores the mouse too.

    Message thread only.
*/
class AudioAttributeSlider : public juce::Component
{
public:
    class SliderHandle;

    AudioAttributeSlider();
    ~AudioAttributeSlider() override;

    //==============================================================================
    /** Called when the user changed the window; empty means nobody is told. */
    std::function<void()> onChange;

    /** The text shown beside a handle for its position; the owner sets it before the slider is
        painted while hovered.
    */
    std::function<juce::String (float)> valueToText;

    /** Colours the window and the handles; used only with useGradient. */
    juce::ColourGradient gradient;

    /** Paint the window and the handles from the gradient, with the four band captions. */
    bool useGradient = false;

    /** Fill the window in the alternative highlight colour. */
    bool useAltHighlight = false;

    /** The captions drawn inside the track at its low and high ends. */
    juce::String lowLabel, highLabel;

    /** The selected window, 0 to 1, lowValue <= highValue. Write both, then call
        updateHandlePositions(); writing them never calls onChange.
    */
    float lowValue = 0.0f;
    float highValue = 1.0f;

    /** The smallest distance the handles keep between them while dragged. */
    float minimumGap = 0.0f;

    /** True while the whole window is being dragged. */
    bool isDraggingWindow = false;

    //==============================================================================
    /** Sets both captions. */
    void setLabels (const juce::String& newLowLabel, const juce::String& newHighLabel);

    /** Centres the handles on the window's ends and repaints. */
    void updateHandlePositions();

    /** The track rectangle: (20, 15) inset by 20 pixels on each side and 15 above and below. */
    juce::Rectangle<int> getTrackBounds() const noexcept { return {trackX, trackY, trackWidth, trackHeight}; }

    /** The handle of the low or the high end. */
    SliderHandle& getHandle (bool low) noexcept { return low ? lowHandle : highHandle; }

    /** True while a pointer is over the slider or one of its handles (any mouse, or a touch that
        is pressed): only then are the handles and the value texts drawn.
    */
    bool isPointerOver() const;

    /** True when the mouse is ignored: the slider or its parent is disabled, or the track has
        no width.
    */
    bool ignoresMouse() const;

    //==============================================================================
    /**
        One of the two knobs: 21 by 21 pixels, drawn only while a pointer is over the slider.
        Dragging it moves its end of the window.
    */
    class SliderHandle : public juce::Component
    {
    public:
        SliderHandle (AudioAttributeSlider& owner, bool isLowHandle);

        /** True for the low end's handle. */
        const bool isLowHandle;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void mouseEnter (const juce::MouseEvent&) override;
        /** @internal */
        void mouseExit (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent&) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent&) override;

    private:
        AudioAttributeSlider& slider;
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderHandle)
    };

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    //==============================================================================
    void dragHandle (bool low, float pointerX);
    float positionOf (float pointerX) const;
    bool isEnabledForPainting() const;
    void paintCaptions (juce::Graphics& g, juce::Rectangle<float> window);
    void paintValueTexts (juce::Graphics& g);

    int trackX = 20, trackY = 15, trackWidth = 0, trackHeight = 0;
    float lowAtPress = 0.0f, highAtPress = 1.0f;
    int pressX = 0;
    bool pressedHere = false;

    SliderHandle lowHandle{*this, true};
    SliderHandle highHandle{*this, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAttributeSlider)
};
