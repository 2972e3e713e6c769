/*
 * Lays out and paints the parts of a store page: logo grid, button stacks, help article, product
 * banner, numbered link list and headings, plus the shortener for product descriptions. Page items
 * are copied in at construction, and their texts are capped for layout before they are measured or
 * drawn. A parent sets the width; the widgets whose height follows from their content then place
 * their children and call setSize() on themselves, with layingOut turning away the nested
 * resized() this causes. Several widgets are sized before they have a width, so their layout code
 * has to cope with a width of 0.
 */
#include "sv_page_widgets.h"

#include "sv_linkable_item_view.h"
#include "sv_page_links.h"
#include "sv_product_images.h"

#include <database/local_sample_database_schema.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_fonts.h>

#include <cmath>

//==============================================================================
MainLogoGridWidget::Entry::Entry (MainLogoGridWidget& owner, const SvPageLinkableItem& itemToShow)
    : item (itemToShow), title (limitTextForLayout (item.title)),
      subtitle (limitTextForLayout (item.subtitle)), grid (owner)
{
    // Both branches have to set the logo, because it is dereferenced right after them. The grid
    // reference is already bound here, and the grid initialises its services before it creates
    // entries.
    if (grid.services.products != nullptr)
        logo = ProductImages::createImageComponent (*grid.services.products,
                                                    ProductImages::toImageUrl (item.image), 0);
    else
        logo = createStoreImage (grid.services, item.image, 0, false);

    // The whole entry is one target: the logo neither takes clicks nor hides the hover.
    logo->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*logo);
    // paint() asks for the hover state itself, so entering and leaving must cause a repaint or the
    // box would keep its old colour.
    setRepaintsOnMouseActivity (true);

    if (item.link.isNotEmpty())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour MainLogoGridWidget::Entry::getBoxColour (bool hovered)
{
    const juce::Colour box (0xff303030);
    return hovered ? box.contrasting (0.1f) : box;
}

void MainLogoGridWidget::Entry::resized()
{
    // The text lines are placed from the bottom edge and the logo gets the rest. In an entry of
    // 253 x 127 the logo is 221 x 58 at y 6, the subtitle starts at y 80 and the title below it at
    // y 102. An entry too small for this gets an empty logo box rather than a negative one.
    const auto w = getWidth(), h = getHeight();
    logo->setBounds (16, 6, juce::jmax (0, w - 32), juce::jmax (0, h - 69));
    subtitleBox = {0, h - 47, w, 20};
    titleBox = {0, h - 25, w, 20};
}

