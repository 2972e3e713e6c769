/*
 * Shows and edits an equaliser effect: a response graph with one draggable point for each band,
 * knobs with read-outs for the selected band, and rows that switch bands and set their types. The
 * effect holds the real state. Gestures on the graph write to the effect's values and leave the
 * EqData copy alone; eqChanged then schedules refreshFromEffect, which rewrites that copy, and its
 * band notifications move the points and redraw the curve. Band numbers in EqData start at 1,
 * while the effect, the selection and the control vectors count from 0, hence the many "bandNumber
 * - 1".
 */
#include "eq_editor.h"

#include "eq_controls.h"

#include <ui/sv_fonts.h>
#include <zel/zel_asset_drawables.h>

#include <cmath>

namespace
{
// The axes: x is logarithmic over three decades from 20 Hz (log10 of 20 is 1.30103) to 20 kHz, y
// is linear, either -36 to +36 dB or a q of 0.1 to 6. Each range must stay equal to its maximum
// minus its minimum, because drawing and dragging both use these numbers and would otherwise
// disagree.
constexpr float eqLog10Of20 = 1.30103f;
constexpr float eqMinDecibels = -36.0f;
constexpr float eqDecibelRange = 72.0f;
constexpr float eqMinQ = 0.1f;
constexpr float eqMaxQ = 6.0f;
constexpr float eqQRange = 5.9f;

const juce::Colour eqGraphBackground{0xff2d2f36};
const juce::Colour eqMinorGridColour{0xff393a3c};
const juce::Colour eqMajorGridColour{0xff3e3f41};
const juce::Colour eqGainLabelColour{0xff555555};
const juce::Colour eqSelectedPointColour{0xfff6a076};
const juce::Colour eqSelectedPointText{0xff323538};
const juce::Colour eqPointColour{0xff379d8f};
const juce::Colour eqEditorBackground{0xff414141};
const juce::Colour eqLogoColour{0xffffa069};
const juce::Colour eqLabelColour{0xffd1d1d1};
const juce::Colour eqReadOutColour{0xffbababa};

/** The graph's decade marks as fractions of its width: 100 Hz, 1 kHz and 10 kHz. */
constexpr float eqDecadeFractions[] = {0.23299f, 0.56632334f, 0.89965665f};

/** The heading face, given to the font directly: the embedded face is not known to the system
    by name, whichever look and feel is installed.
*/
juce::Font eqGraphFont (float height)
{
    // The face lookup can come back empty; the text is then drawn in the default font at the same
    // height.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Regular", height)))
        return juce::Font (face).withHeight (height);

    return juce::Font (height);
}

bool eqIsCutType (const juce::String& type)
{
    // Both cut types use the graph's vertical axis for q instead of gain, so this answer decides
    // where a point sits and which value a vertical drag writes.
    return type == "LowCut" || type == "HighCut";
}

/** Writes a real value through its value object, as every gesture of the editor does. */
void writeEqRealValue (EffectValue& value, float realValue)
{
    value.getValueObject().setValue ((double)value.toNormalised (realValue));
}
} // namespace

//==============================================================================
void EqData::Band::notifyChanged()
{
    // A band without an owner can be changed freely; there is simply nobody to tell.
    if (owner != nullptr)
        owner->callBandChanged (bandNumber);
}

EqData::EqData (int numBands)
{
    // Reserved up front so that no band moves while the others are added. The graph's points keep
    // references to these elements, so the vector must not grow or shrink once a graph shows it.
    bands.reserve ((size_t)numBands);

    for (int n = 1; n <= numBands; ++n)
        bands.emplace_back (*this, n);
}

void EqData::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    // A listener added twice is still called once for each change.
    listeners.addIfNotAlreadyThere (listener);
}

void EqData::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void EqData::callBandChanged (int bandNumber)
{
    // The lock is held during the callbacks. It is re-entrant, so a listener may add or remove
    // listeners from inside bandChanged on the same thread, but another thread waits until the
    // whole round is over.
    const juce::ScopedLock sl (listenerLock);

    // From the last to the first, re-reading the count so a listener removed meanwhile is skipped.
    for (int i = listeners.size(); --i >= 0;)
    {
        // With three listeners, if the call at index 2 removes two of them, the loop comes back
        // with i = 1, the size is 1, and i is pulled down to 0. If none are left, i becomes -1 and
        // the loop ends.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        listeners.getUnchecked (i)->bandChanged (bandNumber);
    }
}

