/*
 * Fills, measures and places the name and link lines of a product or collection title. A record
 * change or setRecord() leads to refresh(), which reads the record once, keeps the ids and flags
 * that later clicks use, hands the texts to the child components and ends in resized(). Layout
 * depends on those texts: resized() first calls layoutFirstRow() for the name, then shares out the
 * remaining height and width among the links. Texts must therefore be set before a layout, and a
 * changed text needs another one. Clicks go out through the services, whose pointers are checked
 * for null first.
 */
#include "sv_content_titles.h"

#include <api/generic_api.h>
#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_custom_url_handler.h>
#include <collections/sv_collections.h>
#include <foundation/sv_log_event.h>
#include <store/sv_product_grid_opener.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_fonts.h>
#include <ui/sv_remote_image.h>

#include <cmath>

namespace
{
/** A face of the heading family, resolved here so that the widths measured for the layout are
    those drawn whichever look and feel is installed.
*/
juce::Font headingFont (const juce::String& style, float height)
{
    // A font made from a face alone starts at a default height, so the requested height is applied
    // afterwards.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    // With no embedded face found, JUCE looks the family up by name, so there is still a usable
    // font to measure and draw with.
    return juce::Font ("Montserrat", style, height);
}

constexpr auto leftCentred = juce::Justification::centredLeft; // 33
// An upper limit, not a fixed height: a title 20 high gives its first row 20 and leaves nothing
// for the links.
constexpr int firstRowHeight = 31;
} // namespace

//==============================================================================
int measureAttributedTextWidth (const juce::AttributedString& text, float height)
{
    // The caller's string keeps its own wrap mode; only this copy is switched to a single line.
    // Explicit line breaks in the text can still give several lines, hence the union of bounds
    // below.
    auto oneLine = text;
    oneLine.setWordWrap (juce::AttributedString::none);

    juce::TextLayout layout;
    layout.createLayout (oneLine, 999999.0f, height);

    juce::Rectangle<float> bounds;

    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto lineBounds = layout.getLine (i).getLineBounds();
        // The first line replaces the empty start value instead of joining it, so the origin does
        // not count as part of the text.
        bounds = i == 0 ? lineBounds : bounds.getUnion (lineBounds);
    }

    // The extra pixel keeps the text from being cut by fractional widths: 100.4 becomes 101.4 and
    // then 101. Text without any line gives 1, not 0.
    return juce::roundToInt (bounds.getWidth() + 1.0f);
}

int measureTextWidth (const juce::String& text, const juce::Font& font, juce::Justification justification,
                      float height)
{
    juce::AttributedString string;
    string.setJustification (justification);
    string.append (text, font);
    return measureAttributedTextWidth (string, height);
}

//==============================================================================
ContentTitle::ContentTitleTextComponent::ContentTitleTextComponent() : colour (SvColours::productTitleFg) {}

// Changes no bounds. The owner has to lay out afterwards, because layoutFirstRow() measures with
// the text, font and justification stored here.
void ContentTitle::ContentTitleTextComponent::setText (const juce::String& newText, const juce::Font& newFont,
                                                       juce::Justification newJustification,
                                                       juce::Colour newColour)
{
    text = newText;
    font = newFont;
    justification = newJustification;
    colour = newColour;
    repaint();
}

void ContentTitle::ContentTitleTextComponent::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;

    colour = newColour;
    repaint();
}

void ContentTitle::ContentTitleTextComponent::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, getLocalBounds(), justification, true);
}

void ContentTitle::ContentTitleTextComponent::mouseUp (const juce::MouseEvent&)
{
    // Calling an empty std::function would throw, and a name that is not clickable has exactly
    // that.
    if (onClick)
        onClick();
}

//==============================================================================
ContentTitle::AttributedStringButton::AttributedStringButton (float underlineStartX)
    : juce::Button ({}), colour (SvColours::productTitleFg), underlineStart (underlineStartX)
{
}

// Leaves the button's size alone: the title measures this string in resized() and sets the width
// from it.
void ContentTitle::AttributedStringButton::setAttributedText (const juce::AttributedString& newText)
{
    text = newText;
    repaint();
}

void ContentTitle::AttributedStringButton::setTextColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;

    colour = newColour;
    repaint();
}

// A button 100 wide and 18 high with a start of 22 gives x 22, y 17, width 78, height 1. At a
// width of 22 or less nothing is left to underline and the result is empty.
juce::Rectangle<float> ContentTitle::AttributedStringButton::getUnderlineArea() const
{
    const auto right = (float)getWidth();

    if (underlineStart >= right || getHeight() <= 0)
        return {};

    return {underlineStart, (float)getHeight() - 1.0f, right - underlineStart, 1.0f};
}

