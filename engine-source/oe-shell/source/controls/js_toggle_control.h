#pragma once

#include <controls/control_component.h>
#include <controls/js_toggle_model.h>
#include <controls/toggle_states.h>

#include <ui/ui_assets.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The component of the toggle: a JUCE toggle button that is its own look and feel and draws its
    model over the background: the disabled picture while disabled, else a state picture
    (pressed, hovered or plain pair), else a frame of the filmstrip, else a fill with the tick
    box and the label (ToggleStates::chooseLook). Double-resolution pictures are drawn at half
    their size.

    A plain left click (Shift and Ctrl do not matter) released over the toggle switches the model
    (JSToggleModel::setValue with write-through: the bound value and the script's callbacks);
    a right or middle click, or Alt with the left button, goes to the MIDI learn menu and changes
    nothing. The click mixin hears every press, release, click, double click, enter and exit.
    The click handler and the MIDI learn listener are parts of this component whose mouse
    operations are the component's own, so they are not registered as listeners: each event is
    handled once, by the component, which hands it on.

    Colours are read from the model when the control is made and again on every appearance
    change (a text that is no colour gives the fallback: fills FF008000 on, FFADFF2F on and
    highlighted, transparent off; labels FF000000 on, FF808080 off, FF7FFFD4 and FFF0FFFF
    highlighted); pictures at construction and on every
    change of the display scale and the appearance. Message thread.
*/
class JSToggleControl : public ControlPattern::ControlComponent<JSToggleModel, juce::ToggleButton>,
                        public juce::LookAndFeel_V4,
                        public JSToggleModel::Listener
{
public:
    JSToggleControl (JSToggleModel& modelToShow, UiAssets* assetsToUse);
    ~JSToggleControl() override;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                           bool down) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool highlighted, bool down) override;

    void retinaChanged() override;

    //==============================================================================
    void textChanged() override;
    void valueChanged() override;
    void appearanceChanged() override;

    /** The fill and label colours in use (after the model's texts were read). */
    const ToggleStates::StateColours& getFillColours() const noexcept { return fills; }
    const ToggleStates::StateColours& getTextColours() const noexcept { return textColours; }

private:
    void loadPictures();
    void readColours();
    void drawPicture (juce::Graphics& g, const EnhancedDrawable& picture);
    void drawFilmstripFrame (juce::Graphics& g, bool on);

    using Picture = ToggleStates::Picture;
    using ClickHandler = Clickable<JSToggleModel>::Handler;
    using LearnUi = CanMIDILearn<JSToggleModel>::Ui;

    EnhancedImage* filmstrip = nullptr;
    std::array<EnhancedDrawable*, 7> pictures{}; // in the order of ToggleStates::Picture

    ToggleStates::StateColours fills, textColours;

    /** Whether the current press began with a plain left click. */
    bool pressStartedByClick = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSToggleControl)
};
