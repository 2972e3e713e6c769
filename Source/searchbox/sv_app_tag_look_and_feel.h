#pragma once

#include "sv_tag_look_and_feel.h"

#include <foundation/sv_message_manager.h>
#include <svsdk/sv_tag_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <unordered_map>

//==============================================================================
/**
    The one drawing of tags the application uses everywhere: the chips of the search box, its
    suggestion menu, the suggested tags row, the tag editors and the tag manager all draw and
    measure tags through this object.

    A tag's chip takes its colour from a small fixed palette: the colour number stored in the tag's
    record picks one of the palette's entries, and each entry is a colour of the colour scheme, so
    a scheme recolours every tag of a kind at once. Names, order and colours come from the tag
    catalogue, which this object listens to: any change of the catalogue forgets the chip widths
    measured so far.

    Chip styles: 0 plain, 1 coloured, 2 faded, 3 coloured and struck through (an excluded tag).

    Made and replaced by the tag model start-up agent; the catalogue and the message bus must
    outlive it. Draw and measure on the message thread only.
*/
class SvTagLookAndFeel : public svsdk::TagLookAndFeel, private svsdk::TagManager::Listener
{
public:
    /** Registers with the catalogue and, for message 3 (the colours changed), with the bus. */
    SvTagLookAndFeel (svsdk::TagManager& tagManager, SimpleMessageManager& messageBus);
    ~SvTagLookAndFeel() override;

    //==============================================================================
    /** The four colours of a chip. */
    struct TagChipColours
    {
        juce::Colour base, text, fill, outline;
    };

    /** The colours of a tag's chip in one of the styles 0 to 3; any other style is all
        transparent.
    */
    TagChipColours computeChipColours (const juce::Uuid& tag, int style) const;

    /** Whether chips of styles 1 to 3 take their tag's own colour (the default) or the plain
        tag colours of the scheme.
    */
    void setColourTags (bool shouldColourTags) noexcept { colourTags = shouldColourTags; }

    //==============================================================================
    /** The scheme colour of a tag colour number; numbers outside the palette give tagUnknown. */
    static juce::Colour tagColourFromNumber (juce::uint32 colourNumber);

    /** The scheme colour of a tag, through the colour number of its record. */
    juce::Colour tagColourForTag (const juce::Uuid& tag) const;

    /** The palette index (0 to 7) of a colour number, 8 when the number is not in the palette. */
    static int paletteIndexForColourNumber (juce::uint32 colourNumber);

    /** The colour number of a palette index, 0xffff69b4 for an index outside 0 to 7. */
    static juce::uint32 colourNumberForPaletteIndex (int paletteIndex);

    /** The scheme colour of a palette index; an index outside the palette gives tagUnknown. */
    static juce::Colour tagColourForPaletteIndex (int paletteIndex);

    //==============================================================================
    /** Draws a chip: its rounded box, its text centred in textBounds and, with strike, a diagonal
        stroke through the text. A highlighted chip with hoverStrike shows that stroke faintly,
        as a hint that clicking excludes the tag.
    */
    static void drawChip (juce::Graphics& g, juce::Rectangle<float> chipBounds,
                          juce::Rectangle<float> textBounds, const juce::String& text,
                          const TagChipColours& colours, bool highlighted, bool strike, bool hoverStrike);

    /** Draws an empty coloured chip with a heart in it (the favourites term). */
    void drawHeartChip (juce::Graphics& g, juce::Rectangle<float> chipBounds,
                        juce::Rectangle<float> textBounds, bool highlighted);

    /** Draws the cross of a chip's close button (6 pixels wide, centred) or, full size, the
        search box's clear cross filling the width of the bounds.
    */
    static void drawCrossMark (juce::Graphics& g, juce::Rectangle<int> bounds, bool highlighted,
                               bool fullSize);

    /** True when the tag's name has more than 18 characters. */
    bool isTagNameLong (const juce::Uuid& tag, bool withContext = false);

    /** The height of a chip. */
    static int getChipHeight() noexcept { return 20; }

    /** The text of a row of the suggestion menu as it is laid out: the part before the first
        double quote (a prefix such as tag:) dimmed, the rest without its double quotes; a text
        without double quotes in one colour.
    */
    static juce::AttributedString makeCompletionText (const juce::String& text, const juce::Font& font,
                                                      juce::Colour textColour);

    //==============================================================================
    void drawTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                  const juce::Uuid& tag, bool isMouseOver, int state, bool isIncludedAndToggleable,
                  bool isChip) override;
    int getTagTextWidth (const juce::Uuid& tag, int height, bool withContext) override;
    juce::String getTagName (const juce::Uuid& tag, bool withContext) override;
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override;
    void drawTagCloseButton (juce::Graphics& g, juce::Rectangle<int> area, bool isHighlighted,
                             bool isDown) override;

    void drawAdditionalTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                            const juce::String& text, bool isMouseOver, int style) override;
    int getAdditionalTagTextWidth (const juce::String& text, int height) override;

    int getTypeaheadRowHeight() override { return 20; }
    juce::Colour getAccentColour() override;
    juce::Colour getTypeaheadBackgroundColour() override;
    juce::Colour getTypeaheadTextColour() override;

    void drawSearchBoxMenuItem (juce::Graphics& g, const svsdk::SearchBoxMenuItem& item,
                                juce::Rectangle<int> bounds, bool isSelected) override;
    void drawSearchBoxMenuBackground (juce::Graphics& g, juce::Rectangle<int> bounds) override;
    void drawSearchBoxMenuButton (juce::Graphics& g, juce::Rectangle<int> bounds, bool isHighlighted,
                                  const svsdk::SearchBox& searchBox, bool isEnabled) override;

private:
    //==============================================================================
    void tagsChanged() override;

    svsdk::TagManager& tagManager;
    SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>> coloursChangedHandler;

    /** Measured widths per tag, keyed by (withContext << 8) | (height & 255). Message thread. */
    std::unordered_map<juce::Uuid, std::unordered_map<juce::uint32, int>> chipWidths;

    // The catalogue may call tagsChanged() on any thread (an undone update calls it on the undo
    // thread), so it only counts; the widths are forgotten on the message thread when the count
    // moved since they were measured.
    std::atomic<juce::uint32> catalogueChanges{0};
    juce::uint32 widthsMeasuredAt = 0;

    bool colourTags = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagLookAndFeel)
};
