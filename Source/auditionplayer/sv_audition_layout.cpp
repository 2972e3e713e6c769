/*
 * Works out where the player's parts go from plain numbers, applies the result to the components,
 * and draws the badge that shows while a mix renders. compute() touches no component, so
 * layOutAuditionPlayer() reads the size and view once and hands each part its rectangle. The badge
 * functions keep no state either: the caller holds the animation step and passes it in.
 */
#include "sv_audition_layout.h"

#include "sv_audition_player.h"
#include "sv_master_action_panel.h"

#include <ui/sv_colour_scheme.h>

AuditionPlayerLayout AuditionPlayerLayout::compute (int width, int height, bool compact)
{
    AuditionPlayerLayout layout;

    const int topBar = juce::jlimit (0, maxTopBarHeight, height);
    const int inner = width >= 21 ? juce::jmax (0, width - 23) : 0;

    const int transportWidth = juce::jmin (inner, 250);
    layout.transport = {10, 0, transportWidth, topBar};

    // Space is given out in turn: transport first, then the actions, and the strip for knob and
    // toolbar gets what remains. At width 1000, inner is 977 and the parts get 250, 220 and 507;
    // at width 340, inner is 317, the actions get 67 and the strip 0.
    const int actionsWidth = juce::jmin (inner - transportWidth, 220);
    const int stripWidth = inner - transportWidth - actionsWidth;
    const int stripStart = transportWidth + 10;

    layout.masterActions = {stripStart + stripWidth + 9, 10, juce::jmax (0, actionsWidth - 9),
                            juce::jmax (0, topBar - 20)};
    layout.masterActionsVisible = actionsWidth - 9 > 80;

    // The knob takes a quarter of the strip, 100 to 180 pixels, and hides when that is too little.
    const int knobWidth = juce::jmin (juce::jmax (juce::jmin (stripWidth / 4, 180), 100), stripWidth);
    // With less than 100 pixels of strip the knob's share is the whole strip, so toolbarSpace is 0
    // whenever the knob is hidden.
    layout.volumeKnobVisible = knobWidth >= 100;

    if (layout.volumeKnobVisible)
        layout.volumeKnob = {stripStart + 3, 26, knobWidth - 6, juce::jmax (0, topBar - 52)};

    // A hidden knob still takes its share: the toolbar starts after it either way.
    const int toolbarStart = stripStart + knobWidth;
    const int toolbarSpace = stripWidth - knobWidth;

    if (compact)
    {
        // The body gets all but 310 pixels of the space, and at least 270 if there is that much.
        // With a toolbarSpace of 381 that is max (71, 270) = 270, which leaves the toolbar 111.
        const int bodyWidth = juce::jmin (toolbarSpace, juce::jmax (toolbarSpace - 310, 270));
        layout.editorBody = {stripStart + stripWidth - bodyWidth, 8, bodyWidth < 11 ? 0 : bodyWidth - 10,
                             juce::jmax (0, topBar - 16)};
        layout.toolbar = {toolbarStart, 0, juce::jmax (0, juce::jmin (toolbarSpace - bodyWidth, 310)),
                          topBar};
        layout.trackSelectorVisible = false;
    }
    else
    {
        // The top bar is served before the selector: at height 100 the bar takes 74, the selector
        // 26 and the body nothing.
        const int selectorHeight = juce::jmin (height - topBar, 54);
        layout.trackSelector = {0, height - selectorHeight, width, selectorHeight};
        layout.toolbar = {toolbarStart, 0, juce::jmax (0, toolbarSpace), topBar};
        layout.editorBody = {0, topBar, width, juce::jmax (0, height - topBar - selectorHeight)};
        layout.trackSelectorVisible = true;
    }

    return layout;
}

void layOutAuditionPlayer (AuditionPlayer& player)
{
    auto* transport = player.getTransport();
    auto* toolbar = player.getToolbar();

    if (transport == nullptr || toolbar == nullptr)
        return;

    const auto layout =
        AuditionPlayerLayout::compute (player.getWidth(), player.getHeight(), player.isCompactView());

    transport->setBounds (layout.transport);
    toolbar->setBounds (layout.toolbar);

    auto& knob = player.getVolumeKnob();
    knob.setVisible (layout.volumeKnobVisible);

    if (layout.volumeKnobVisible)
        knob.setBounds (layout.volumeKnob);

    if (auto* actions = player.getMasterActions())
    {
        actions->setVisible (layout.masterActionsVisible);
        actions->setBounds (layout.masterActions);
    }

    player.getLoopEditor().setBounds (layout.editorBody);

    auto& selector = player.getTrackSelector();
    selector.setVisible (layout.trackSelectorVisible);

    if (layout.trackSelectorVisible)
        selector.setBounds (layout.trackSelector);

    // Same rectangle as the loop editor, which this view covers while a lightweight player exists.
    if (auto* view = player.getLightweightPlayerView())
        view->setBounds (layout.editorBody);
}

//==============================================================================
namespace RenderingIndicator
{
juce::Rectangle<int> getBadgeBounds (juce::Rectangle<int> editorBody)
{
    return juce::Rectangle<int> (137, 22).withCentre (editorBody.getCentre());
}

// Steps 1, 2 and 3 give the dots the colours 0 2 1, then 1 0 2, then 2 1 0. The second modulo
// keeps the index within 0 to 2 for a negative step too, where % alone can give a negative result.
int getDotColourIndex (int step, int dot)
{
    // The first dot is two steps ahead of the third, so the brightest colour moves rightwards.
    return ((step + 2 - dot) % 3 + 3) % 3;
}

int getNextStep (int step, bool busy)
{
    return busy ? step + 1 : 0;
}

void paint (juce::Graphics& g, juce::Rectangle<int> editorBody, int step)
{
    if (step <= 0)
        return;

    const auto badge = getBadgeBounds (editorBody);
    g.setColour (SvColours::auditionPlayerRenderingBg);
    g.fillRoundedRectangle (badge.toFloat(), 11.0f);

    g.setColour (SvColours::auditionPlayerRenderingFg);
    g.drawText ("Rendering", juce::Rectangle<int> (badge.getX() + 11, badge.getY(), 60, 22),
                juce::Justification::centredLeft, false);

    const juce::Colour dotColours[] = {SvColours::auditionPlayerRenderingDot1,
                                       SvColours::auditionPlayerRenderingDot2,
                                       SvColours::auditionPlayerRenderingDot3};
    const int dotOffsets[] = {96, 109, 122};

    for (int dot = 0; dot < 3; ++dot)
    {
        g.setColour (dotColours[getDotColourIndex (step, dot)]);
        g.fillEllipse ((float)(badge.getX() + dotOffsets[dot]), (float)(badge.getY() + 7), 8.0f, 8.0f);
    }
}
} // namespace RenderingIndicator