void MainLogoGridWidget::Entry::paint (juce::Graphics& g)
{
    g.setColour (getBoxColour (isMouseOver (true)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    g.setColour (juce::Colour (0xfff0f0f0));
    g.setFont (17.0f);
    g.drawText (title, titleBox, juce::Justification::centred, true);
    g.setFont (13.0f);
    g.drawText (subtitle, subtitleBox, juce::Justification::centred, true);
}

void MainLogoGridWidget::Entry::mouseUp (const juce::MouseEvent& e)
{
    // The release reaches the entry where the press began, wherever the pointer is by then, so
    // dragging off the entry before letting go cancels the click.
    if (getLocalBounds().contains (e.getPosition()))
        followPageLink (grid.services.messageBus, item.link, clickSource);
}

MainLogoGridWidget::MainLogoGridWidget (const AppServices& servicesToUse,
                                        const std::vector<SvPageLinkableItem>& items)
    : services (servicesToUse)
{
    setName ("MainLogoGrid");

    // The array owns the entries; adding them as children only registers them. Their order here is
    // the order in which resized() fills the rows.
    for (const auto& item : items)
        addAndMakeVisible (entries.add (new Entry (*this, item)));

    // Not a layout: the grid keeps this size until it is placed.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    // Without the guard this call would run resized() for a width of 30, squeeze the entries to 10
    // x 5 and replace the height of 800 with 15 per entry.
    setSize (30, 800);
}

int MainLogoGridWidget::getNumColumns (int width)
{
    // Tries one more column as long as the width holds it: n + 1 columns need 240 each plus their
    // gaps and 30 more. For 800 pixels, 770 >= 480 allows a second column, 760 >= 720 a third, and
    // 750 >= 960 fails, so the result is 3. The second column comes at 510 pixels, the third at
    // 760.
    auto n = 1;

    while (width - 30 - 10 * (n - 1) >= 240 * (n + 1))
    {
        // First true at n = 48, since 240 * 50 = 12000 exceeds 11999. The largest count returned
        // is therefore 48.
        if (240 * (n + 2) > 11999)
            return 1;

        ++n;
    }

    return n;
}

void MainLogoGridWidget::resized()
{
    const auto width = getWidth();

    if (width <= 0 || layingOut)
        return;

    // The setSize() at the end changes the height and so calls resized() again; the guard makes
    // that nested call return at once.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto n = getNumColumns (width);
    // At 800 pixels and 3 columns this is 760 / 3 = 253, and the pixel lost in the division stays
    // at the right edge. The height is then 126.5 rounded to 127, and a row takes 137 with its
    // gap.
    const auto cw = juce::jmax (0, (width - 10 * n - 10) / n);
    const auto ch = (int)std::lround (cw * 0.5); // halves up
    const auto rowHeight = ch + 10;

    // The remainder gives the column and the quotient the row: with 3 columns, entry 4 sits in
    // column 1 of row 1, at x 273 and y 137 for the sizes above.
    for (int i = 0; i < entries.size(); ++i)
        entries.getUnchecked (i)->setBounds (10 + (i % n) * (cw + 10), (i / n) * rowHeight, cw, ch);

    // Rounds up so that a partly filled last row counts: 7 entries in 3 columns make 3 rows, 411
    // pixels high. Without entries the height becomes 0.
    const auto rows = (entries.size() + n - 1) / n;
    setSize (width, rows * rowHeight);
}

//==============================================================================
LargeSidebarButton::LargeSidebarButton (int icon, const juce::String& linkToFollow,
                                        const juce::String& labelToShow, SimpleMessageManager* bus)
    : juce::Button ("single button"), iconNumber (icon), link (linkToFollow),
      label (limitTextForLayout (labelToShow)), messageBus (bus)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LargeSidebarButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto w = getWidth(), h = getHeight();
    const auto background = SvColours::sidebarChartBg;
    g.setColour (isHighlighted || isDown ? background.contrasting (0.1f) : background);
    g.fillRect (getLocalBounds());

    g.setColour (SvColours::homePagePackName);
    g.setFont (14.0f);
    // The label starts after the 18 pixel margin, the 20 pixel icon and a gap of 10, and ends 18
    // pixels before the right edge.
    g.drawText (label, juce::Rectangle<int> (48, 18, w - 66, h - 36), juce::Justification::centredLeft, true);

    const auto inner = getLocalBounds().reduced (18);
    const juce::Rectangle<float> iconBox (
        18.0f, (float)inner.getY() + ((float)inner.getHeight() - 20.0f) / 2.0f, 20.0f, 20.0f);
    const auto accent = SvColours::accent;

    // Numbers from -1 upwards are taken as character codes of the icon font, which includes the 0
    // of an unknown icon name.
    if (iconNumber < -1)
    {
        // The registry may have no instance; the button then shows its label without an icon.
        if (auto* icons = SvCustomIcons::getInstance())
            icons->drawIcon (g, iconNumber, iconBox, &accent);
    }
    else
    {
        g.setColour (accent);
        drawIconGlyph (g, (juce::juce_wchar)iconNumber, iconBox, 0);
    }
}

void LargeSidebarButton::clicked()
{
    followPageLink (messageBus, link, clickSource);
}

//==============================================================================
LargeButtonBlock::LargeButtonBlock()
{
    setSize (0, 0);
}

void LargeButtonBlock::addButton (std::unique_ptr<juce::Button> button)
{
    // A null button is ignored, so the array holds no gaps and layOut() can use its elements
    // unchecked.
    if (button == nullptr)
        return;

    addAndMakeVisible (buttons.add (button.release()));
    layOut();
}

void LargeButtonBlock::resized()
{
    // A height set from outside does not last: layOut() keeps the width and puts back the height
    // the buttons need.
    layOut();
}

void LargeButtonBlock::layOut()
{
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setBounds (0, i * (buttonHeight + buttonGap), getWidth(), buttonHeight);

    // The gap after the last button counts too, so two buttons make 120 pixels.
    setSize (getWidth(), buttons.size() * (buttonHeight + buttonGap));
}

SvConfigurableButtonBlock::SvConfigurableButtonBlock (const AppServices& services,
                                                      const std::vector<SvPageLinkableItem>& items)
{
    setName ("LargeButtons");

    for (const auto& item : items)
        addButton (std::make_unique<LargeSidebarButton> (SvCustomIcons::getIconIdForName (item.iconName),
                                                         item.link, item.title, services.messageBus));
}

FreeAndExclusiveLinks::FreeAndExclusiveLinks (const AppServices& services)
{
    setName ("FreeAndExclusiveLinks");

    const auto searchFor = [] (const juce::Uuid& tag)
    { return "sonivault://search/?tag=" + tag.toDashedString(); };

    // The two icon numbers take different paths in paintButton(): -951 is looked up in the icon
    // registry, while 61445 is drawn as a glyph.
    addButton (std::make_unique<LargeSidebarButton> (freeContentIcon, searchFor (SpecialUuids::freeContent),
                                                     "Free content", services.messageBus));
    addButton (std::make_unique<LargeSidebarButton> (exclusiveContentIcon,
                                                     searchFor (SpecialUuids::exclusiveContent),
                                                     "Exclusive content", services.messageBus));
}

//==============================================================================
SvSupportArticle::ReadMore::ReadMore() : juce::Button ("read more") {}

void SvSupportArticle::ReadMore::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto ink = SvColours::supportSidebarTextFg;
    g.setColour (isMouseOver ? ink.contrasting (0.2f) : ink);
    g.setFont (15.0f);
    g.drawText ("read more", getLocalBounds(), juce::Justification::centredRight, true);
}