//==============================================================================
EqEditorGraph::EqPoint::EqPoint (EqData::Band& bandToShow, EqEditorGraph& owner)
    : band (bandToShow), graph (owner)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

EqEditorGraph::EqPoint::~EqPoint() = default;

bool EqEditorGraph::EqPoint::isSelected() const
{
    return band.bandNumber - 1 == graph.getEditor().getSelectedBand();
}

std::vector<double> EqEditorGraph::EqPoint::computeResponse (int count, int step) const
{
    // Gives the band's linear magnitude at count positions, step pixels apart, across the graph's
    // current width. All points must be asked with the same count and step, since
    // updateResponseCurve multiplies their results index by index.
    return computeEqBandResponse (band.type, band.frequency, band.q, band.gain, count, step,
                                  (float)graph.getWidth());
}

void EqEditorGraph::EqPoint::paint (juce::Graphics& g)
{
    if (!band.on)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto text = juce::String (band.bandNumber);
    g.setFont (eqGraphFont (19.0f));

    if (isSelected())
    {
        g.setColour (eqSelectedPointColour);
        g.fillEllipse (bounds);
        g.setColour (eqSelectedPointText);
    }
    else
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillEllipse (bounds);
        g.setColour (eqPointColour);
        // The inset of 1.5 keeps the 2 pixel stroke inside the component, where it would otherwise
        // be clipped; jmax stops a tiny point from giving a negative size.
        g.drawEllipse (1.5f, 1.5f, juce::jmax (bounds.getWidth() - 3.0f, 0.0f),
                       juce::jmax (bounds.getHeight() - 3.0f, 0.0f), 2.0f);
    }

    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void EqEditorGraph::EqPoint::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void EqEditorGraph::EqPoint::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void EqEditorGraph::EqPoint::mouseDown (const juce::MouseEvent& e)
{
    // Any button selects the band, but only the left one goes on to start a drag.
    graph.getEditor().setSelectedBand (band.bandNumber - 1);

    if (e.mods.isLeftButtonDown())
    {
        // The whole drag is one step: without it, its writes would join the step before.
        if (auto* undo = graph.getEditor().getEffect().getUndoManager())
            undo->beginNewTransaction ("move eq point");

        dragger.startDraggingComponent (this, e);
    }
}

void EqEditorGraph::EqPoint::mouseDrag (const juce::MouseEvent& e)
{
    // Must refuse the same buttons as mouseDown does, because the dragger has a start position
    // only after a left press. Holding Alt freezes the point in mid-drag.
    if (e.mods.isAltDown() || !e.mods.isLeftButtonDown())
        return;

    // Only a real mouse has a cursor to hide; mouseUp brings it back under the same condition.
    if (e.source.isMouse())
        setMouseCursor (juce::MouseCursor::NoCursor);

    // Moves the component first; the values are then read back from where it ended up. The
    // constrainer keeps about half of the point inside the graph, so its centre, and with it the
    // written values, stay within the axes.
    dragger.dragComponent (this, e, graph.getConstrainer());

    const auto width = (float)graph.getWidth();
    const auto height = (float)graph.getHeight();

    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto centreX = (float)(getX() + getWidth() / 2);
    const auto centreY = (float)(getY() + getHeight() / 2);
    // 0 at the bottom edge and 1 at the top. At v = 0.75 a gain band gets 0.75 * 72 - 36 = 18 dB,
    // and a cut band a q of 0.75 * 5.9 + 0.1 = 4.525.
    const auto v = (height - centreY) / height;
    auto& eq = graph.getEditor().getEffect();
    const auto index = band.bandNumber - 1;

    if (band.cut)
        writeEqRealValue (eq.getQ (index), v * eqQRange + eqMinQ);
    else
        writeEqRealValue (eq.getGain (index), v * eqDecibelRange + eqMinDecibels);

    // The inverse of frequencyToX: a centre halfway across gives 10^(1.5 + 1.30103), about 632 Hz.
    writeEqRealValue (eq.getFrequency (index), std::pow (10.0f, centreX / width * 3.0f + eqLog10Of20));
    graph.repaint();
}

