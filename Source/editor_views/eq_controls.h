#pragma once

#include "effect_value_knob.h"
#include "eq_editor.h"

#include <editor/effect_value.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/** A level in dB as the equaliser's read-outs show it: "-inf" at -96 dB or below (and for not
    a number), else one decimal and "dB" ("-6.0dB").
*/
juce::String formatDecibels (float decibels);

/** A frequency as the equaliser's read-outs show it: two decimals below 10 Hz, one below 100 Hz,
    whole hertz below 1 kHz, then kilohertz with two decimals ("440Hz", "1.20kHz").
*/
juce::String formatFrequency (float hertz);

//==============================================================================
/**
    The rotary knob of the effect editors, bound to an effect value's stored position (0..1), so
    the effect's state, undo and presets see every turn. It draws with its own vector look.
    Each gesture (a drag, a wheel turn, a double click) begins its own undo transaction, so one
    Undo takes back exactly that gesture.

    Created shared (std::make_shared) by the editors, which hand it to its read-out. The value
    and the undo manager must outlive the knob.
*/
class EqSlider : public EffectValueKnob
{
public:
    /** The knob look: a ring, the value arc, a layered disc and a pointer. */
    class RotatedDrawableLaf : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float startAngle, float endAngle, juce::Slider& slider) override;

        bool hasSecondPosition = false;
        float secondPosition = 0.5f;
    };

    /** @param value        the value the knob edits
        @param undoManager  the effect's undo manager, on which each gesture begins a
                            transaction; nullptr when the value is not undoable
    */
    EqSlider (EffectValue& value, juce::UndoManager* undoManager);
    ~EqSlider() override;

    RotatedDrawableLaf& getKnobLook() noexcept { return knobLook; }

private:
    RotatedDrawableLaf knobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSlider)
};

//==============================================================================
/**
    One band's row in the equaliser editor: the band selection button with the band's type icon,
    the narrow type selector that opens the type popup, and the on/off switch.
*/
class EqEffectEditor::BandControl : public juce::Component
{
public:
    class BandSelectionAndInfoButton;
    class FilterTypeSelector;
    class BandOnOffButton;

    BandControl (EqEffectEditor& editor, int bandIndex);
    ~BandControl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getBandIndex() const noexcept { return bandIndex; }
    EqEffectEditor& getEditor() const noexcept { return editor; }
    bool isSelectedBand() const { return editor.getSelectedBand() == bandIndex; }

    /** The band picture's on flag. */
    bool isBandOn() const;

    /** The band's stored "bandEnabled_" value. */
    bool getStoredEnabled() const;

    /** Writes the band's "bandEnabled_" value and the band picture's on flag. */
    void setStoredEnabled (bool shouldBeOn);

    BandSelectionAndInfoButton& getSelectionButton() const noexcept { return *selectionButton; }
    FilterTypeSelector& getTypeSelector() const noexcept { return *typeSelector; }
    BandOnOffButton& getOnOffButton() const noexcept { return *onOffButton; }

private:
    std::unique_ptr<BandSelectionAndInfoButton> selectionButton;
    std::unique_ptr<FilterTypeSelector> typeSelector;
    std::unique_ptr<BandOnOffButton> onOffButton;
    int bandIndex = 0;
    EqEffectEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandControl)
};

/** Selects its band; shows the band's type icon. */
class EqEffectEditor::BandControl::BandSelectionAndInfoButton : public juce::Component
{
public:
    explicit BandSelectionAndInfoButton (BandControl& row);
    ~BandSelectionAndInfoButton() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    std::unique_ptr<juce::Drawable> icons[5];
    BandControl& row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandSelectionAndInfoButton)
};

/** Selects its band and opens the type popup beside the row. */
class EqEffectEditor::BandControl::FilterTypeSelector : public juce::Component
{
public:
    explicit FilterTypeSelector (BandControl& row);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    BandControl& row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypeSelector)
};

/** Switches its band on or off; each press is an undo step of its own. */
class EqEffectEditor::BandControl::BandOnOffButton : public juce::Component
{
public:
    explicit BandOnOffButton (BandControl& row);
    ~BandOnOffButton() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    std::unique_ptr<juce::Drawable> onIcon, offIcon;
    BandControl& row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandOnOffButton)
};

//==============================================================================
/**
    The column of five type buttons that opens beside a band row. It is modal while open: a press
    anywhere else closes it.
*/
class EqEffectEditor::FilterTypePopup : public juce::Component
{
public:
    /** One band type's button; choosing a type is an undo step of its own. */
    class FilterTypeButton : public juce::Component
    {
    public:
        FilterTypeButton (FilterTypePopup& popup, int typeIndex, const juce::String& assetFolder,
                          const juce::String& iconFile);
        ~FilterTypeButton() override;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** True when the selected band's stored type is this button's type. */
        bool isSelectedType() const;

        int getTypeIndex() const noexcept { return typeIndex; }

    private:
        FilterTypePopup& popup;
        int typeIndex = 0;
        std::unique_ptr<juce::Drawable> icon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypeButton)
    };

    explicit FilterTypePopup (EqEffectEditor& editor);
    ~FilterTypePopup() override;

    void resized() override;
    void inputAttemptWhenModal() override;

    EqEffectEditor& getEditor() const noexcept { return editor; }
    FilterTypeButton& getButton (int typeIndex) { return *buttons[typeIndex]; }

private:
    EqEffectEditor& editor;
    juce::OwnedArray<FilterTypeButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypePopup)
};

//==============================================================================
/** The value text under a knob; repaints whenever the knob moves. */
class EqEffectEditor::KnobValueDisplay : public juce::Component, private juce::Slider::Listener
{
public:
    KnobValueDisplay (std::shared_ptr<EqSlider> knob, std::function<juce::String (float)> textFunction,
                      std::function<float()> valueFunction, juce::Colour textColour);
    ~KnobValueDisplay() override;

    void paint (juce::Graphics& g) override;

    /** The text shown now. */
    juce::String getText() const;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    std::shared_ptr<EqSlider> knob;
    std::function<float()> valueFunction;
    std::function<juce::String (float)> textFunction;
    juce::Colour textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobValueDisplay)
};

//==============================================================================
/** A fixed text, centred. */
class EqEffectEditor::SimpleTextLabel : public juce::Component
{
public:
    SimpleTextLabel (const juce::String& text, juce::Colour colour);

    void paint (juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleTextLabel)
};
