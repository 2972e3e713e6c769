#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colour ids of the look and feel that the data-view rulers of the loop editor read: the
    background, the labels and the toolbar background behind them.
*/
namespace EditorRulerColourIds
{
constexpr int background = 0x2D10000;
constexpr int labels = 0x2D10001;
constexpr int toolbarBackground = 0x2D10002;
} // namespace EditorRulerColourIds

/**
    Hands the current colour scheme to the loop editor's rulers: sets the ruler colour ids on the
    look and feel the view paints with (its own, a parent's, or the default one) to
    "editorRulerBackground", "editorToolbarLabels" and "editorToolbarBg", then repaints the view.
    The editor view runs it whenever the colour scheme changes.

    The look and feel is usually shared, so every view using it follows. Message thread only.
*/
void applyEditorRulerColours (juce::Component& view);
