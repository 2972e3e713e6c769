#pragma once

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A skin picture of the effect editors, shared through juce::ImageCache under the 64-bit hash
    of the path text, so that every control showing one file decodes it once.

    @param path  an absolute file path; an empty or relative path gives a null image
    @returns     the image, or a null image when the file is missing or cannot be decoded (a
                 null image is not cached, so a file that appears later is read then)
*/
juce::Image loadEffectSkinImage (const juce::String& path);

//==============================================================================
/**
    A rotary knob drawn from a film strip: a bitmap of equally tall frames stacked from top to
    bottom, made at twice the size the knob shows, one frame per knob position from the minimum
    at the top to the maximum at the bottom.

    The knob edits its effect value's stored position (0..1) through the value's juce::Value, so
    the effect's state, presets and undo see every turn. Each gesture (a drag, a wheel turn, a
    double click) begins its own undo transaction, so one Undo takes back exactly that gesture.
    A double click restores the value's default position; a value without one (-1) goes to 0.

    A strip that cannot be loaded, a frame size of 0 and a strip shorter than one frame all
    draw nothing.

    Message thread only. The value and the undo manager must outlive the knob (the editor owns
    both through its effect).
*/
class FilmStripSlider : public juce::Slider
{
public:
    /**
        @param sliderName         the component's name
        @param value              the value the knob edits; must not be null
        @param imagePath          absolute path of the film strip (see loadEffectSkinImage())
        @param frameSizeInPoints  the size the knob shows a frame at; frames are twice as tall in
                                  the strip's pixels
        @param undoManager        the effect's undo manager, on which each gesture begins a
                                  transaction; nullptr when the value is not undoable
    */
    FilmStripSlider (const juce::String& sliderName, EffectValue* value, const juce::String& imagePath,
                     int frameSizeInPoints, juce::UndoManager* undoManager);

    ~FilmStripSlider() override;

    //==============================================================================
    /** The strip; null when it could not be loaded. */
    const juce::Image& getImage() const noexcept { return image; }

    /** The height of one frame in the strip's pixels: twice the frame size in points. */
    int getFrameHeight() const noexcept { return frameHeight; }

    /** How many whole frames the strip holds; 0 when there is nothing to draw. */
    int getNumFrames() const noexcept { return numFrames; }

    /** The frame the knob's current position shows: round (proportion * (frames - 1)); -1 when
        there is nothing to draw.
    */
    int getFrameIndex() const;

    /** The value given at construction. */
    EffectValue* getEffectValue() const noexcept { return effectValue; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** @internal */
    void startedDragging() override;

private:
    EffectValue* effectValue = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::Image image;
    int frameHeight = 0;
    int stripWidth = 0;
    int numFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripSlider)
};
