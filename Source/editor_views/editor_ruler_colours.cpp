/*
 * Copies three colours of the current scheme into the look and feel a view paints with, and ties
 * two of the ids to the zel ruler's own at compile time.
 */
#include "editor_ruler_colours.h"

#include <ui/sv_colour_scheme.h>

#include <zel/gui/zel_ruler.h>

// With ids that differ, the colours would be stored where the ruler never looks them up.
static_assert (EditorRulerColourIds::background == zel::DataViewRuler::backgroundColourId);
static_assert (EditorRulerColourIds::labels == zel::DataViewRuler::foregroundColourId);

void applyEditorRulerColours (juce::Component& view)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Component::getLookAndFeel() walks up the parents and falls back to the default one.
    auto& lookAndFeel = view.getLookAndFeel();
    lookAndFeel.setColour (EditorRulerColourIds::background, SvColours::editorRulerBackground);
    lookAndFeel.setColour (EditorRulerColourIds::labels, SvColours::editorToolbarLabels);
    lookAndFeel.setColour (EditorRulerColourIds::toolbarBackground, SvColours::editorToolbarBg);
    // Setting a colour on a LookAndFeel repaints nothing by itself.
    view.repaint();
}