void ContentTitle::AttributedStringButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    // The button's colour overrides the colours stored in the string, on a copy because
    // setColour() writes to it. This is why a colour change needs no new link text.
    auto coloured = text;
    coloured.setColour (colour);
    coloured.draw (g, getLocalBounds().toFloat());

    if (isMouseOver && isEnabled())
    {
        const auto underline = getUnderlineArea();

        if (!underline.isEmpty())
        {
            // The underline keeps this fixed colour whatever the button's own colour is. The 8-bit
            // type of the constant selects the overload that takes alpha from 0 to 255, so 102
            // means 40 percent.
            g.setColour (SvColours::productTitleFg.withAlpha (underlineAlpha));
            g.fillRect (underline);
        }
    }
}

//==============================================================================
ContentTitle::ContentTitle (const SystemContext& servicesToUse, const LazyData<Record>& recordToWatch)
    : record (recordToWatch), recordWatcher (record, [this] { refresh(); }),
      textColour (SvColours::productTitleFg), services (servicesToUse)
{
}

// Members go in reverse order of declaration, so recordWatcher, declared after record, ends first.
// Keep that order in the class.
ContentTitle::~ContentTitle() = default;

void ContentTitle::setFollowButtonVisible (bool) {}

void ContentTitle::setCompact (bool shouldBeCompact)
{
    if (compact == shouldBeCompact)
        return;

    compact = shouldBeCompact;
    // A layout alone would not do: the name's font height depends on the mode, so the text has to
    // be set again before it is measured.
    refresh();
}

juce::Font ContentTitle::getTitleFont (bool isCompact)
{
    return headingFont ("Bold", isCompact ? 24.0f : 28.0f);
}

juce::Font ContentTitle::getLinkLabelFont()
{
    return headingFont ("Regular", 17.0f);
}

juce::Font ContentTitle::getLinkValueFont()
{
    return headingFont ("Bold", 17.0f);
}

// An empty value leaves just the label, so a product without a genre still shows "genre: ".
juce::AttributedString ContentTitle::makeLinkText (const juce::String& label, const juce::String& value,
                                                   juce::Colour colour, juce::Justification justification)
{
    juce::AttributedString string;
    string.setJustification (justification);
    string.append (label, getLinkLabelFont(), colour);
    string.append (value, getLinkValueFont(), colour);
    return string;
}

// The name gives way before the button does. With a width of 300, a name measuring 100 gets 100
// and the button area starts there, 45 wide; a name measuring 280 is cut to 255 so that the 45
// remain. With a width of only 30 the name gets 0 and the button area the whole 30.
int ContentTitle::layoutFirstRow()
{
    const auto w = getWidth();
    const auto rowHeight = juce::jmin (getHeight(), firstRowHeight);
    const auto measured = measureTextWidth (textComponent.getText(), textComponent.getFont(),
                                            textComponent.getJustification(), (float)rowHeight);
    const auto textWidth = juce::jlimit (0, juce::jmax (0, w - buttonRoom), measured);

    textComponent.setBounds (0, 0, textWidth, rowHeight);
    buttonArea = {textWidth, 0, juce::jmin (w - textWidth, buttonRoom), rowHeight};
    return rowHeight;
}

//==============================================================================
ProductTitle::ProductTitle (const SystemContext& servicesToUse, const LazyData<Record>& recordToWatch)
    : ContentTitle (servicesToUse, recordToWatch)
{
    // The callbacks hold this, which is sound because the links are members and go together with
    // the title.
    labelLink.onClick = [this] { openLabelPage(); };
    genreLink.onClick = [this] { openGenreGrid(); };
}

ProductTitle::~ProductTitle() = default;

void ProductTitle::setRecord (const Record& newCopy)
{
    recordCopy = newCopy;
    refresh();
}

void ProductTitle::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = readRecord();
    titleText = current.title;
    textComponent.setText (titleText, getTitleFont (compact), leftCentred, textColour);

    // Kept for the clicks, so that a link opens what its text shows rather than reading the record
    // anew.
    labelId = current.labelId;
    mainGenre = current.mainGenre;
    labelLink.setAttributedText (makeLinkText ("by: ", current.labelName, textColour, leftCentred));
    genreLink.setAttributedText (makeLinkText ("genre: ", current.mainGenre, textColour, leftCentred));

    // Adding a child that is already there changes nothing but its visibility, so this can run at
    // every refresh.
    addAndMakeVisible (genreLink);
    addAndMakeVisible (labelLink);
    addAndMakeVisible (textComponent);
    // JUCE calls resized() by itself only when the size changes, but new texts need new widths at
    // the same size too.
    resized();
}