void EqEditorGraph::EqPoint::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.isMouse())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void EqEditorGraph::EqPoint::mouseDoubleClick (const juce::MouseEvent&) {}

void EqEditorGraph::EqPoint::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A cut band already has its q on the vertical drag, so the wheel is left to the other types.
    if (band.cut)
        return;

    const auto direction = wheel.isReversed ? -1.0f : 1.0f;
    // The wheel scales q by powers of two, so equal turns feel alike at low and high q: a deltaY
    // of 0.5 takes a q of 1 to about 1.41. The limits are those of the graph's q axis.
    const auto q = juce::jlimit (eqMinQ, eqMaxQ, band.q * std::pow (2.0f, direction * wheel.deltaY));
    auto& eq = graph.getEditor().getEffect();

    // Each wheel move is a step of its own, as it is on the knobs.
    if (auto* undo = eq.getUndoManager())
        undo->beginNewTransaction ("change q");

    writeEqRealValue (eq.getQ (band.bandNumber - 1), q);
}

//==============================================================================
EqEditorGraph::EqEditorGraph (juce::Colour colourOfCurve, EqData& dataToShow, EqEffectEditor& owner)
    : curveColour (colourOfCurve), data (dataToShow), bandCount ((int)dataToShow.bands.size()), editor (owner)
{
    // An opaque component must cover its whole area, which paint does with its opening fillAll.
    setOpaque (true);

    // Points are added in band order, so points[bandNumber - 1] is the point of that band;
    // bandChanged relies on it.
    for (auto& band : data.bands)
        addChildComponent (points.add (new EqPoint (band, *this)));

    for (auto* point : points)
        point->setVisible (true);

    // Registered last, so that a notification finds the full set of points.
    data.addListener (this);
}

EqEditorGraph::~EqEditorGraph()
{
    stopTimer (fineRedrawTimerId);
    // The data still has to be alive here, so it must outlive the graph.
    data.removeListener (this);
}

float EqEditorGraph::frequencyToX (float frequency) const
{
    // Maps 20 Hz to 0 and 20 kHz to the full width; 1 kHz on a width of 327 lands at (3 - 1.30103)
    // / 3 * 327, about 185. The frequency must be above zero, as its logarithm is taken.
    return (std::log10 (frequency) - eqLog10Of20) / 3.0f * (float)getWidth();
}

float EqEditorGraph::xToFrequency (float x) const
{
    return std::pow (10.0f, x / (float)getWidth() * 3.0f + eqLog10Of20);
}

float EqEditorGraph::gainToY (float decibels) const
{
    const auto height = (float)getHeight();
    // Pixel rows grow downwards, so the scaled level is taken from the height: at a height of 200,
    // 0 dB is at 100 and +18 dB at 50. Levels beyond 36 dB either way give positions outside the
    // graph.
    return height - (decibels - eqMinDecibels) / eqDecibelRange * height;
}

float EqEditorGraph::yToGain (float y) const
{
    const auto height = (float)getHeight();
    return (height - y) / height * eqDecibelRange + eqMinDecibels;
}

float EqEditorGraph::qToY (float q) const
{
    const auto height = (float)getHeight();
    return height - (q - eqMinQ) / eqQRange * height;
}

float EqEditorGraph::yToQ (float y) const
{
    const auto height = (float)getHeight();
    return (height - y) / height * eqQRange + eqMinQ;
}

float EqEditorGraph::magnitudeToY (double magnitude) const
{
    const auto height = (float)getHeight();

    // The log of 0 (or of a response that went wrong) has no place on the axis; an infinite
    // coordinate would break the whole path, so such a value sits on the bottom edge.
    if (std::isnan (magnitude) || magnitude <= 0.0)
        return height;

    if (std::isinf (magnitude))
        return 0.0f;

    // A magnitude of 1 is 0 dB and falls on the centre line; 2 is about 6 dB above it.
    const auto y = gainToY ((float)(20.0 * std::log10 (magnitude)));
    return std::isfinite (y) ? y : height;
}