SvSupportArticle::SvSupportArticle (const AppServices& servicesToUse, const SvPageLinkableItem& itemToShow)
    : item (itemToShow), services (servicesToUse)
{
    setName ("SupportArticle");
    // Added hidden, because the article starts closed; layOut() shows the button with the body. It
    // is a child with its own mouse handling, so clicking it follows the link without also
    // toggling the article.
    addChildComponent (readMore);
    readMore.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    readMore.onClick = [this] { followPageLink (services.messageBus, item.link, readMoreSource); };

    if (services.messageBus != nullptr)
        coloursChanged = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageBus, [this] { rebuildTexts(); });

    rebuildTexts();
}

SvSupportArticle::~SvSupportArticle()
{
    // Ends the subscription first, so that no colour message can call rebuildTexts() while the
    // texts and layouts are being destroyed.
    coloursChanged.reset();
}

void SvSupportArticle::rebuildTexts()
{
    // The colours are stored inside the attributed strings, so a repaint alone would show the old
    // ones. Both strings are emptied first because append() adds to what is there.
    titleText = {};
    titleText.append (limitTextForLayout (item.title), juce::Font (15.0f),
                      SvColours::supportSidebarArticleTitleFg);
    titleText.setWordWrap (juce::AttributedString::byWord);

    // The body is a whole article, so it may run longer than other item texts.
    bodyText = {};
    bodyText.append (limitTextForLayout (item.subtitle, 20 * maxShownItemTextLength), juce::Font(),
                     SvColours::supportSidebarTextFg);
    bodyText.setWordWrap (juce::AttributedString::byWord);

    // The layouts hold their own copy of the coloured text and must be made again after the
    // strings. On the first call, from the constructor, the width is still 0 and the closed height
    // becomes 30.
    layOut();
    repaint();
}

void SvSupportArticle::resized()
{
    layOut();
}

void SvSupportArticle::layOut()
{
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto textWidth = (float)juce::jmax (0, getWidth() - 30);

    // Without room for text there is nothing to lay out; a zero width would put every
    // character of a long article on a line of its own.
    if (textWidth > 0.0f)
    {
        titleLayout.createLayout (titleText, textWidth);
        bodyLayout.createLayout (bodyText, textWidth, 10000000.0f);
    }
    else
    {
        titleLayout = {};
        bodyLayout = {};
    }

    const auto titleHeight = titleLayout.getHeight();
    const auto bodyHeight = bodyLayout.getHeight();

    readMore.setVisible (expanded);
    // The body is measured even while closed, but its height counts only when expanded. With a
    // title 18 high and a body of 120 the button sits at y 183, and the article is 213 high open
    // and 48 closed. The 75 is five times 15: four margins and the button's own height.
    readMore.setBounds (15, juce::roundToInt (15.0f + titleHeight + 15.0f + bodyHeight + 15.0f),
                        juce::jmax (0, getWidth() - 30), 15);

    setSize (getWidth(), expanded ? juce::roundToInt (titleHeight + bodyHeight) + 75
                                  : juce::roundToInt (titleHeight) + 30);
}

