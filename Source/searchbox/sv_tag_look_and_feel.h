#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "sv_search_box_look_and_feel.h"

namespace svsdk
{

//==============================================================================
/**
    Everything the tag chips need to show a tag: its drawing, its name and text width, and the
    order of tags.

    Chips draw nothing themselves, so that the application can draw tags one way everywhere and
    take names and order from its tag catalogue. The application implements this once; chips and
    the other tag views only hold a pointer to it, which must outlive them.

    The search box and its suggestion menu draw through the same object, so it implements their
    drawing functions as well; the defaults here draw them plainly.
*/
class TagLookAndFeel : public SearchBoxMenuLookAndFeelFunctions, public SearchBoxLookAndFeelFunctions
{
public:
    virtual ~TagLookAndFeel() = default;

    //==============================================================================
    /** Draws one tag.

        @param g                    the context to draw into
        @param bounds               the whole area of the tag
        @param textArea             where the tag's name goes (a chip keeps its close button
                                    out of it)
        @param tag                  the tag to draw
        @param isMouseOver          whether the mouse is over the tag itself
        @param state                the tag's state: 1 included, 3 excluded; other values are
                                    drawn as the implementation sees fit
        @param isIncludedAndToggleable  whether the state is 1 and the user may switch it to
                                    excluded
        @param isChip               true when a chip draws itself (chips always pass true)
    */
    virtual void drawTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                          const juce::Uuid& tag, bool isMouseOver, int state, bool isIncludedAndToggleable,
                          bool isChip) = 0;

    /** Returns the width in pixels a tag's text needs at the given height, margins included.
        The chips pass false for withContext, as they do for getTagName().
    */
    virtual int getTagTextWidth (const juce::Uuid& tag, int height, bool withContext) = 0;

    /** Returns the text shown for a tag; unknown tags give whatever the implementation shows for
        them. withContext asks for a longer form where the implementation has one (chips pass false).
        Called on any thread (the search box builds its word list on a thread of its own), so an
        implementation reads only what other threads may read at the same time.
    */
    virtual juce::String getTagName (const juce::Uuid& tag, bool withContext) = 0;

    /** Returns true when tag a is shown before tag b; used to sort chips. Must be a strict weak
        order (false for equal tags).
    */
    virtual bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) = 0;

    /** Draws a chip's close button into the given area (the whole button). */
    virtual void drawTagCloseButton (juce::Graphics& g, juce::Rectangle<int> area, bool isHighlighted,
                                     bool isDown) = 0;

    //==============================================================================
    /** Draws a chip that shows a text rather than a tag (a tempo range, a similarity reference,
        the free text and so on).

        @param style    1 for a removable chip of the search box, 2 for a chip of a query's
                        summary row

        The default draws a rounded grey box with the text centred in textArea.
    */
    virtual void drawAdditionalTag (juce::Graphics& g, juce::Rectangle<float> bounds,
                                    juce::Rectangle<float> textArea, const juce::String& text,
                                    bool isMouseOver, int style)
    {
        juce::ignoreUnused (style);

        if (bounds.isEmpty())
            return;

        g.setColour (juce::Colour (isMouseOver ? 0xffd0d4d8 : 0xffe0e3e6));
        g.fillRoundedRectangle (bounds, juce::jmin (3.0f, bounds.getHeight() * 0.5f));
        g.setColour (juce::Colour (0xff3e3e3e));
        g.setFont (juce::Font (juce::jmax (1.0f, bounds.getHeight() * 0.6f)));
        g.drawText (text, textArea, juce::Justification::centred, true);
    }

    /** Returns the width in pixels the text of such a chip needs at the given height, margins
        included. The default measures the default font at 60 % of the height plus 8 pixels.
    */
    virtual int getAdditionalTagTextWidth (const juce::String& text, int height)
    {
        return juce::roundToInt (
                   juce::Font (juce::jmax (1.0f, (float)height * 0.6f)).getStringWidthFloat (text)) +
               8;
    }

    /** Returns the height of one row of the typeahead list and of the search menus' rows. */
    virtual int getTypeaheadRowHeight() { return 20; }

    /** Returns the colour that marks the highlighted row of the search menus. */
    virtual juce::Colour getAccentColour() { return juce::Colour (0xff85d6ff); }

    /** Returns the colours of the plain typeahead list: its rows' fill and their text (swapped
        for the selected row).
    */
    virtual juce::Colour getTypeaheadBackgroundColour() { return juce::Colour (0xff3d454f); }
    virtual juce::Colour getTypeaheadTextColour() { return juce::Colour (0xfff0f0f0); }

    //==============================================================================
    void drawSearchBoxMenuItem (juce::Graphics& g, const SearchBoxMenuItem& item, juce::Rectangle<int> bounds,
                                bool isSelected) override
    {
        const bool highlighted = isSelected && !item.isHeader;
        g.setColour (highlighted ? getAccentColour() : getTypeaheadBackgroundColour());
        g.fillRect (bounds);
        g.setColour (highlighted ? getTypeaheadBackgroundColour() : getTypeaheadTextColour());
        g.setFont (juce::Font (14.0f, item.isHeader ? juce::Font::bold : juce::Font::plain));
        g.drawText (item.text, bounds.reduced (5, 0), juce::Justification::centredLeft, true);
    }

    void drawSearchBoxMenuBackground (juce::Graphics& g, juce::Rectangle<int> bounds) override
    {
        g.setColour (getTypeaheadBackgroundColour());
        g.fillRoundedRectangle (bounds.toFloat(), 4.0f);
    }

    void drawSearchBoxMenuButton (juce::Graphics& g, juce::Rectangle<int> bounds, bool isHighlighted,
                                  const SearchBox& searchBox, bool isEnabled) override
    {
        juce::ignoreUnused (searchBox, isEnabled);
        auto circle = bounds.reduced (bounds.getHeight() / 3).toFloat();
        g.setColour (juce::Colour (isHighlighted ? 0xff303030 : 0xff707070));
        g.drawEllipse (circle, 1.5f);
    }
};

} // namespace svsdk