float EqEditorGraph::gainFactorToDecibels (float factor)
{
    // Written as a negated comparison so that not-a-number is caught together with zero and
    // negative factors. The floor of -100 dB pairs with refreshFromEffect, which turns -100 dB or
    // less into a factor of 0.
    if (!(factor > 0.0f))
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (factor));
}

//==============================================================================
void EqEditorGraph::paint (juce::Graphics& g)
{
    g.fillAll (eqGraphBackground);
    drawGrid (g);
    // The curve is rebuilt from the bands on each paint, so whoever changes a band or curveStep
    // has only to call repaint.
    updateResponseCurve();
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    drawScaleLabels (g);
}

void EqEditorGraph::drawGrid (juce::Graphics& g) const
{
    const auto width = getWidth();
    const auto height = getHeight();

    auto verticalLine = [&] (float x)
    {
        if (height > 0)
            g.fillRect (juce::roundToInt (x), 0, 1, height);
    };

    auto horizontalLine = [&] (float y)
    {
        if (width > 0)
            g.fillRect (0, juce::roundToInt (y), width, 1);
    };

    g.setColour (eqMinorGridColour);

    // Marks 2 to 9 times each decade, from 20 Hz up. Those above 20 kHz come out past the right
    // edge and are clipped.
    for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f})
        for (int multiple = 2; multiple <= 9; ++multiple)
            verticalLine (frequencyToX (decade * (float)multiple));

    // The minor gain lines fall on the labelled levels: every 10 dB, the 0 dB line being major.
    for (float decibels : {-30.0f, -20.0f, -10.0f, 10.0f, 20.0f, 30.0f})
        horizontalLine (gainToY (decibels));

    g.setColour (eqMajorGridColour);
    horizontalLine ((float)height - 0.5f * (float)height);

    for (auto fraction : eqDecadeFractions)
        verticalLine ((float)width * fraction);
}

void EqEditorGraph::drawScaleLabels (juce::Graphics& g) const
{
    const auto width = getWidth();
    const auto height = getHeight();
    g.setFont (eqGraphFont (14.0f));
    g.setColour (editor.getEffect().getColour());

    const char* decadeTexts[] = {"100", "1k", "10k"};

    for (int i = 0; i < 3; ++i)
        g.drawText (decadeTexts[i], (int)((float)width * eqDecadeFractions[i]) + 1, height - 20, 100, 20,
                    juce::Justification::centredLeft, false);

    g.setColour (eqGainLabelColour);

    const std::pair<float, const char*> gainTexts[] = {{20.0f, "20db"}, {10.0f, "10db"}, {-10.0f, "10db"}, {-20.0f, "20db"}};

    for (const auto& [decibels, text] : gainTexts)
        g.drawText (text, width - 100, juce::roundToInt (gainToY (decibels)) - 8, 90, 12,
                    juce::Justification::centredRight, false);
}

void EqEditorGraph::updateResponseCurve()
{
    const auto step = juce::jmax (1, curveStep);
    // One more than the whole steps that fit, so there is at least one value even at zero width
    // and response[0] exists. A width of 327 with a step of 4 gives 82 values, the last at x =
    // 324; a step of 1 gives 328 and reaches the edge.
    const auto count = juce::jmax (0, getWidth()) / step + 1;

    // Starts at 1, the neutral factor: with all bands off the curve is a flat line at 0 dB.
    response.assign ((size_t)count, 1.0);

    for (auto* point : points)
    {
        if (!point->getBand().on)
            continue;

        const auto bandResponse = point->computeResponse (count, step);

        // Bands in series multiply their magnitudes, which adds their decibels: 2 times 0.5 is 1,
        // so +6 dB and -6 dB cancel.
        for (size_t i = 0; i < response.size() && i < bandResponse.size(); ++i)
            response[i] *= bandResponse[i];
    }

    curve.clear();
    curve.startNewSubPath (0.0f, magnitudeToY (response[0]));

    for (int i = 1; i < count; ++i)
        curve.lineTo ((float)(i * step), magnitudeToY (response[(size_t)i]));
}