void SvSupportArticle::paint (juce::Graphics& g)
{
    g.setColour (SvColours::sidebarBgAlt);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    // These offsets repeat the ones in layOut() and must change together with them, or the text
    // would run into the button or out of the box.
    const auto textWidth = (float)juce::jmax (0, getWidth() - 30);
    const auto titleHeight = titleLayout.getHeight();
    titleLayout.draw (g, {15.0f, 15.0f, textWidth, titleHeight});

    if (expanded)
        bodyLayout.draw (g, {15.0f, 15.0f + titleHeight + 15.0f, textWidth, bodyLayout.getHeight()});
}

void SvSupportArticle::mouseUp (const juce::MouseEvent&)
{
    expanded = !expanded;
    layOut();
    repaint();
}

//==============================================================================
SvPagesProductTitleWidget::Title SvPagesProductTitleWidget::Title::fromRow (const SvPageDescription::Row& row)
{
    Title title;
    title.backgroundImage = row.getAttribute ("bgimage");
    // Six hex digits parse with an alpha of 0, which would be invisible, so the alpha is set
    // afterwards: "#336699" becomes 0x00336699 and then 0xff336699.
    title.backgroundColour =
        juce::Colour::fromString (row.getAttribute ("bgcolour").trimCharactersAtStart ("#"))
            .withAlpha ((juce::uint8)0xff);
    title.title = row.getAttribute ("title");
    title.foregroundImage = row.getAttribute ("fgimage");
    title.downloadUrl = row.getAttribute ("download_url");
    title.findOutMoreUrl = row.getAttribute ("findoutmore_url");
    title.description = row.getAttribute ("description");
    return title;
}

SvPagesProductTitleWidget::SvPagesProductTitleWidget (const AppServices& servicesToUse,
                                                      const Title& titleToShow)
    : title (titleToShow), services (servicesToUse)
{
    setName ("ProductTitle");

    backgroundImage = createStoreImage (services, title.backgroundImage, 2, false);
    backgroundImage->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*backgroundImage);

    foregroundImage = createStoreImage (services, title.foregroundImage, 1, false);
    foregroundImage->setInterceptsMouseClicks (false, false);
    // Added hidden; resized() decides by the width whether it shows.
    addChildComponent (*foregroundImage);

    for (auto* button : {&download, &findOutMore})
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    // Has to come after both pictures are created, since the change of height calls resized(),
    // which dereferences them.
    setSize (0, widgetHeight);
}

SvPagesProductTitleWidget::~SvPagesProductTitleWidget()
{
    download.removeListener (this);
    findOutMore.removeListener (this);
}

void SvPagesProductTitleWidget::resized()
{
    const auto w = getWidth(), h = getHeight();
    download.setBounds (w - 137, 20, 127, 26);

    // At the usual height of 385 this is 345, which puts the foreground picture at y 80 with a
    // height of 305, the title at y 100, the description at y 156 and the lower button at y 275.
    // The jmin() calls shrink the space above them when the widget is lower.
    const auto a = juce::jmax (0, h - 40);
    const auto wide = w > 900;
    foregroundImage->setVisible (wide);

    if (wide)
        foregroundImage->setBounds (500, 40 + juce::jmin (a, 40), w - 500, a - juce::jmin (a, 40));

    const auto columnEnd = wide ? 500 : w;
    // The text column ends at 500 beside the foreground picture and at the widget's edge
    // otherwise. A width of 360 gives a left margin of 25 and 335 pixels of text; at width 0 the
    // margin is cut to 0, so no box gets a negative width.
    const auto left = juce::jmin (columnEnd <= 400 ? 25 : 100, columnEnd);

    titleBox = {left, 40 + juce::jmin (a, 60), columnEnd - left, 37};
    descriptionBox = {left, titleBox.getBottom() + 19, columnEnd - left, 100};
    findOutMore.setBounds (left, descriptionBox.getBottom() + 19, 120, 26);

    backgroundImage->setBounds (getLocalBounds());
    backgroundImage->toBack();
}

void SvPagesProductTitleWidget::paint (juce::Graphics& g)
{
    g.fillAll (title.backgroundColour);
}

