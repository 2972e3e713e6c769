/*
 * Computes the geometry of the search header, paints its parts and opens the drop-down menus. The
 * functions in SearchHeaderLayout are plain arithmetic from a width and height to rectangles: the
 * search field and the header place their children with them in resized(), while the drop-downs
 * call them again at each paint. Space is handed out in a fixed order, a part taking at most what
 * earlier parts left, so a cramped size squeezes the later ones first. A click on a drop-down
 * builds a new menu, shows it and returns; the choice comes back later through the item's own
 * action.
 */
#include "sv_search_header_controls.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
// These code points lie in Unicode's Private Use Area: they mean something only in the font
// drawIconGlyph() draws with, so a change of that font needs new numbers here.
constexpr juce::juce_wchar magnifierGlyph = 0xf002;
constexpr juce::juce_wchar dropDownArrowGlyph = 0xf107;
constexpr juce::juce_wchar sortNormalGlyph = 0xf063;
constexpr juce::juce_wchar sortReversedGlyph = 0xf062;

// Shared by the search field and the drop-downs, so that the three boxes of the row keep the same
// corners.
constexpr float cornerSize = 6.0f;

/** The arrow glyph's square: side min(height, width of the arrow box), centred in the box, then
    grown by 5 on every side.
*/
juce::Rectangle<int> arrowGlyphSquare (juce::Rectangle<int> arrowBox)
{
    // The growth by 5 takes the square beyond its narrow box. A box at (285, 6) of 9 x 26 has side
    // 9, is centred to (285, 14) and ends as (280, 9) with 19 x 19.
    const auto side = juce::jmin (arrowBox.getHeight(), arrowBox.getWidth());
    return juce::Rectangle<int> (arrowBox.getX() + (arrowBox.getWidth() - side) / 2,
                                 arrowBox.getY() + (arrowBox.getHeight() - side) / 2, side, side)
        .expanded (5);
}

void drawGlyph (juce::Graphics& g, juce::juce_wchar glyph, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    drawIconGlyph (g, glyph, area.toFloat(), 0);
}
} // namespace

