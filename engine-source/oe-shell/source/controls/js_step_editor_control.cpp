/*
 * Draws a row of steps and turns presses and drags into on and off values. stepsChanged copies the
 * model's settings into shown, layoutSteps derives positions and onSteps from that copy, and the
 * mouse handlers work from these without asking the model again. An edit goes through setStep,
 * which updates the copy first and then hands the value to the model. positions and onSteps have
 * the same length, so an index from stepAtPosition fits both.
 */
#include <controls/js_step_editor_control.h>

#include <ui/ui_assets.h>

#include <cstdint>
#include <limits>

namespace StepEditorGeometry
{
// With width 10, gap 2 and divSize 6, steps 0 to 3 stand at 0, 12, 24 and 36; step 4 stands at 4 ×
// 12 + 4 = 52, which is 6 past the right edge of step 3.
std::vector<int> layoutSteps (int count, int gap, int width, int divSize)
{
    std::vector<int> positions;
    positions.reserve ((size_t)std::max (0, count));
    int64_t extra = 0;

    for (int i = 0; i < count; ++i)
    {
        if (divSize > 0 && i > 0 && i % 4 == 0)
            extra += (int64_t)divSize - gap;

        const auto x = (int64_t)i * ((int64_t)width + gap) + extra;

        // Ending here returns fewer positions than count, so callers size their own data by the
        // result and not by count.
        if (x > std::numeric_limits<int>::max() || x < std::numeric_limits<int>::min())
            break;

        positions.push_back ((int)x);
    }

    return positions;
}

int stepAtPosition (const std::vector<int>& positions, int width, int x)
{
    if (width <= 0)
        return -1;

    // The first match wins where columns touch: with width 10 and gap 0, x = 10 belongs to step 0,
    // not to step 1. The sum is 64-bit because a position may lie close to the int limit.
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] <= x && (int64_t)x <= (int64_t)positions[i] + width)
            return (int)i;

    return -1;
}
} // namespace StepEditorGeometry

//==============================================================================
JSStepEditorControl::JSStepEditorControl (JSStepEditorModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse)
{
    // The control sends the press's "click" itself; the pattern's click handler would send
    // presses and releases of its own.
    using ClickHandler = ControlPattern::ClickHandlerPart<JSStepEditorModel>;
    ClickHandler::clickable = nullptr;
    juce::Component::removeMouseListener (
        static_cast<juce::MouseListener*> (static_cast<ClickHandler*> (this)));

    // Changes reach the listener as posted calls, so the first state is taken directly to have
    // steps before the first paint.
    modelToShow.setStepListener (this);
    stepsChanged();
}

JSStepEditorControl::~JSStepEditorControl()
{
    // Another control may have become the listener since; its registration must stay.
    if (getModel().getStepListener() == this)
        getModel().setStepListener (nullptr);

    detachFromModel();
}

//==============================================================================
void JSStepEditorControl::stepsChanged()
{
    // The open end (-1) is settled before the copy is taken, and the copy must be complete before
    // layoutSteps reads it.
    shown = getModel().settleEndIndex();
    stepHeight = shown.step.height;
    layoutSteps();
    coloursChanged();
}

void JSStepEditorControl::layoutSteps()
{
    positions =
        StepEditorGeometry::layoutSteps (shown.getStepCount(), shown.step.x, shown.step.width, shown.divSize);
    onSteps.assign (positions.size(), false);

    // Steps past the values held have no value: they show off.
    for (size_t i = 0; i < positions.size() && i < shown.values.size(); ++i)
        onSteps[i] = shown.values[i] > shown.minimum;
}

void JSStepEditorControl::coloursChanged()
{
    // Only the appearance is taken over. Offsets and width stay as last laid out, so shown keeps
    // matching positions.
    const auto step = getModel().getSettings().step;
    shown.step.onColour = step.onColour;
    shown.step.offColour = step.offColour;
    shown.step.activeColour = step.activeColour;
    shown.step.backgroundColour = step.backgroundColour;
    shown.step.markDefault = step.markDefault;
    shown.step.incrementHeight = step.incrementHeight;

    for (auto [text, colour] :
         {std::pair<const std::string*, juce::Colour*>{&step.activeColour, &activeColour},
          {&step.onColour, &onColour},
          {&step.offColour, &offColour}})
    {
        // A text that is no colour leaves the previous colour in use.
        bool understood = false;
        const auto converted = colourFromString (*text, understood);

        if (understood)
            *colour = converted;
    }

    repaint();
}

void JSStepEditorControl::playHeadChanged()
{
    const auto position = getModel().getSettings().playHeadPosition;
    shown.playHeadPosition = position;

    // Only the column at the new position is repainted; a position outside the row repaints
    // nothing.
    if (position >= 0 && position < (int)positions.size() && shown.step.width > 0)
        repaint (positions[(size_t)position], shown.step.y, shown.step.width, shown.step.height);
}

//==============================================================================
bool JSStepEditorControl::isStepOn (int index) const noexcept
{
    return index >= 0 && index < (int)onSteps.size() && onSteps[(size_t)index];
}

int JSStepEditorControl::stepAtPosition (int x) const
{
    return StepEditorGeometry::stepAtPosition (positions, shown.step.width, x);
}

void JSStepEditorControl::setStep (int index, bool on, double value)
{
    // stepAtPosition gives -1 between steps, and this test turns such a press or drag into no
    // change.
    if (index < 0 || index >= (int)onSteps.size())
        return;

    onSteps[(size_t)index] = on;

    if (index < (int)shown.values.size())
    {
        shown.values[(size_t)index] = value;
        getModel().setStepValue (index, value);
    }
}

void JSStepEditorControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);

    // A step without width is not drawn (and takes no clicks).
    if (shown.step.width <= 0)
        return;

    for (size_t i = 0; i < positions.size(); ++i)
    {
        if (positions[i] > getWidth())
            break;

        g.setColour (onSteps[i] ? onColour : offColour);
        g.fillRoundedRectangle ((float)positions[i], (float)shown.step.y, (float)shown.step.width,
                                (float)shown.step.height, (float)shown.step.cornerRadius);
    }
}

void JSStepEditorControl::mouseDown (const juce::MouseEvent& event)
{
    const auto step = stepAtPosition (event.x);
    currentStep = step;

    if (step >= 0 && isStepOn (step))
    {
        setStep (step, false, shown.minimum);
        // The drag repeats what the press did: starting on a lit step, it switches further steps
        // off.
        dragSwitchesOn = false;
    }
    else
    {
        // A press between steps switches nothing and starts a drag that switches steps on.
        setStep (step, true, shown.maximum);
        dragSwitchesOn = true;
    }

    // Without this, the first drag event inside the pressed column would apply the mode to that
    // step again.
    lastStep = step;
    repaint();
    // Sent last, when the model already holds the new value.
    owner().sendClick (juce::ModifierKeys::currentModifiers);
}

void JSStepEditorControl::mouseDrag (const juce::MouseEvent& event)
{
    const auto step = stepAtPosition (event.x);
    currentStep = step;

    // Many drag events arrive within one column; only a move to another column, or to a gap, goes
    // on.
    if (step == lastStep)
        return;

    setStep (step, dragSwitchesOn, dragSwitchesOn ? shown.maximum : shown.minimum);
    repaint();
    lastStep = step;
}
