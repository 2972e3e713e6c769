#pragma once

#include "editor_effect_component.h"
#include "eq_controls.h"
#include "preset_folder.h"

#include <editor/convolution_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The ToneBox's skinned panel: the waveshape and impulse choices as segment-display buttons
    and four small vector knobs (drive, tone, gain, mix) over the background of
    "editor_effects/tonebox".

    The two choices are written to the effect's state without the undo manager, as the effect
    keeps them; the knobs make one undo step per gesture. While an effect region plays, the
    drive and mix knobs show their modulated values. Message thread only; the editor must not
    outlive its effect.
*/
class ConvolutionEditor : public EditorEffectComponent
{
public:
    //==============================================================================
    /** A small vector knob; a double click (or an Alt-click) sets the value the editor gives it. */
    class ConvolutionSlider : public EqSlider
    {
    public:
        ConvolutionSlider (EffectValue& value, juce::UndoManager* undoManager);

        /** Shows the value arc to a position; does nothing when it shows that position already. */
        void setModulatedValue (float normalisedPosition);
    };

    //==============================================================================
    /**
        The impulse button: shows the chosen impulse's name (or "none") and, when clicked, a menu
        of the WAV files of the factory "tonebox" folder and the user's "impulses" folder, with
        "None" first. The folder is scanned at the first click.
    */
    class ImpulseSelector : public juce::Button
    {
    public:
        explicit ImpulseSelector (ConvolutionEffect* effect);
        ~ImpulseSelector() override;

        /** The user's own impulses: the "impulses" folder of the account's data folder. It is
            created when missing, so that there is a place to put them without making it by
            hand; a failure is reported to the user and the path is returned regardless.
        */
        static juce::File getUserImpulsesFolder();

        /** The menu the button shows; scans the folders when nothing was scanned yet. */
        juce::PopupMenu getMenu();

        /** Acts on a menu result: an impulse that still exists as a file is chosen; 0 (the menu
            dismissed, or "None", whose item acts itself) and vanished files change nothing.
        */
        void menuItemChosen (int itemId);

        PresetFolder& getImpulseFolder() noexcept { return impulseFolder; }

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
        /** @internal */
        void clicked() override;

    private:
        ConvolutionEffect* effect;
        PresetFolder impulseFolder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseSelector)
    };

    //==============================================================================
    /** The waveshape button: shows the mode's name and, when clicked, a menu of the modes. */
    class WaveshapeSelector : public juce::Button
    {
    public:
        explicit WaveshapeSelector (ConvolutionEffect* effect);

        /** One item per mode in number order; each sets the mode without the undo manager. Its
            actions hold the button only weakly: they act only while it exists.
        */
        juce::PopupMenu getMenu();

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
        /** @internal */
        void clicked() override;

    private:
        ConvolutionEffect* effect;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshapeSelector)
    };

    //==============================================================================
    explicit ConvolutionEditor (ConvolutionEffect& effect);
    ~ConvolutionEditor() override;

    /** 338. */
    int getPreferredWidth() const override;

    /** Shows the drive of the first modulation entry and the mix of the second. */
    void showModulatedValue (double regionLength, double position,
                             const EffectModulationList& modulations) override;

    /** Ends the drive and mix knobs' modulation from their next repaint on. */
    void clearModulatedValue() override;

    //==============================================================================
    /** The text of the impulse button: the impulse's file name without extension, or "none". */
    static juce::String getImpulseText (const ConvolutionEffect& effect);

    /** The text of the waveshape button: the mode's name, or "unknown mode". */
    static juce::String getWaveshapeText (const ConvolutionEffect& effect);

    /** A text as the segment display writes it: every "s" and "S" as "5". */
    static juce::String toDisplayText (const juce::String& text);

    //==============================================================================
    ImpulseSelector& getImpulseSelector() noexcept { return impulseSelector; }
    WaveshapeSelector& getWaveshapeSelector() noexcept { return waveshapeSelector; }
    ConvolutionSlider& getDriveKnob() noexcept { return driveKnob; }
    ConvolutionSlider& getToneKnob() noexcept { return toneKnob; }
    ConvolutionSlider& getGainKnob() noexcept { return gainKnob; }
    ConvolutionSlider& getMixKnob() noexcept { return mixKnob; }

    /** The background picture; null when it is missing. */
    const juce::Drawable* getBackground() const noexcept { return background.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    ConvolutionEffect* effect;
    ImpulseSelector impulseSelector;
    WaveshapeSelector waveshapeSelector;
    ConvolutionSlider driveKnob;
    ConvolutionSlider toneKnob;
    ConvolutionSlider gainKnob;
    ConvolutionSlider mixKnob;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEditor)
};