void EqEditorGraph::resized()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;

    for (auto* point : points)
        positionPoint (*point);

    // The maximum never drops below the point's own size, so a very small graph cannot make the
    // constrainer shrink a point while it is dragged.
    constrainer.setMaximumWidth (juce::jmax (getWidth(), pointSize));
    constrainer.setMaximumHeight (juce::jmax (getHeight(), pointSize));
    const auto half = pointSize / 2;
    constrainer.setMinimumOnscreenAmounts (half, half, half, half);
}

void EqEditorGraph::positionPoint (EqPoint& point)
{
    // Besides placing the point, this marks the curve as changing: it is drawn coarsely at once,
    // and each call restarts the 500 ms timer, so the fine curve returns only when the changes
    // have paused that long.
    curveStep = coarseStep;
    repaint();
    startTimer (fineRedrawTimerId, 500);

    const auto& band = point.getBand();
    const auto half = (float)pointSize * 0.5f;
    const auto x = frequencyToX (band.frequency) - half;
    // A cut band sits at its q, any other at its gain. The band stores gain as a linear factor, so
    // it goes through decibels first: a factor of 1 is 0 dB, the middle of the graph. Half the
    // point's size is taken off because x and y are its top left corner.
    const auto y = (band.cut ? qToY (band.q) : gainToY (gainFactorToDecibels (band.gain))) - half;
    point.setBounds (juce::roundToInt (x), juce::roundToInt (y), pointSize, pointSize);
}

void EqEditorGraph::timerCallback (int timerId)
{
    if (timerId != fineRedrawTimerId)
        return;

    curveStep = 1;
    // The timer repeats by nature; stopping it here makes it a single shot until positionPoint
    // starts it again.
    stopTimer (fineRedrawTimerId);
    repaint();
}

void EqEditorGraph::bandChanged (int bandNumber)
{
    // Numbers outside 1 to the number of points move nothing, but the points are still refreshed
    // below.
    if (bandNumber >= 1 && bandNumber <= points.size())
        positionPoint (*points[bandNumber - 1]);

    refreshPoints();
}

void EqEditorGraph::refreshPoints()
{
    // A point shows exactly while its band is on, so a band switched off (by undo or a preset
    // as much as by its switch) leaves no point to grab.
    for (auto* point : points)
    {
        point->setVisible (point->getBand().on);
        point->repaint();
    }
}

//==============================================================================
EqEffectEditor::EqEffectEditor (EqEffect& effectToEdit)
    : effect (effectToEdit),
      effectColour (effectToEdit.getColour()),
      data (EqEffect::numBands),
      graph (juce::Colour (0xffffffff), data, *this)
{
    // The order matters, as resized picks the labels by index: 0 to 2 head the selected band's
    // knobs, and 3 belongs to the output knob.
    for (auto* text : {"freq", "gain", "q", "gain"})
        labels.push_back (std::make_unique<SimpleTextLabel> (text, eqLabelColour));

    logo = zel::loadAssetDrawable ("editor_effects/eq", "logo.svg");

    // The drawing may fail to load; paint makes the same check and then leaves the logo out.
    if (logo != nullptr)
        logo->replaceColour (juce::Colours::black, eqLogoColour);

    // Must come before setSize, which calls resized, and before refreshFromEffect: both use the
    // knobs, read-outs and rows without checking that they exist. Listening to the effect starts
    // only once everything is in place.
    createControls();
    setSize (editorWidth, editorHeight);
    refreshFromEffect();
    effect.addEqListener (this);
}

EqEffectEditor::~EqEffectEditor()
{
    // Unregistering comes before cancelling; the other way round, a change arriving in between
    // could queue an update for an editor that is going away. The popup goes next, while the
    // editor it refers to is still whole.
    effect.removeEqListener (this);
    cancelPendingUpdate();
    popup.reset();
}

int EqEffectEditor::getPreferredWidth() const
{
    return editorWidth;
}

