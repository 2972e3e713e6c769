/*
 * Stacks owned rows in an inner component that a viewport scrolls vertically. Adding a row sets
 * the inner height to the sum of the row heights, which triggers the layout, while the viewport's
 * own resizing sets only the inner width.
 */
#include "sv_vertical_viewport.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
VerticalViewport::Heading::Heading (const juce::String& headingText) : text (headingText)
{
}

void VerticalViewport::Heading::paint (juce::Graphics& g)
{
    const auto width = juce::jmax (0, getWidth() - 2);
    const auto height = juce::jmax (0, getHeight() - 10);

    if (width == 0 || height == 0)
        return;

    g.setColour (SvColours::mainToolbarFg);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 17.0f));
    g.drawText (text, 2, 0, width, height, juce::Justification::bottomLeft, false);
}

//==============================================================================
VerticalViewport::VerticalViewportInner::~VerticalViewportInner()
{
    // Rows are removed from the back one by one because the order in which a vector destroys its
    // elements is not specified.
    while (!rows.empty())
        rows.pop_back();
}

void VerticalViewport::VerticalViewportInner::addRow (juce::Component* row, int height)
{
    // The row is stored first, so that getTotalHeight() below counts it: after rows of 46 and 31
    // the list is 77 high.
    rows.push_back ({height, std::unique_ptr<juce::Component> (row)});
    addAndMakeVisible (row);
    setSize (getWidth(), getTotalHeight());
}

int VerticalViewport::VerticalViewportInner::getTotalHeight() const noexcept
{
    int total = 0;

    for (const auto& row : rows)
        total += row.height;

    return total;
}

void VerticalViewport::VerticalViewportInner::resized()
{
    int y = 0;

    for (const auto& row : rows)
    {
        // A row gets at most the space that is left: in a list 60 high, rows of 46 and 31 become
        // 46 and 14.
        const auto height = juce::jmax (0, juce::jmin (row.height, getHeight() - y));
        row.component->setBounds (0, y, getWidth(), height);
        y += height;
    }
}

//==============================================================================
VerticalViewport::VerticalViewport()
{
    // The false means the viewport does not delete the inner component, which is a member.
    setViewedComponent (&inner, false);
    setScrollBarsShown (true, false);
    getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, SvColours::preferencesScrollBar);
}

VerticalViewport::~VerticalViewport()
{
    // The member is destroyed before the Viewport base, so it is detached while both still exist.
    setViewedComponent (nullptr, false);
}

void VerticalViewport::addRow (juce::Component* row, int height)
{
    inner.addRow (row, height);
}

void VerticalViewport::addHeading (const juce::String& text)
{
    addRow (new Heading (text), headingHeight);
}

void VerticalViewport::resized()
{
    // Position and height are kept, so only the width follows the viewport; the base class then
    // works out the visible area from the new width.
    inner.setBounds (inner.getX(), inner.getY(), juce::jmax (0, getWidth() - getScrollBarThickness()), inner.getHeight());
    juce::Viewport::resized();
}