void SvPagesProductTitleWidget::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children because the background picture is a child covering the whole widget
    // and would hide text drawn in paint().
    g.setColour (juce::Colours::white);
    g.setFont (30.0f);
    g.drawText (limitTextForLayout (title.title), titleBox, juce::Justification::centredLeft, true);

    // The look and feel's second face, the headings' one.
    g.setFont (juce::Font ("Montserrat", 16.0f, juce::Font::plain));
    // The minimum scale of 1 keeps the letters at full width; text beyond the box is cut instead
    // of being squeezed.
    g.drawFittedText (limitTextForLayout (title.description), descriptionBox, juce::Justification::topLeft,
                      20, 1.0f);
}

void SvPagesProductTitleWidget::buttonClicked (juce::Button* button)
{
    if (button == &download)
        followPageLink (services.messageBus, title.downloadUrl, downloadSource);
    else if (button == &findOutMore)
        followPageLink (services.messageBus, title.findOutMoreUrl, findOutMoreSource);
}

//==============================================================================
juce::String summariseProductDescription (const juce::String& text, const juce::Font& font, int width)
{
    if (text.isEmpty())
        return {};

    // Double line breaks are replaced first, so that a paragraph break becomes one blank and not
    // two.
    const auto cut = text.substring (0, 300).replace ("\n\n", " ").replace ("\n", " ");
    // Just under two box widths, rounded down: 210 pixels give 409. Text widths are rounded up, so
    // both roundings lean towards the shorter text.
    const auto limit = (int)(width * 1.95);
    const auto measure = [&font] (const juce::String& s)
    { return (int)std::ceil (font.getStringWidthFloat (s)); };

    if (measure (cut) < limit)
        return cut;

    juce::StringArray words;
    words.addTokens (cut, " \t\r\n", {});
    words.removeEmptyStrings();

    const auto candidateOf = [&words] (int k)
    {
        juce::String joined;

        for (int i = 0; i < k; ++i)
            joined << (i > 0 ? " " : "") << words[i].substring (0, 100);

        return joined + "...";
    };

    juce::String summary;

    // Stops at the first candidate that is too wide, as more words only make it wider. The count
    // stays below the number of words, so the last one, which the cut at 300 characters may have
    // split, is never used. With 12 words only 10 and 11 are tried.
    for (int k = 10; k < words.size(); ++k)
    {
        const auto candidate = candidateOf (k);

        if (measure (candidate) >= limit)
            break;

        summary = candidate;
    }

    return summary;
}

//==============================================================================
SidebarHeading::SidebarHeading (const juce::String& textToShow) : text (limitTextForLayout (textToShow))
{
    setName ("SidebarHeading");
    setSize (0, height);
}

void SidebarHeading::paint (juce::Graphics& g)
{
    g.setColour (SvColours::searchRowTextFg);
    // The font follows the height, 18 for the standard 24, and the limit keeps it above zero when
    // the heading is 6 pixels high or less.
    g.setFont (juce::jlimit (0.1f, 10000.0f, (float)getHeight() - 6.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
SidebarTextListWidget::Entry::Entry (int numberToShow, const AppServices& servicesToUse,
                                     const juce::String& linkToFollow, const juce::String& titleToShow)
    : juce::Button ("SidebarTextListWidget"), number (numberToShow), services (servicesToUse),
      link (linkToFollow), title (limitTextForLayout (titleToShow))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SidebarTextListWidget::Entry::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto ink = SvColours::searchRowTextFg;
    g.setColour (isMouseOver || isButtonDown ? ink.contrasting (0.1f) : ink);
    g.setFont (14.0f);
    g.drawText (getLabel(), getLocalBounds(), juce::Justification::centredLeft, true);
}

void SidebarTextListWidget::Entry::clicked()
{
    followPageLink (services.messageBus, link, clickSource);
}

//==============================================================================
SidebarTextListWidget::SidebarTextListWidget (const AppServices& services,
                                              const std::vector<SvPageLinkableItem>& items)
{
    setName ("SidebarTextList");

    // The size is read before the new entry is added, so the numbers start at 1.
    for (const auto& item : items)
        addAndMakeVisible (entries.add (new Entry (entries.size() + 1, services, item.link, item.title)));

    setSize (0, entryHeight * entries.size());
}

void SidebarTextListWidget::resized()
{
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    for (int i = 0; i < entries.size(); ++i)
        entries.getUnchecked (i)->setBounds (0, i * entryHeight, getWidth(), entryHeight);

    // Restores the height the entries need, 90 for three, whatever height the list was given.
    setSize (getWidth(), entryHeight * entries.size());
}