//==============================================================================
namespace SearchHeaderLayout
{
SearchField layOutSearchField (int w, int h)
{
    // The left box is served first, the right one from what remains, the editor last. At 634 x 38
    // both boxes are 38 wide and the editor gets 558; at 50 x 38 the right box has only 12 left,
    // the editor 0, and the clear button's width is held at 0 instead of going negative.
    const auto side = juce::jmin (w, h);
    const auto right = juce::jmin (w - side, h);

    SearchField parts;
    parts.editor = {side, 0, w - side - right, h};
    parts.magnifier = {11, 11, juce::jmax (side - 22, 0), juce::jmax (h - 22, 0)};
    parts.clearButton = {w - right + 11, 11, juce::jmax (right - 22, 0), juce::jmax (h - 22, 0)};
    return parts;
}

GenreDropDown layOutGenreDropDown (int w, int h)
{
    // Insets are 15 at the sides and 6 above and below. A 309 x 38 button keeps 279 x 26 inside,
    // of which the arrow takes 9.
    const auto innerWidth = juce::jmax (w - 30, 0);
    const auto innerHeight = juce::jmax (h - 12, 0);
    const auto arrowWidth = juce::jmin (innerWidth, 9);
    const auto textWidth = innerWidth - arrowWidth;

    GenreDropDown parts;
    // Up to 5 pixels stay free between text and arrow. Taking the smaller of 5 and the width keeps
    // the text box from going negative: 270 becomes 265, but 3 becomes 0.
    parts.text = {15, 6, textWidth - juce::jmin (textWidth, 5), innerHeight};
    parts.arrowGlyph = arrowGlyphSquare ({15 + innerWidth - arrowWidth, 6, arrowWidth, innerHeight});
    return parts;
}

SortDropDown layOutSortDropDown (int w, int h)
{
    // The margins come off before the content, so a width of 12 gives 10 and 2 with nothing
    // inside. At 309 x 38 the inner width is 284; less the arrow's 9 and a gap of 5, 270 remain
    // for direction glyph and text.
    const auto left = juce::jmin (w, 10);
    const auto right = juce::jmin (w - left, 15);
    const auto innerWidth = w - left - right;
    const auto innerHeight = juce::jmax (h - 12, 0);
    const auto arrowWidth = juce::jmin (innerWidth, 9);
    const auto contentWidth = innerWidth - arrowWidth - juce::jmin (innerWidth - arrowWidth, 5);
    const auto directionWidth = juce::jmin (contentWidth, 20);
    const auto gap = juce::jmin (contentWidth - directionWidth, 4);
    const auto glyphSide = juce::jmin (innerHeight, directionWidth);

    SortDropDown parts;
    // The glyph loses 6 in height and moves down by 3, which keeps it centred on the inner area.
    // With an inner height of 26 and a side of 20 it starts at 3 + 6 + 3 = 12 and is 14 high, so
    // its middle is at 19, half of 38.
    parts.directionGlyph = {left + (directionWidth - glyphSide) / 2, (innerHeight - glyphSide) / 2 + 6 + 3,
                            glyphSide, juce::jmax (glyphSide - 6, 0)};
    parts.text = {left + directionWidth + gap, 6, contentWidth - directionWidth - gap, innerHeight};
    parts.arrowGlyph = arrowGlyphSquare ({left + innerWidth - arrowWidth, 6, arrowWidth, innerHeight});
    return parts;
}

Header layOutHeader (int w, int h)
{
    // The bands are cut from the top down. At the usual height of 174 the row starts at 24 + 29 +
    // 27 + 18 + 9 = 107 and gets its full 38; at 100 the bands above use up everything and the row
    // is 0 high.
    const auto top = juce::jmin (h, 24);
    const auto titleHeight = juce::jmin (h - top, 29);
    const auto rest = h - top - titleHeight;
    const auto gap1 = juce::jmin (rest, 27);
    const auto captionHeight = juce::jmin (rest - gap1, 18);
    const auto rest2 = rest - gap1 - captionHeight;
    const auto gap2 = juce::jmin (rest2, 9);
    const auto rowY = top + titleHeight + gap1 + captionHeight + gap2;
    const auto rowHeight = juce::jmin (rest2 - gap2, 38);

    // The search field gets half of the row, each drop-down a quarter, all rounded down. For a
    // width of 1000 the row is 961, the shares are 480, 240 and 240, and the odd pixel stays
    // unused at the right. Each control is 16 narrower than its share, which makes the gaps
    // between them.
    const auto rowWidth = juce::jlimit (800, 1300, juce::jmax (w - 39, 0));
    const auto half = (int)(rowWidth * 0.5);
    const auto quarter = (int)(rowWidth * 0.25);
    const auto genreShare = juce::jmin (rowWidth - half, quarter);
    const auto sortShare = juce::jmin (rowWidth - half - genreShare, quarter);

    Header parts;
    parts.title = {29, top, juce::jmax (w - 29, 0), titleHeight};
    parts.caption = {34, top + titleHeight + gap1, juce::jmax (w - 34, 0), captionHeight};
    parts.searchField = {26, rowY, juce::jmax (half - 16, 0), rowHeight};
    parts.genreDropDown = {26 + half, rowY, juce::jmax (genreShare - 16, 0), rowHeight};
    parts.sortDropDown = {26 + half + genreShare, rowY, juce::jmax (sortShare - 16, 0), rowHeight};
    return parts;
}
} // namespace SearchHeaderLayout

//==============================================================================
void NiceTextEditor::MagnifierGlassComponent::paint (juce::Graphics& g)
{
    drawGlyph (g, magnifierGlyph, getLocalBounds(), SvColours::collectionSearchBarMagnifyingGlassIconFg);
}

NiceTextEditor::ClearTextButton::ClearTextButton (NiceTextEditor& ownerToUse)
    : juce::Button ("clear text editor"), owner (ownerToUse)
{
}

