#include <controls/js_amp_env_control.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <cmath>

namespace
{
bool slidesWithItsHandle (int stage)
{
    return stage == JSAmpEnvModel::attack || stage == JSAmpEnvModel::hold || stage == JSAmpEnvModel::decay;
}

bool movesInItsColumn (int stage)
{
    return stage == JSAmpEnvModel::sustain || stage == JSAmpEnvModel::release;
}

/** Decay and sustain measure their level from the bottom. */
float verticalPlace (const AmpEnvStage& stage)
{
    const auto fromBottom = stage.index == JSAmpEnvModel::decay || stage.index == JSAmpEnvModel::sustain;
    return (float)(fromBottom ? 1.0 - stage.level : stage.level);
}
} // namespace

//==============================================================================
void PointHandle::mouseDown (const juce::MouseEvent&)
{
    dragStartX = x;
    dragStartY = y;

    if (listener != nullptr)
        listener->handlePressed (*this);
}

void PointHandle::mouseDrag (const juce::MouseEvent& event)
{
    const auto offset = event.getOffsetFromDragStart();

    if (horizontal)
        x = juce::jlimit (0.0f, 1.0f, dragStartX + (float)offset.x / pixelsPerUnit);
    else
        y = juce::jlimit (lowestY, 1.0f, dragStartY + (float)offset.y / pixelsPerUnit);

    if (listener != nullptr)
        listener->handleMoved (*this);
}

void PointHandle::mouseUp (const juce::MouseEvent&)
{
    if (listener != nullptr)
        listener->handleReleased (*this);
}

//==============================================================================
EnvRegion::EnvRegion (const AmpEnvStage& stageToShow)
    : stage (stageToShow), handleSize (stageToShow.size), stageIndex (stageToShow.index),
      handle (std::make_unique<PointHandle> (stageToShow.index != JSAmpEnvModel::sustain))
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*handle);
    handle->setVisible (stage.visible);
    handle->setMouseCursor (handle->horizontal ? juce::MouseCursor::LeftRightResizeCursor
                                               : juce::MouseCursor::UpDownResizeCursor);
    handle->listener = this;
    handle->x = (float)stage.position;
    handle->y = verticalPlace (stage);
}

EnvRegion::~EnvRegion()
{
    handle->listener = nullptr;
    handle.reset();
}

void EnvRegion::resized()
{
    const auto w = getWidth(), h = getHeight(), s = handleSize;
    auto p = 0;

    if (movesInItsColumn (stageIndex))
    {
        p = (int)std::trunc ((float)w * handle->x);

        if (p > 0)
            p -= s;

        p = std::max (p, 0);
    }

    auto q = (int)std::trunc ((float)h * handle->y);

    if (q > 0)
        q -= s;

    q = juce::jlimit (0, std::max (h, 0), q);
    handle->setBounds (p, q, std::max (s, 0), std::max (s, 0));
}

void EnvRegion::handleMoved (PointHandle&)
{
    if (movesInItsColumn (stageIndex))
        resized();

    if (listener != nullptr)
        listener->regionChanged (*this, true);
}

void EnvRegion::handlePressed (PointHandle&)
{
    if (listener != nullptr)
        listener->regionPressed (*this);
}

void EnvRegion::handleReleased (PointHandle&)
{
    if (listener != nullptr)
        listener->regionReleased (*this);
}

//==============================================================================
JSAmpEnvControl::JSAmpEnvControl (JSAmpEnvModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), envelopeModel (modelToShow)
{
    const auto stages = envelopeModel.getStages();

    for (size_t i = 0; i < stages.size(); ++i)
    {
        regions[i] = new EnvRegion (stages[i]);
        regions[i]->listener = this;
    }

    // In stage order, so that a later stage's handle lies over an earlier one.
    for (auto* region : regions)
        addAndMakeVisible (region);

    layoutRegions();
    updateColours();
    envelopeModel.setEnvelopeListener (this);
}