void EqEffectEditor::createControls()
{
    // Double-click positions on the knobs' 0 to 1 scale, one for each band, spreading the bands
    // from low to high. The loop below indexes this with the band, so it needs at least
    // EqEffect::numBands entries.
    constexpr double frequencyRestPositions[] = {0.2, 0.45, 0.7, 0.95};

    auto makeKnob = [this] (EffectValue& value, double restPosition)
    {
        // Shared because the read-out made by makeDisplay keeps the knob as well.
        auto knob = std::make_shared<EqSlider> (value, effect.getUndoManager());
        knob->setColour (juce::Slider::trackColourId, juce::Colour (0xffffa069));
        knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff616161));
        knob->setDoubleClickReturnValue (true, restPosition);
        addAndMakeVisible (*knob);
        return knob;
    };

    auto makeDisplay = [this] (std::shared_ptr<EqSlider> knob, std::function<juce::String (float)> text,
                               std::function<float()> source)
    {
        auto display = std::make_unique<KnobValueDisplay> (std::move (knob), std::move (text), std::move (source),
                                                           eqReadOutColour);
        addAndMakeVisible (*display);
        return display;
    };

    auto formatQ = [] (float q) { return juce::String (q, q >= 10.0f ? 1 : 2); };
    // A band's gain is held as a linear factor and has to be turned back into decibels for
    // display; 0.5 reads as -6.0dB.
    auto formatGainFactor = [] (float factor)
    { return formatDecibels (EqEditorGraph::gainFactorToDecibels (factor)); };

    for (int i = 0; i < EqEffect::numBands; ++i)
    {
        const auto index = (size_t)i;

        frequencyKnobs.push_back (makeKnob (effect.getFrequency (i), frequencyRestPositions[i]));
        // The read-outs take their number from the editor's data copy and not from the knob, so
        // the text is up to date only after refreshFromEffect, which repaints them at its end.
        frequencyDisplays.push_back (makeDisplay (frequencyKnobs.back(), formatFrequency,
                                                  [this, index] { return data.bands[index].frequency; }));

        gainKnobs.push_back (makeKnob (effect.getGain (i), 0.5));
        gainDisplays.push_back (
            makeDisplay (gainKnobs.back(), formatGainFactor, [this, index] { return data.bands[index].gain; }));

        qKnobs.push_back (makeKnob (effect.getQ (i), 0.5));
        qDisplays.push_back (makeDisplay (qKnobs.back(), formatQ, [this, index] { return data.bands[index].q; }));

        bandControls.push_back (std::make_unique<BandControl> (*this, i));
        addAndMakeVisible (*bandControls.back());
    }

    outputKnob = makeKnob (effect.getMasterGain(), 0.5);
    // Unlike the band gains, outputGain is kept in decibels, so it is formatted without
    // conversion.
    outputDisplay = makeDisplay (outputKnob, formatDecibels, [this] { return data.outputGain; });

    addAndMakeVisible (graph);

    for (auto& label : labels)
        addAndMakeVisible (*label);
}

void EqEffectEditor::resized()
{
    // The columns are cut from the left and use up 59 + 2 + 53 + 2 + 327 + 57 = 500 pixels.
    auto area = getLocalBounds();
    auto left = area.removeFromLeft (59);
    area.removeFromLeft (2);
    auto bandColumn = area.removeFromLeft (53);
    area.removeFromLeft (2);
    const auto graphArea = area.removeFromLeft (327);
    const auto right = area.removeFromLeft (57);

    // Left column: the selected band's knobs, each under its label and over its read-out.
    const auto selected = (size_t)selectedBand;

    auto placeKnobRow = [&left] (SimpleTextLabel& label, EqSlider& knob, KnobValueDisplay& display)
    {
        label.setBounds (left.removeFromTop (13));
        const auto knobRow = left.removeFromTop (44);
        // The knob is as tall as its row but sits 3 pixels lower, so it reaches slightly into the
        // read-out's strip.
        knob.setBounds (knobRow.getX() + 7, knobRow.getY() + 3, 44, 44);
        display.setBounds (left.removeFromTop (13));
    };

    for (int i = 0; i < EqEffect::numBands; ++i)
    {
        // All bands have their own knobs and read-outs in the same place, and only the selected
        // band's are shown. The hidden ones keep old bounds, or none, until their band is selected
        // and this method runs again.
        const auto show = i == selectedBand;
        const auto index = (size_t)i;
        frequencyKnobs[index]->setVisible (show);
        gainKnobs[index]->setVisible (show);
        qKnobs[index]->setVisible (show);
        frequencyDisplays[index]->setVisible (show);
        gainDisplays[index]->setVisible (show);
        qDisplays[index]->setVisible (show);
    }

    left.removeFromTop (4);
    placeKnobRow (*labels[0], *frequencyKnobs[selected], *frequencyDisplays[selected]);
    left.removeFromTop (2);
    placeKnobRow (*labels[1], *gainKnobs[selected], *gainDisplays[selected]);
    left.removeFromTop (2);
    placeKnobRow (*labels[2], *qKnobs[selected], *qDisplays[selected]);

    for (auto& control : bandControls)
    {
        bandColumn.removeFromTop (4);
        control->setBounds (bandColumn.removeFromTop (49));
    }

    graph.setBounds (graphArea);

    const auto height = getHeight();
    labels[3]->setBounds (right.getX(), height - 72, right.getWidth(), 13);
    outputDisplay->setBounds (right.getX(), height - 15, right.getWidth(), 13);
    outputKnob->setBounds (452, 158, 44, 44);
}