void NiceTextEditor::ClearTextButton::clicked()
{
    // TextEditor::clear() sends no text-change message to listeners, so onClear is how the page
    // learns of it. It runs after the clearing, so a callback that reads the editor finds it
    // empty. The callback must leave the field alive, as it is used once more afterwards.
    owner.editor.clear();

    if (owner.onClear)
        owner.onClear();

    owner.repaint();
}

void NiceTextEditor::ClearTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto side = (float)juce::jmin (getWidth(), getHeight());
    const juce::Rectangle<float> square ((getWidth() - side) / 2.0f, (getHeight() - side) / 2.0f, side, side);

    g.setColour (SvColours::collectionSearchBarClearButtonBg);
    g.fillEllipse (square);

    // The inset is 4 at most and never more than half the side: a circle of 16 holds a cross of 8
    // x 8, and below 8 the cross shrinks to a point instead of turning inside out.
    const auto cross = square.reduced (juce::jmin (4.0f, side / 2.0f));
    g.setColour (SvColours::collectionSearchBarClearButtonFg);
    g.drawLine ({cross.getTopLeft(), cross.getBottomRight()}, 1.5f);
    g.drawLine ({cross.getBottomLeft(), cross.getTopRight()}, 1.5f);
}

NiceTextEditor::NiceTextEditor()
{
    editor.setIndents (10, 2);
    editor.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (magnifier);
    addAndMakeVisible (editor);
    addAndMakeVisible (clearButton);
}

