#pragma once

#include <controls/control_component.h>
#include <controls/js_step_editor_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The arithmetic of a row of steps, without a script host or a window. */
namespace StepEditorGeometry
{
/** The x of each of count steps: step i at i × (width + gap), plus (divSize − gap) before each
    of the steps 4, 8, 12 … while divSize is above 0. The row ends early rather than place a
    step past the int range. */
std::vector<int> layoutSteps (int count, int gap, int width, int divSize);

/** The first step whose column (both edges inclusive) holds x, or -1; a width of 0 or less
    holds nothing. */
int stepAtPosition (const std::vector<int>& positions, int width, int x);
} // namespace StepEditorGeometry

//==============================================================================
/**
    The component of the step editor: the background, then one rounded rectangle per step in the
    on colour (value above "min") or the off colour. A press on a step switches it (on to "min",
    off to "max") and sets the drag's mode; a drag applies that mode once to each further step it
    enters. A press also sends the script's "click"; a drag never does. Steps past the values
    held are shown off and are never read or written.

    Every change of the model arrives as a posted call; the control keeps a copy of the model's
    settings for painting and mouse handling. Message thread only.
*/
class JSStepEditorControl : public ControlPattern::ControlComponent<JSStepEditorModel>,
                            public JSStepEditorModel::Listener
{
public:
    JSStepEditorControl (JSStepEditorModel& modelToShow, UiAssets* assetsToUse);
    ~JSStepEditorControl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    using ControlPattern::BackgroundPart<JSStepEditorModel>::coloursChanged;
    void coloursChanged() override;
    void stepsChanged() override;
    void playHeadChanged() override;

    //==============================================================================
    /** The step under x, or -1. */
    int stepAtPosition (int x) const;

    int getNumSteps() const noexcept { return (int)positions.size(); }
    const std::vector<int>& getStepPositions() const noexcept { return positions; }
    bool isStepOn (int index) const noexcept;

    /** The settings as the control last took them. */
    const JSStepEditorModel::Settings& getShown() const noexcept { return shown; }

protected:
    /** Lays the steps out and derives their states from the values. */
    void layoutSteps();

    /** Marks the step on or off and stores value as its value when the model holds one for it. */
    void setStep (int index, bool on, double value);

    juce::Colour onColour, offColour, activeColour;
    JSStepEditorModel::Settings shown;
    std::vector<int> positions;
    std::vector<bool> onSteps;
    int stepHeight = 0;

private:
    int currentStep = -1, lastStep = -1;
    bool dragSwitchesOn = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSStepEditorControl)
};