void EqEffectEditor::paint (juce::Graphics& g)
{
    g.fillAll (eqEditorBackground);

    if (logo != nullptr)
        logo->drawWithin (g, {455.0f, 10.0f, 30.8f, 104.5f}, juce::RectanglePlacement::centred, 1.0f);
}

void EqEffectEditor::setSelectedBand (int bandIndex)
{
    // Out-of-range indices are clamped, so -1 selects the first band and selectedBand can always
    // be used as an index.
    selectedBand = juce::jlimit (0, EqEffect::numBands - 1, bandIndex);
    // Called directly because the size has not changed, so nothing else would swap the visible
    // knobs.
    resized();
    repaint();
}

void EqEffectEditor::showFilterTypePopup (int bandIndex)
{
    // An open popup is removed before the new one is made, so at most one exists.
    closeFilterTypePopup();
    popup = std::make_unique<FilterTypePopup> (*this);
    addAndMakeVisible (*popup);
    popup->toFront (false);

    constexpr int rowTops[] = {10, 50, 85, 110};
    // The index only chooses the height at which the popup opens. The popup is not told the band:
    // its buttons act on the selected one, so the band has to be selected first.
    const auto y = bandIndex >= 0 && bandIndex < 4 ? rowTops[bandIndex] : 20;
    popup->setBounds (125, y, 41, 100);
}

void EqEffectEditor::closeFilterTypePopup()
{
    popup.reset();
}

void EqEffectEditor::refreshFromEffect()
{
    const auto& typeNames = EqEffect::getTypeNames();

    for (int i = 0; i < EqEffect::numBands; ++i)
    {
        auto& band = data.bands[(size_t)i];
        const auto decibels = effect.getGain (i).getRealValue();
        const auto type = typeNames[effect.getBandType (i).getIndex()];

        band.frequency = effect.getFrequency (i).getRealValue();
        band.notifyChanged();
        // Decibels to a linear factor: 0 dB gives 1 and -6 dB about 0.5.
        band.gain = decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
        band.notifyChanged();
        band.q = effect.getQ (i).getRealValue();
        band.notifyChanged();
        // Type and cut change together before the notification, because cut decides whether the
        // point is placed by q or by gain. This last call for the band is the one that sees all of
        // its position values up to date.
        band.type = type;
        band.cut = eqIsCutType (type);
        band.notifyChanged();
        band.on = effect.getBandEnabled (i).isOn();
    }

    data.outputGain = effect.getMasterGain().getRealValue();

    // The on flags arrive after the band notifications: show the points and rows as they are now.
    graph.refreshPoints();
    graph.repaint();

    for (auto& control : bandControls)
        control->repaint();

    for (auto* display : {&frequencyDisplays, &gainDisplays, &qDisplays})
        for (auto& d : *display)
            d->repaint();

    outputDisplay->repaint();
}

void EqEffectEditor::eqChanged()
{
    // Only asks for a refresh: several changes in a row, such as the two values written by one
    // drag step, can fold into one, and the refresh itself runs on the message thread, where
    // components may be touched.
    triggerAsyncUpdate();
}

void EqEffectEditor::handleAsyncUpdate()
{
    refreshFromEffect();
}