void ProductTitle::setTextColour (juce::Colour newColour)
{
    if (newColour == textColour)
        return;

    textColour = newColour;
    textComponent.setColour (newColour);
    labelLink.setTextColour (newColour);
    genreLink.setTextColour (newColour);
    // The separator is painted by the title itself, so recolouring the children does not cover it.
    repaint();
    resized();
}

// Every step is capped by what is left, so no part gets a negative size or passes the right edge.
// For 300 by 52 the first row takes 31, the links start at 34 and are 18 high. A label link of 120
// puts the separator at x 125, y 36, 1 wide and 16 high, and the genre link at 131 with at most
// 169 pixels.
void ProductTitle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto first = layoutFirstRow();

    const auto top = first + juce::jmin (h - first, 3);
    const auto rowHeight = h - top;
    const auto rowHeightF = (float)rowHeight;
    int x = 0;

    const auto labelWidth =
        juce::jmin (w, measureAttributedTextWidth (labelLink.getAttributedText(), rowHeightF));
    labelLink.setBounds (x, top, labelWidth, rowHeight);
    x += labelWidth;
    x += juce::jmin (w - x, 5);

    // The line starts 2 pixels below the row's top and ends at its bottom; a row under 3 pixels
    // high gets no line at all.
    separator = {x, top + 2, juce::jmin (w - x, 1), rowHeight < 3 ? 0 : rowHeight - 2};
    x += separator.getWidth();
    x += juce::jmin (w - x, 5);

    const auto genreWidth =
        juce::jmin (w - x, measureAttributedTextWidth (genreLink.getAttributedText(), rowHeightF));
    genreLink.setBounds (x, top, genreWidth, rowHeight);
}

void ProductTitle::paint (juce::Graphics& g)
{
    g.setColour (textColour);
    g.fillRect (separator);
}

void ProductTitle::openLabelPage()
{
    if (services.messageManager != nullptr)
        launchCustomUrl (*services.messageManager, makeLabelPageLink (labelId), labelLinkSource);
}

void ProductTitle::openGenreGrid()
{
    // Without a genre the pattern would match every product that has any genre at all.
    if (services.productDatabase == nullptr || mainGenre.isEmpty())
        return;

    const auto ids = services.productDatabase->getProductIdsByGenre (mainGenre, maxGenreProducts, true);

    // The cast gives null both when there is no browser component and when it cannot open product
    // grids; the click then does nothing.
    if (auto* opener = dynamic_cast<ProductGridOpener*> (services.sampleBrowser.getComponent()))
        opener->openProductsById (ids, mainGenre + " products");
}

//==============================================================================
CollectionTitle::PlaylistIconComponent::PlaylistIconComponent() : colour (SvColours::collectionSearchIconFg)
{
    // Clicks on the icon fall through to the title behind it.
    setInterceptsMouseClicks (false, false);
}

void CollectionTitle::PlaylistIconComponent::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;

    colour = newColour;
    repaint();
}

void CollectionTitle::PlaylistIconComponent::paint (juce::Graphics& g)
{
    if (auto* icons = SvCustomIcons::getInstance())
        icons->drawIcon (g, iconId, getLocalBounds().toFloat(), &colour);
}

//==============================================================================
CollectionTitle::CollectionTitle (const SystemContext& servicesToUse, const LazyData<Record>& recordToWatch)
    : ContentTitle (servicesToUse, recordToWatch)
{
    authorLink.onClick = [this] { openAccountPage(); };
    // Added hidden; resized() shows it once the title has a size and is not compact.
    addChildComponent (playlistIcon);
}

CollectionTitle::~CollectionTitle()
{
    // The picture calls this title when its image changes, so it must lose that listener before
    // the title is taken apart.
    if (authorPicture != nullptr)
        authorPicture->removeListener (this);
}

void CollectionTitle::setRecord (const Record&)
{
    refresh();
}