JSAmpEnvControl::~JSAmpEnvControl()
{
    // The model's links go first, so that a notification on its way finds no control.
    envelopeModel.setEnvelopeListener (nullptr);
    detachFromModel();

    if (gestureParameterId >= 0)
        if (auto* context = envelopeModel.getUiContext())
            context->endParameterGesture (gestureParameterId);

    regions.fill (nullptr);

    for (auto i = getNumChildComponents(); --i >= 0;)
        delete removeChildComponent (i);
}

//==============================================================================
void JSAmpEnvControl::layoutRegions()
{
    const auto width = getWidth(), height = getHeight();
    const auto stages = envelopeModel.getStages();
    const auto holdShown = stages[JSAmpEnvModel::hold].visible;
    const auto decaySize = stages[JSAmpEnvModel::decay].size;
    // The play edition moves hold and decay on by the handle before them.
    const auto playEdition = UiModelBase::isPlayEdition();
    const auto holdShift = playEdition ? (float)stages[JSAmpEnvModel::attack].size : 0.0f;
    const auto decayShift = playEdition ? (float)(holdShown ? stages[JSAmpEnvModel::hold].size : decaySize) : 0.0f;
    const auto cw = (int)std::trunc ((float)width * (holdShown ? 0.2f : 0.25f));
    auto running = 0.0f;

    const auto place = [height] (EnvRegion& region, int x, int w) { region.setBounds (x, 0, std::max (w, 0), height); };

    for (int i = 0; i < JSAmpEnvModel::numStages; ++i)
    {
        auto& region = *regions[(size_t)i];
        const auto s = region.getWidth() > 0 ? region.getWidth() : cw;
        const auto off = (float)s * region.getHandle().x;
        const auto attackX = (float)regions[JSAmpEnvModel::attack]->getX();

        switch (i)
        {
            case JSAmpEnvModel::attack:
                place (region, (int)std::trunc (off), cw);
                running += (float)cw;
                break;
            case JSAmpEnvModel::hold:
                if (holdShown)
                {
                    place (region, (int)std::trunc (attackX + off + holdShift), cw);
                    running += (float)cw;
                }
                else
                {
                    place (region, (int)attackX, cw);
                }
                break;
            case JSAmpEnvModel::decay:
                if (holdShown)
                    place (region, (int)std::trunc ((float)regions[JSAmpEnvModel::hold]->getX() + off + decayShift),
                           cw - decaySize);
                else
                    place (region, (int)std::trunc (attackX + off + decayShift), 2 * cw - 3 * decaySize);

                running += (float)cw;
                break;
            default:
                place (region, (int)std::trunc (running), cw);
                running += (float)cw;
                break;
        }
    }
}

juce::Point<float> JSAmpEnvControl::handleCentre (int stage) const
{
    const auto& region = *regions[(size_t)stage];
    const auto handle = region.getHandle().getBounds().toFloat();
    return {(float)region.getX() + handle.getCentreX(), handle.getCentreY()};
}

void JSAmpEnvControl::updateColours()
{
    // A colour text not understood leaves the colour read last in the same pass.
    auto running = juce::Colour (0x00000000);
    const auto stages = envelopeModel.getStages();

    for (size_t i = 0; i < stages.size(); ++i)
    {
        auto understood = false;
        const auto fill = colourFromString (stages[i].color, understood);

        if (understood)
            running = fill;

        regions[i]->handleColour = running;

        const auto text = colourFromString (stages[i].textColor, understood);

        if (understood)
            running = text;

        regions[i]->textColour = running;
    }

    auto understood = false;
    const auto line = colourFromString (envelopeModel.getCurve().color, understood);

    if (understood)
        curveColour = line;
}