void NiceTextEditor::paint (juce::Graphics& g)
{
    g.setColour (SvColours::collectionSearchBarBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    const auto textColour = SvColours::collectionSearchBarTextFg;
    // The editor's own background has to be transparent, or its rectangle would cover the rounded
    // box just painted.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, textColour);

    // The editor colours only text inserted after the change: set the text again so that what
    // was typed before takes the new colour too.
    if (textColour.getARGB() != lastTextColour)
    {
        lastTextColour = textColour.getARGB();
        const auto text = editor.getText();
        // setText() does nothing when the text is the same as before, so without clearing first
        // the old colour would stay. Passing false keeps listeners from taking the recolouring for
        // typing.
        editor.clear();
        editor.setText (text, false);
    }
}

void NiceTextEditor::resized()
{
    const auto parts = SearchHeaderLayout::layOutSearchField (getWidth(), getHeight());
    editor.setBounds (parts.editor);
    magnifier.setBounds (parts.magnifier);
    clearButton.setBounds (parts.clearButton);
}

//==============================================================================
SearchHeaderDropDown::SearchHeaderDropDown (const juce::String& name, Opens opens) : juce::Button (name)
{
    setTriggeredOnMouseDown (opens == Opens::onPress);
}

juce::PopupMenu SearchHeaderDropDown::buildMenu()
{
    // Built anew for each click, so the ticks and entries follow the page's state at that moment.
    juce::PopupMenu menu;
    addChoices (menu);
    return menu;
}

juce::PopupMenu::Options SearchHeaderDropDown::getMenuOptions()
{
    // This ends a menu still open when the button is deleted; the pointer captured in addChoice()
    // covers the time between the choice and its action.
    return juce::PopupMenu::Options().withDeletionCheck (*this);
}

void SearchHeaderDropDown::clicked()
{
    buildMenu().showMenuAsync (getMenuOptions());
}

void SearchHeaderDropDown::addChoice (juce::PopupMenu& menu, const juce::String& itemText, bool ticked,
                                      std::function<void()> action)
{
    // The menu runs an item's action asynchronously after it closes: by then the page may be gone.
    juce::Component::SafePointer<SearchHeaderDropDown> button (this);
    juce::PopupMenu::Item item (itemText);
    item.setTicked (ticked);
    item.setAction (
        [button, action = std::move (action)]
        {
            // An item given an empty action can still be chosen; it then does nothing.
            if (button != nullptr && action)
                action();
        });
    menu.addItem (std::move (item));
}

void SearchHeaderDropDown::paintBackgroundAndArrow (juce::Graphics& g, juce::Rectangle<int> arrowGlyph)
{
    g.setColour (SvColours::collectionSearchDropBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    drawGlyph (g, dropDownArrowGlyph, arrowGlyph, SvColours::collectionSearchDropIcon);
}

void SearchHeaderDropDown::paintChoiceText (juce::Graphics& g, juce::Rectangle<int> box)
{
    g.setColour (SvColours::collectionSearchDropText);
    g.setFont (juce::Font (14.0f));
    g.drawText (getChoiceText(), box, juce::Justification::left, true);
}

void SearchHeaderGenreDropDown::paintButton (juce::Graphics& g, bool, bool)
{
    const auto parts = SearchHeaderLayout::layOutGenreDropDown (getWidth(), getHeight());
    // The background goes first because it fills the whole button and would paint over the text.
    paintBackgroundAndArrow (g, parts.arrowGlyph);
    paintChoiceText (g, parts.text);
}

void SearchHeaderSortDropDown::paintButton (juce::Graphics& g, bool, bool)
{
    const auto parts = SearchHeaderLayout::layOutSortDropDown (getWidth(), getHeight());
    paintBackgroundAndArrow (g, parts.arrowGlyph);
    paintChoiceText (g, parts.text);
    drawGlyph (g, isReversed() ? sortReversedGlyph : sortNormalGlyph, parts.directionGlyph,
               SvColours::collectionSearchDropText);
}

//==============================================================================
SearchHeaderComponent::SearchHeaderComponent (const juce::String& titleToShow) : title (titleToShow)
{
    loadReelLogo (*this);
    caption.setFont (juce::Font (16.0f));
    caption.setColour (juce::Label::textColourId, SvColours::collectionSearchBarTextLabelFg);
    addAndMakeVisible (caption);
    addAndMakeVisible (searchField);
    // Comes after the children are added, since the size change runs resized(), which places them.
    // The drop-downs are still null then and are skipped.
    setSize (800, headerHeight);
}

void SearchHeaderComponent::setDropDowns (juce::Component* genre, juce::Component* sort)
{
    // Either may be null, which leaves its place in the row empty. The members are SafePointers: a
    // subclass's drop-downs are destroyed before this base class, and from then on they read as
    // null.
    genreDropDown = genre;
    sortDropDown = sort;

    for (auto* dropDown : {genre, sort})
        if (dropDown != nullptr)
            addAndMakeVisible (dropDown);

    // The header already has its size, so adding the drop-downs alone would not lay them out.
    resized();
}

juce::Rectangle<int> SearchHeaderComponent::getTitleArea() const
{
    return SearchHeaderLayout::layOutHeader (getWidth(), getHeight()).title;
}

void SearchHeaderComponent::paint (juce::Graphics& g)
{
    // The cast selects the overload taking 0 to 255; the float one expects 0 to 1. 115 of 255 is
    // about 45 per cent opaque, so what lies behind shows through.
    g.fillAll (SvColours::collectionSearchReelHeaderFg.withAlpha ((juce::uint8)115));
    // JUCE paints a parent before its children, so the caption already uses this colour in the
    // same pass.
    caption.setColour (juce::Label::textColourId, SvColours::collectionSearchBarTextLabelFg);

    g.setColour (SvColours::collectionSearchTitleText);
    g.setFont (juce::Font ("Montserrat", "Bold", 30.0f));
    g.drawText (title, getTitleArea(), juce::Justification::centredLeft, true);
}

void SearchHeaderComponent::resized()
{
    const auto parts = SearchHeaderLayout::layOutHeader (getWidth(), getHeight());
    caption.setBounds (parts.caption);
    searchField.setBounds (parts.searchField);

    if (genreDropDown != nullptr)
        genreDropDown->setBounds (parts.genreDropDown);

    if (sortDropDown != nullptr)
        sortDropDown->setBounds (parts.sortDropDown);
}