void CollectionTitle::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = readRecord();
    collectionId = current.collectionId;
    owned = current.owned;
    favouritesList = current.userFavouritesList;

    // Not followed is the answer without a store and without a row, and a deleted row counts as
    // not followed even if its favourite mark is still set.
    followed = false;

    if (services.collections != nullptr)
        if (const auto stored = services.collections->getCollectionRow (collectionId))
            followed = !stored->deleted && stored->favourited;

    titleText = current.title;
    textComponent.setText (titleText, getTitleFont (compact), leftCentred, textColour);

    // Both branches assign, so a title that moves from an own collection to someone else's loses
    // the edit click.
    if (owned && !favouritesList)
        textComponent.onClick = [this] { openEditDialog(); };
    else
        textComponent.onClick = nullptr;

    // The picture is kept while its address stays the same: a new one would fetch it again.
    if (authorPicture == nullptr || authorPicture->getSourceUrl().toString (true) != current.authorImageUrl)
    {
        if (authorPicture != nullptr)
            authorPicture->removeListener (this);

        // The old picture goes before the address is looked at, so a record without one ends with
        // no picture rather than the previous author's.
        authorPicture.reset();

        if (current.authorImageUrl.isNotEmpty())
        {
            authorPicture =
                std::make_unique<BackgroundLoadingRemoteImage> (SvURL (current.authorImageUrl), 10, 0, 0);
            // drawableImageChanged() then lays out again when the image arrives, which is what
            // makes the line give it room.
            authorPicture->addListener (this);
            addAndMakeVisible (*authorPicture);
        }
    }

    // The justification is carried over from the present string, since resized() picks it by mode.
    authorLink.setAttributedText (makeLinkText ("Collection by: ", current.author, textColour,
                                                authorLink.getAttributedText().getJustification()));
    // A disabled link takes no click and shows no hover underline.
    authorLink.setEnabled (owned);

    addAndMakeVisible (authorLink);
    addAndMakeVisible (textComponent);
    resized();
}

// No layout is needed, as a colour does not change any width.
void CollectionTitle::setTextColour (juce::Colour newColour)
{
    if (newColour == textColour)
        return;

    textColour = newColour;
    textComponent.setColour (newColour);
    authorLink.setTextColour (newColour);
    playlistIcon.setColour (newColour);
    repaint();
}

void CollectionTitle::setFollowButtonVisible (bool shouldBeVisible)
{
    followButtonVisible = shouldBeVisible;
}

void CollectionTitle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Without a size the earlier bounds and button area stay as they were.
    if (w <= 0 || h <= 0)
        return;

    // For 300 by 60, not compact, the row starts at 36 and is 24 high. A loaded picture takes 24
    // plus a gap of 5, the icon's square starts at 29, and the author link starts at 58 with at
    // most 242 pixels. Before the image is loaded the icon starts at 0 and the link at 29.
    const auto first = layoutFirstRow();
    const auto gap = compact ? 0 : juce::jmin (h - first, 5);
    const auto top = first + gap;
    const auto r = h - top;
    row = {0, top, w, r};
    int x = 0;

    const auto restOf = [&w, &x] { return w - x; };

    if (authorPicture != nullptr)
    {
        // The picture only scales its image while it is showing with a size, so it keeps its
        // square while loading; the line makes room for it once the image is there (an empty
        // picture draws nothing).
        const auto side = juce::jmin (w, r);
        authorPicture->setBounds (x, top, side, r);
        authorPicture->setVisible (!compact);

        if (!compact && isAuthorPictureLoaded())
        {
            x += side;
            x += juce::jmin (restOf(), 5);
        }
    }

    if (!compact)
    {
        const auto side = juce::jmin (restOf(), r);
        // The 2 pixel margin is inside the square, so a row 24 high draws a 20 by 20 icon while
        // the line still advances by 24.
        playlistIcon.setBounds (juce::Rectangle<int> (x, top, side, side).reduced (2));
        playlistIcon.setVisible (true);
        x += side;
        x += juce::jmin (restOf(), 5);
    }
    else
    {
        playlistIcon.setVisible (false);
    }

    // The justification is set before measuring and stored back, so the string that is drawn is
    // the one that was measured.
    auto text = authorLink.getAttributedText();
    text.setJustification (compact ? juce::Justification::topLeft : leftCentred);
    authorLink.setAttributedText (text);
    authorLink.setBounds (x, top, juce::jmin (restOf(), measureAttributedTextWidth (text, (float)r)), r);
}

bool CollectionTitle::isAuthorPictureLoaded() const
{
    auto* drawable = authorPicture != nullptr ? authorPicture->getDrawable() : nullptr;
    // A drawable may exist before its image does, so both are checked.
    return drawable != nullptr && drawable->getImage().isValid();
}

void CollectionTitle::drawableImageChanged (SvDrawableImage*)
{
    resized();
}

void CollectionTitle::openEditDialog()
{
    if (auto* utils = services.getCollectionsUtils())
        utils->showEditDialog (collectionId, 0);
}

void CollectionTitle::openAccountPage()
{
    // Repeats the condition that enables the link, so the page stays closed for other people's
    // collections however this is reached.
    if (!owned || services.apiClient == nullptr)
        return;

    // The address signs the user in on the web site by the token it carries: it goes to the
    // browser only, never into a log.
    if (!services.apiClient->getMyAccountUrl().launchInDefaultBrowser())
        SV_LOG_EVENT ({}, Criticality::warning, "could not open account page").post();
}
