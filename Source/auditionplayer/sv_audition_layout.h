#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AuditionPlayer;

//==============================================================================
/**
    Where the audition player's parts go for a size and a view: the transport at the left of the
    top bar, the volume knob and the toolbar strip after it, the master actions at the right,
    and the loop editor's body either in the top bar's right end (compact) or under the top bar
    with the track selector at the bottom (multi-track). All in the player's pixels.
*/
struct AuditionPlayerLayout
{
    juce::Rectangle<int> transport, masterActions, volumeKnob, toolbar, editorBody, trackSelector;
    bool masterActionsVisible = false, volumeKnobVisible = false, trackSelectorVisible = false;

    /** The tallest the top bar gets. */
    static constexpr int maxTopBarHeight = 74;

    /** The layout for a player of this size; never a negative size. */
    static AuditionPlayerLayout compute (int width, int height, bool compact);
};

/** Applies AuditionPlayerLayout to the player's transport, volume knob, toolbar, loop editor body
    and lightweight player view, as AuditionPlayer::setLayout() takes it. Nothing happens until
    the transport and the toolbar exist.
*/
void layOutAuditionPlayer (AuditionPlayer& player);

//==============================================================================
/** The "Rendering" badge drawn over the loop editor's body while a mix renders. */
namespace RenderingIndicator
{
/** The badge's box, centred on the body. */
juce::Rectangle<int> getBadgeBounds (juce::Rectangle<int> editorBody);

/** Which of the three dot colours (0, 1, 2 for "auditionPlayerRenderingDot1" to "...Dot3") the
    dot (0 to 2, left to right) takes at an animation step, so the bright dot runs rightwards.
*/
int getDotColourIndex (int step, int dot);

/** The step after one timer tick: one more while the loader or the render thread is busy, else
    0.
*/
int getNextStep (int step, bool busy);

/** Draws the badge centred on the body for a step above 0; nothing for step 0. */
void paint (juce::Graphics& g, juce::Rectangle<int> editorBody, int step);
} // namespace RenderingIndicator
