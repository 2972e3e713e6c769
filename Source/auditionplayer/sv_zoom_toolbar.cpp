/*
 * Ties a slider to the loop editor's view range in both directions, on a base-10 logarithmic
 * scale. Turning the slider sets the range's zoom and centre, while notifications from the range
 * and the editor lead to synchronise(), which sets the slider silently. A flag marks those silent
 * updates so that they are not taken for user input.
 */
#include "sv_zoom_toolbar.h"

#include <ui/sv_colour_scheme.h>

#include <cmath>

// The bare pixels show the toolbar's own fill as lines. With a height of 41 the title takes rows 0
// to 18, row 19 stays bare and the control gets the remaining 21, odd pixel included.
void layOutTitleAndControl (juce::Component& toolbar, juce::Component& title, juce::Component& control)
{
    const auto w = juce::jmax (0, toolbar.getWidth() - 1);
    const auto h = toolbar.getHeight();
    title.setBounds (0, 0, w, juce::jmax (0, h / 2 - 1));
    control.setBounds (0, h / 2, w, h - h / 2);
}

//==============================================================================
AuditionZoomMiniToolbar::ZoomSlider::ZoomSlider (LoopEditorComponent& loopEditor,
                                                 juce::ApplicationCommandManager* commandManager)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      editor (loopEditor), commands (commandManager)
{
    // The range comes before synchronise(), since setValue() limits the value to it.
    setRange (-1.0, 6.0, 0.0);
    setTooltip ("Zoom the waveform.  You can also zoom by dragging the ruler up and down.");
    editor.addEditorListener (this);
    editor.getViewRange().addListener (this);
    synchronise();
}

AuditionZoomMiniToolbar::ZoomSlider::~ZoomSlider()
{
    editor.getViewRange().removeListener (this);
    editor.removeEditorListener (this);
}

// A fraction of 0.01 gives 2 and a fraction of 10 gives -1. Zero or less gives 0, the whole
// length, instead of an infinite or undefined value.
double AuditionZoomMiniToolbar::ZoomSlider::valueForVisibleFraction (double fraction)
{
    return fraction > 0.0 ? std::log10 (1.0 / fraction) : 0.0;
}

void AuditionZoomMiniToolbar::ZoomSlider::synchronise()
{
    const auto& range = editor.getViewRange();
    const auto total = range.getRangeEnd() - range.getRangeStart();
    // An empty range counts as fully visible, which avoids dividing by zero and puts the dial at
    // 0.
    const auto fraction = total != 0.0 ? (range.getVisibleEnd() - range.getVisibleStart()) / total : 1.0;

    // Should valueChanged() run inside this call, it returns at once and the range is not written
    // back.
    const juce::ScopedValueSetter<bool> guard (synchronising, true);
    setValue (valueForVisibleFraction (fraction), juce::dontSendNotification);
    repaint();
}

juce::String AuditionZoomMiniToolbar::ZoomSlider::getPercentageText (double value) const
{
    const auto minimum = getMinimum();
    const auto span = juce::jmax (getMaximum(), minimum) - minimum;
    // Value 1 lies 2/7 of the way from -1 to 6, which shows as 86%.
    const auto proportion = span > 0.0 ? (value - minimum) / span : 0.0;
    return juce::String (juce::roundToInt (proportion * 300.0)) + "%";
}

void AuditionZoomMiniToolbar::ZoomSlider::valueChanged()
{
    if (synchronising)
        return;

    const auto shownPart = 1.0 / std::pow (10.0, getValue());

    // The centre is taken before the range moves: it may depend on what is in view.
    const auto centre = editor.getZoomCentre();
    auto& range = editor.getViewRange();
    range.setZoom (shownPart);
    range.centreOn (centre);
    // Reading the range back leaves the dial on the zoom the range really has, even if that
    // differs from the request.
    synchronise();
}

void AuditionZoomMiniToolbar::ZoomSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // The command is invoked asynchronously, so it runs after this mouse handler has returned.
    if (commands != nullptr)
        commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (zoomAllCommandID), true);
}

void AuditionZoomMiniToolbar::ZoomSlider::paint (juce::Graphics& g)
{
    const auto lit = isToolbarComponentLit (*this);
    fillToolbarButtonBackground (g, lit);
    g.setColour (SvColours::editorToolbarFg);
    g.setFont (juce::Font (lit ? 15.0f : 14.0f));
    g.drawText (getPercentageText (getValue()), getLocalBounds().reduced (4), juce::Justification::centred, false);
}

//==============================================================================
AuditionZoomMiniToolbar::AuditionZoomMiniToolbar (LoopEditorComponent& loopEditor,
                                                  juce::ApplicationCommandManager* commandManager)
    : slider (loopEditor, commandManager)
{
    addAndMakeVisible (title);
    addAndMakeVisible (slider);
}

AuditionZoomMiniToolbar::~AuditionZoomMiniToolbar() = default;

void AuditionZoomMiniToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionZoomMiniToolbar::resized()
{
    layOutTitleAndControl (*this, title, slider);
}