//==============================================================================
void JSAmpEnvControl::paint (juce::Graphics& g)
{
    ControlPattern::BackgroundPart<JSAmpEnvModel>::paintBackground (g, *this);

    const auto stages = envelopeModel.getStages();
    const auto curve = envelopeModel.getCurve();

    // From below the attack handle's centre at the bottom edge (the play edition: from the
    // bottom-left corner) through every centre.
    const auto first = regions[JSAmpEnvModel::attack]->getHandle().getBounds().toFloat();
    juce::Path line;

    if (UiModelBase::isPlayEdition())
        line.startNewSubPath (0.0f, (float)getHeight());
    else
        line.startNewSubPath (first.getWidth() / 2.0f, (float)getHeight() + first.getHeight() / 2.0f);

    for (int i = 0; i < JSAmpEnvModel::numStages; ++i)
        line.lineTo (handleCentre (i));

    g.setColour (curveColour);
    g.strokePath (line, juce::PathStrokeType (curve.thickness, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));

    for (size_t i = 0; i < stages.size(); ++i)
    {
        if (!stages[i].visible)
            continue;

        const auto& region = *regions[i];
        const auto area = region.getHandle().getBounds().toFloat().translated ((float)region.getX(), 0.0f);
        g.setColour (region.handleColour);
        g.fillRoundedRectangle (area, (float)stages[i].cornerRadius);
        g.setFont (*FontPart::font);
        g.setColour (region.textColour);
        g.drawText (juce::String::fromUTF8 (stages[i].text.c_str()), area, juce::Justification::centred, true);
    }
}

//==============================================================================
void JSAmpEnvControl::stageValueChanged (int stage)
{
    if (stage < 0 || stage >= JSAmpEnvModel::numStages)
        return;

    const auto read = envelopeModel.getStage (stage);
    auto& region = *regions[(size_t)stage];
    auto& handle = region.getHandle();

    if (stage == JSAmpEnvModel::sustain)
    {
        handle.x = 1.0f;
        handle.y = (float)(1.0 - read.value);
    }
    else
    {
        handle.x = (float)read.value;
        handle.y = verticalPlace (read);
    }

    if (movesInItsColumn (stage))
        region.resized();

    regionChanged (region, false);
}

void JSAmpEnvControl::stageAppearanceChanged()
{
    updateColours();
    repaint();
}

void JSAmpEnvControl::curveChanged()
{
    updateColours();
    repaint();
}

void JSAmpEnvControl::regionChanged (EnvRegion& region, bool writeBack)
{
    auto value = (double)region.getHandle().x;

    if (region.stageIndex == JSAmpEnvModel::sustain)
    {
        // The decay handle keeps to the sustain level.
        auto& decay = *regions[JSAmpEnvModel::decay];
        decay.getHandle().y = region.getHandle().y;
        decay.resized();
        value = 1.0 - (double)region.getHandle().y;
    }

    if (writeBack)
        envelopeModel.setStageValue (region.stageIndex, value, true);

    if (slidesWithItsHandle (region.stageIndex))
        layoutRegions();

    repaint();
}

//==============================================================================
int32_t JSAmpEnvControl::boundParameterId (int stage) const
{
    const auto* property = envelopeModel.getValueBinding (stage);
    return property != nullptr && property->getKind() == UiProperty::Kind::parameter ? property->getParameterId() : -1;
}

void JSAmpEnvControl::regionPressed (EnvRegion& region)
{
    regionReleased (region);

    if (UiModelBase::isPlayEdition())
        return;

    if (auto* context = envelopeModel.getUiContext(); context != nullptr && boundParameterId (region.stageIndex) >= 0)
    {
        gestureParameterId = boundParameterId (region.stageIndex);
        context->beginParameterGesture (gestureParameterId);
    }
}

void JSAmpEnvControl::regionReleased (EnvRegion&)
{
    if (gestureParameterId < 0)
        return;

    if (auto* context = envelopeModel.getUiContext())
        context->endParameterGesture (gestureParameterId);

    gestureParameterId = -1;
}
