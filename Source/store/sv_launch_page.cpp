/*
 * Lays out the search start page: logo, search box, recent searches and a grid of buttons in an
 * inner component, which the outer page scrolls over a painted background with a hint bubble.
 * Category clicks and stored searches change the browser's shared query object, while the browse
 * buttons launch an internal address. Tags are looked up by button label, again after each
 * catalogue change, on the message thread. The inner component's getPreferredHeight() repeats the
 * arithmetic of its resized(), so a change to one needs the same change in the other.
 */
#include "sv_launch_page.h"

#include <searchbox/sv_app_tag_look_and_feel.h>
#include <searchbox/sv_recent_searches.h>
#include <searchbox/sv_recent_searches_menu.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
// The size of one grid cell; with the row gap below, a new row starts every 120 + 45 = 165 pixels.
constexpr int buttonWidth = 100, buttonHeight = 120;
constexpr int rowGap = 45;
constexpr int searchBoxLineHeight = 25;
constexpr int maximumContentWidth = 880;
// The coloured square takes the top 80 of a button's 120 pixels, which leaves 40 below it for the
// label.
constexpr float squareSide = 80.0f;

/** The picture of an asset file, or null (logged) when the file is missing. */
std::unique_ptr<juce::Drawable> loadLaunchAsset (const juce::String& folder, const juce::String& fileName)
{
    const auto file = zel::getAssetFile (folder, fileName);

    if (!file.existsAsFile())
    {
        juce::Logger::writeToLog ("Missing Asset: " + file.getFullPathName());
        return {};
    }

    // This can be null too, when the file holds no picture that can be read; the users of the
    // result check for null.
    return juce::Drawable::createFromImageFile (file);
}

// One category button. The label is both the text shown and the name by which the tag is looked
// up, so changing it also changes which tag the button finds.
struct CategoryDescription
{
    const char* label;
    const char* iconFile;
    // References, so the table refers to the scheme's own colour objects and keeps no copies from
    // the time it was first built.
    const juce::Colour &background, &icon, &outline;
};

/** The category buttons in their order. "Drums" keeps the colour keys its scheme entries were
    first written under (launchPageIconRavu...), which the shipped schemes still name.
*/
const std::vector<CategoryDescription>& getCategories()
{
    using namespace SvColours;
    static const std::vector<CategoryDescription> categories{
        {"Bass", "bass.svg", launchPageIconBassBg, launchPageIconBassFg, launchPageIconBassOutline},
        {"Drums", "drums.svg", launchPageIconRavuBg, launchPageIconRavuFg, launchPageIconRavuOutline},
        {"Percussion", "percussion.svg", launchPageIconPercussionBg, launchPageIconPercussionFg,
         launchPageIconPercussionOutline},
        {"Guitar", "guitar.svg", launchPageIconGuitarBg, launchPageIconGuitarFg, launchPageIconGuitarOutline},
        {"Synth", "synth.svg", launchPageIconSynthBg, launchPageIconSynthFg, launchPageIconSynthOutline},
        {"Vocal", "vocal.svg", launchPageIconVocalBg, launchPageIconVocalFg, launchPageIconVocalOutline},
        {"Keyboard", "keyboard.svg", launchPageIconKeyboardBg, launchPageIconKeyboardFg,
         launchPageIconKeyboardOutline},
        {"Effects", "efx.svg", launchPageIconEffectsBg, launchPageIconEffectsFg,
         launchPageIconEffectsOutline},
        {"String", "strings.svg", launchPageIconStringBg, launchPageIconStringFg,
         launchPageIconStringOutline},
        {"Wind and Brass", "windandbrass.svg", launchPageIconWindAndBrassBg, launchPageIconWindAndBrassFg,
         launchPageIconWindAndBrassOutline},
        {"Mallet", "mallet.svg", launchPageIconMalletBg, launchPageIconMalletFg, launchPageIconMalletOutline},
        {"Mixed", "mixed.svg", launchPageIconMixedBg, launchPageIconMixedFg, launchPageIconMixedOutline},
    };
    return categories;
}

svsdk::SearchBox::Style makeSearchBoxStyle()
{
    // The style takes plain ARGB numbers, a snapshot of the scheme at the time of the call.
    const auto fg = SvColours::mainToolbarFg;

    svsdk::SearchBox::Style style;
    // The caret has the text's hue at half its saturation.
    style.caretColour = fg.withSaturation (fg.getSaturation() * 0.5f).getARGB();
    style.textColour = fg.getARGB();
    style.backgroundColour = SvColours::mainToolbarSearchTextBg.getARGB();
    style.highlightedTextColour = fg.withAlpha (0.6f).getARGB();
    style.highlightColour = fg.getARGB();
    style.placeholderColour = SvColours::filterBoxHintText.getARGB();
    style.unused0 = 0;
    style.iconColour = fg.getARGB();
    style.unused1 = 0;
    style.unused2 = SvColours::accent.getARGB();
    return style;
}

/** Each of red, green and blue moved a sixth of the way to white; alpha kept. */
juce::Colour lightenForHint (juce::Colour c)
{
    // A channel at 0 becomes 42 (255 - 212.5, cut down) and one at 255 stays 255, so the result
    // never leaves the range.
    const auto lighten = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) * 0.8333333); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}
} // namespace

//==============================================================================
SvLaunchButton::SvLaunchButton (const juce::Colour& backgroundToUse, const juce::Colour& iconColourToUse,
                                const juce::Colour& outlineToUse, const juce::String& labelToShow,
                                std::unique_ptr<juce::Drawable> iconToUse, float inset)
    : juce::Button ("SearchTagBtn" + labelToShow), background (backgroundToUse), iconColour (iconColourToUse),
      outline (outlineToUse), label (labelToShow), icon (std::move (iconToUse)), iconInset (inset)
{
}

void SvLaunchButton::resized()
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    // At 100 by 120 the square starts at x = 10, y = 0. A button lower than 80 centres it instead,
    // so that it overhangs equally above and below: height 60 gives y = -10.
    square = {(w - squareSide) / 2.0f, h < squareSide ? (h - squareSide) / 2.0f : 0.0f, squareSide,
              squareSide};

    // The inset shrinks the icon, which stays centred in the square: 0 gives a side of 39, 2 gives
    // 37 and 8 gives 31.
    const auto iconSide = 39.0f - iconInset;
    iconArea = {square.getX() + (squareSide - iconSide) / 2.0f,
                square.getY() + (squareSide - iconSide) / 2.0f, iconSide, iconSide};

    // At height 120, 40 pixels remain under the square; the label takes 31 of them at the bottom,
    // from y = 89. Without room below the square its height is 0.
    const auto labelHeight = juce::jmin (juce::jmax (h - squareSide, 0.0f), 31.0f);
    labelArea = {0.0f, h - labelHeight, w, labelHeight};
}

void SvLaunchButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto hasOutline = outline.getAlpha() != 0;
    // Shrunk first so that the growth by 1 under the mouse stays inside the square: with an
    // outline the side goes from 80 to 76, and to 78 on hover.
    backgroundArea = square.reduced (hasOutline ? 2.0f : 1.0f);
    const auto grow = isMouseOver ? 1.0f : 0.0f;

    g.setColour (background);
    g.fillRect (backgroundArea.expanded (grow));

    if (hasOutline)
    {
        g.setColour (outline);
        g.drawRect (backgroundArea.expanded (grow), 0.75f);
    }

    if (icon != nullptr)
    {
        // The coloured copy is kept between paints and made again when the icon colour has
        // changed.
        if (recolouredIcon == nullptr || recolouredWith != iconColour)
        {
            // Copied from the untouched icon each time: after one recolouring the copy has no
            // black left to replace with the next colour.
            recolouredIcon = icon->createCopy();
            recolouredIcon->replaceColour (juce::Colours::black, iconColour);
            recolouredWith = iconColour;
        }

        recolouredIcon->drawWithin (g, iconArea.expanded (grow), juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (SvColours::launchPageTextFg);
    g.setFont (juce::Font (13.0f));
    g.drawText (label, labelArea, juce::Justification::centred, true);
}

//==============================================================================
SvLaunchRecentSearchesButton::SvLaunchRecentSearchesButton() : juce::Button ("RecentSearchesButton") {}

void SvLaunchRecentSearchesButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::launchPageTextFg);
    g.setFont (juce::Font (13.0f));
    // Right-aligned because the button ends where the search box below it ends.
    g.drawText ("Recent Searches", getLocalBounds(), juce::Justification::centredRight, false);
}

//==============================================================================
SvLaunchPageInner::SvLaunchPageInner (const LaunchPageContext& contextToUse)
    : context (contextToUse), productInformation (context.services)
{
    // Added in table order, which is the order in the grid. A category without a picture file
    // still gets its button, drawn without an icon.
    for (const auto& category : getCategories())
        addCategoryButton (category.background, category.icon, category.outline, category.label,
                           loadLaunchAsset ("launch_page", category.iconFile));

    addBrowseButton (SvColours::launchPageIconPacksBg, SvColours::launchPageIconPacksFg,
                     SvColours::launchPageIconPacksOutline, "Browse Packs", "packs.svg", 2.0f,
                     juce::String (CustomUrl::scheme) + "://" + CustomUrl::Kinds::products);
    addBrowseButton (SvColours::launchPageIconCollectionsBg, SvColours::launchPageIconCollectionsFg,
                     SvColours::launchPageIconCollectionsOutline, "Browse Collections", "collections.svg",
                     8.0f, juce::String (CustomUrl::scheme) + "://" + CustomUrl::Kinds::collections);

    logo = loadLaunchAsset ("main_toolbar", "logo@dark.svg");

    // The member keeps ownership; the component tree merely shows the logo.
    if (logo != nullptr)
        addAndMakeVisible (*logo);

    recentSearchesButton.onClick = [this] { showRecentSearches(); };
    addAndMakeVisible (recentSearchesButton);

    const auto& services = context.services;
    auto* search = context.browserSearch;

    // The box needs all of these. Without one of them the page still offers its logo and buttons,
    // and resized() keeps the box's room free.
    if (services.tagManager != nullptr && services.tagLookAndFeel != nullptr && search != nullptr &&
        search->query != nullptr && search->availableTags != nullptr)
    {
        // Tied to the stored setting where there are options; otherwise a value of its own that
        // starts as true.
        auto autoFind = services.appOptions != nullptr
                            ? services.appOptions->getValueProxy (SettingsKeys::auto_find_tags_in_search)
                            : juce::Value (true);
        searchBox = std::make_unique<svsdk::SearchBox> (
            *search->availableTags, *search->query, &productInformation, *services.tagLookAndFeel,
            *services.tagManager, "launch", false, context.savedSearches, autoFind, true);
        searchBox->setStyle (makeSearchBoxStyle());
        addAndMakeVisible (*searchBox);
        searchBox->addListener (this);
    }

    // Registered whether or not there is a search box, because the category buttons need their
    // tags bound again too.
    if (services.tagManager != nullptr)
        services.tagManager->addListener (this);
}

SvLaunchPageInner::~SvLaunchPageInner()
{
    // A rebinding already posted by tagsChanged() may still be waiting; its weak reference then
    // finds nothing.
    if (context.services.tagManager != nullptr)
        context.services.tagManager->removeListener (this);

    if (searchBox != nullptr)
        searchBox->removeListener (this);
}

SvLaunchButton& SvLaunchPageInner::addCategoryButton (const juce::Colour& background,
                                                      const juce::Colour& iconColour,
                                                      const juce::Colour& outline, const juce::String& label,
                                                      std::unique_ptr<juce::Drawable> icon)
{
    // Category buttons come before the browse buttons; the array owns the button.
    auto* button = new SvLaunchButton (background, iconColour, outline, label, std::move (icon), 0.0f);
    // The counter is both the insert position and the number of category buttons. With 12
    // categories and 2 browse buttons, another category goes in at index 12 and moves the browse
    // buttons to 13 and 14.
    buttons.insert (numberOfCategoryButtons++, button);

    // The catalogue may still be empty now: the tag is looked up again at the click and after
    // every catalogue change, never taken once for good.
    button->setBoundTag (findCategoryTag (label));
    // The button holds this callback itself, so the captured pointer lasts as long as the callback
    // does.
    button->onClick = [this, button] { categoryClicked (*button); };
    addAndMakeVisible (button);
    return *button;
}

void SvLaunchPageInner::addBrowseButton (const juce::Colour& background, const juce::Colour& iconColour,
                                         const juce::Colour& outline, const juce::String& label,
                                         const juce::String& iconFile, float iconInset,
                                         const juce::String& address)
{
    auto* button = buttons.add (new SvLaunchButton (background, iconColour, outline, label,
                                                    loadLaunchAsset ("launch_page", iconFile), iconInset));
    // The address is captured by value, as the parameter is a reference that may be gone by the
    // time of a click.
    button->onClick = [this, address]
    {
        if (context.services.messageManager != nullptr && context.launchLink)
            context.launchLink (*context.services.messageManager, address, "Launch Page");
    };
    addAndMakeVisible (button);
}

SvLaunchButton* SvLaunchPageInner::findButton (const juce::String& label) const
{
    // The label must match exactly; with equal labels the first in grid order is returned, and
    // null when there is none.
    for (auto* button : buttons)
        if (button->getLabel() == label)
            return button;

    return nullptr;
}

juce::Uuid SvLaunchPageInner::findCategoryTag (const juce::String& label) const
{
    if (context.services.tagManager == nullptr)
        return juce::Uuid::null();

    // Searched below the instrument category, so that a tag of the same name in another branch is
    // not meant.
    return context.services.tagManager->findDescendantByName (label, SpecialUuids::instrumentCategory);
}

// Only builds the record; the caller posts it.
LogEvent SvLaunchPageInner::makeMissingTagRecord (const juce::String& label)
{
    return LogEvent ({}, Criticality::warning, "no instrument tag for a launch page button", "sv_launch_page",
                     __LINE__)
        .withAdditionalData (label);
}

void SvLaunchPageInner::categoryClicked (SvLaunchButton& button)
{
    // Looked up afresh, so a click works even when the catalogue has filled since the last
    // binding.
    const auto tag = findCategoryTag (button.getLabel());
    button.setBoundTag (tag);

    // Without a tag the query stays as it was, and the click leaves a warning naming the label.
    if (tag.isNull())
    {
        makeMissingTagRecord (button.getLabel()).post();
        return;
    }

    // The browser's own query is changed in place. A second click asks for state 1 again and does
    // not toggle it.
    if (context.browserSearch != nullptr && context.browserSearch->query != nullptr)
        context.browserSearch->query->setTagState (tag, 1);
}

void SvLaunchPageInner::tagsChanged()
{
    // The catalogue may tell from another thread, holding its lock.
    juce::WeakReference<SvLaunchPageInner> inner (this);
    // Posted, so that the lookup and the buttons are touched on the message thread after this call
    // has returned.
    juce::MessageManager::callAsync (
        [inner]
        {
            // The page may have been closed before the posted call runs.
            if (auto* self = inner.get())
                self->bindCategoryTags();
        });
}

void SvLaunchPageInner::bindCategoryTags()
{
    // Stops before the browse buttons, which stand behind the categories and are bound to no tag.
    for (int i = 0; i < numberOfCategoryButtons; ++i)
        buttons[i]->setBoundTag (findCategoryTag (buttons[i]->getLabel()));
}

void SvLaunchPageInner::showRecentSearches()
{
    // Checked before the menu opens, since a search picked from it could not be opened without a
    // query.
    if (context.services.tagManager == nullptr || context.browserSearch == nullptr ||
        context.browserSearch->query == nullptr)
        return;

    // Without a store of recent searches an invalid tree is passed on; the saved searches are
    // still handed to the menu.
    const auto recent =
        context.recentSearches != nullptr ? context.recentSearches->getRecentSearches() : juce::ValueTree();
    juce::WeakReference<SvLaunchPageInner> inner (this);

    showRecentSearchesMenu (
        recent, context.savedSearches, context.services.tagLookAndFeel, context.services.tagManager,
        [inner] (const juce::ValueTree& search)
        {
            // The choice comes through a callback, by which time the page may be gone.
            if (auto* self = inner.get())
                self->openStoredSearch (search);
        },
        &recentSearchesButton);
}

void SvLaunchPageInner::openStoredSearch (const juce::ValueTree& search)
{
    if (context.browserSearch == nullptr || context.browserSearch->query == nullptr)
        return;

    // Assigned rather than replaced: the search box and the browser's own search context hold
    // on to the query object; the assignment tells its listeners, and the browser runs it.
    const auto& services = context.services;
    *context.browserSearch->query = svsdk::SearchQuery (services.tagLookAndFeel, services.tagManager, search);
}

//==============================================================================
int SvLaunchPageInner::getNumberOfColumns (int contentWidth)
{
    // A column narrower than two buttons and their gap has room for one button only.
    return juce::jmax (1, (contentWidth + 30) / 130);
}

int SvLaunchPageInner::getPreferredHeight (int width) const
{
    // The same 15 pixels on either side and the same upper limit as in resized().
    const auto contentWidth = juce::jmin (width - 30, maximumContentWidth);
    // As many columns of 100 with gaps of 30 as fit: 880 gives 910 / 130 = 7, and 270 gives 300 /
    // 130 = 2.
    const auto columns = getNumberOfColumns (contentWidth);
    // Rounded up so that a partly filled row counts: 14 buttons need 2 rows in 7 columns, but 3 in
    // 6.
    const auto rows = juce::jmax (1, (buttons.size() + columns - 1) / columns);
    // Of the 344, 292 are the fixed distances in resized() (20 + 100 + 24 + 21 + 127) and 52 are
    // space at the bottom. Width 910 with a one-line box gives 25 + 2 * 165 + 344 = 699.
    return searchBoxLines * searchBoxLineHeight + rows * (buttonHeight + rowGap) + 344;
}

void SvLaunchPageInner::searchBoxLinesChanged (int numberOfLines)
{
    searchBoxLines = numberOfLines;

    // Before the first layout there is no width to work with; the stored count is then used when
    // the page gets its size.
    if (getWidth() > 0)
    {
        setBounds (getX(), getY(), getWidth(), juce::jmax (0, getPreferredHeight (getWidth())));
        // setBounds() calls resized() just when the size changes, so this makes sure that the box
        // gets its new height in any case.
        resized();
    }
}

void SvLaunchPageInner::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto top = juce::jmin (h, 20);
    const auto available = juce::jmax (0, w - 30);
    const auto c = juce::jmin (available, maximumContentWidth);
    // Centres the content column: at width 1200 it is 880 wide and starts at (1170 - 880) / 2 + 15
    // = 160.
    const auto x0 = (available - c) / 2 + 15;

    // The logo, raised by half of what is missing when less than its height remains.
    const auto logoY = top - juce::jmax (0, 50 - (h - top)) / 2;

    if (logo != nullptr)
        logo->setTransformToFit (juce::Rectangle<int> (x0 + (c - 145) / 2, logoY, 145, 50).toFloat(),
                                 juce::RectanglePlacement::centred);

    // Past the logo's 50 and a gap of 50, whether or not the logo was loaded.
    auto y = top + 50 + 50;
    const auto recentWidth = juce::jmin (c, 120);
    recentSearchesButton.setBounds (x0 + c - recentWidth, y, recentWidth, 16);
    y += 16 + 8;

    // One line gives 46 and two give 71, cut to the height that is left and never negative.
    const auto boxHeight = juce::jmin (juce::jmax (0, h - y), searchBoxLines * searchBoxLineHeight + 21);

    if (searchBox != nullptr)
        searchBox->setBounds (x0, y, c, boxHeight);

    // Moves on even without a search box, which keeps the grid where getPreferredHeight() counts
    // on it: at y = 317 for one line.
    y += boxHeight + 127;

    const auto columns = getNumberOfColumns (c);
    // Spreads the columns so that the last button ends at the content's right edge. 600 holds 4
    // columns, and the step is 500 / 3 = 166.7.
    const auto step = columns > 1 ? (float)(c - buttonWidth) / (float)(columns - 1) : 0.0f;
    const auto firstX = columns > 1 ? x0 : x0 + (c - buttonWidth) / 2; // one column: centred

    for (int i = 0; i < buttons.size(); ++i)
    {
        // Fills row by row: in 7 columns the button at index 8 goes to column 1 of row 1.
        const auto column = i % columns, row = i / columns;
        // Each position is rounded from the full product, so rounding errors do not add up:
        // offsets 0, 167, 333 and 500 for a step of 166.7.
        buttons[i]->setBounds (firstX + juce::roundToInt ((float)column * step),
                               y + row * (buttonHeight + rowGap), buttonWidth, buttonHeight);
    }
}

//==============================================================================
SvLaunchPage::SvLaunchPage (const LaunchPageContext& contextToUse,
                            juce::ApplicationCommandManager& commandManager)
    : ApplicationCommands (commandManager, getDefaultCategory (CommandOwner::launchPage)),
      context (contextToUse)
{
    // Commands this page does not handle go on to that target.
    setNextCommandTarget (context.nextCommandTarget);
    loadReelLogo (*this);

    // The inner component is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&inner, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    setName ("Launch Page");
}

SvLaunchPage::~SvLaunchPage()
{
    // Detached first, so that the viewport holds no pointer to the inner component while the
    // members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

int SvLaunchPage::getTabIcon()
{
    return SvCustomIcons::getIconIdForName ("loupe_01");
}

bool SvLaunchPage::isHintShown() const
{
    auto* options = context.services.appOptions;
    // Without options the tag view counts as never opened, so the hint may show.
    const auto tagViewOpened =
        options != nullptr && (bool)options->getValue (SettingsKeys::has_opened_tag_view);
    // A missing callback counts as "no", the answer that lets the hint appear.
    const auto sidebar = context.currentSidebar ? context.currentSidebar() : juce::String ("no");
    return !tagViewOpened && sidebar == "no";
}

void SvLaunchPage::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::explorePageReelIconFg);
    drawReelLogoBackground (g, getWidth());
    // A veil of about 45 % (115 of 255) over the logo; it has to come after the logo and before
    // the hint, which stays undimmed.
    g.fillAll (SvColours::collectionSearchReelHeaderFg.withAlpha ((juce::uint8)115));

    if (!isHintShown())
        return;

    // The bubble hangs on the right edge: a box from w - 240 to w - 25 whose arrow tip touches the
    // edge at y = 97, midway between 67 and 127.
    const auto w = (float)getWidth();
    juce::Path bubble;
    bubble.startNewSubPath (w - 240.0f, 67.0f);
    bubble.lineTo (w - 25.0f, 67.0f);
    bubble.lineTo (w, 97.0f);
    bubble.lineTo (w - 25.0f, 127.0f);
    bubble.lineTo (w - 240.0f, 127.0f);
    bubble.closeSubPath();

    g.setColour (lightenForHint (SvColours::pageBg));
    g.fillPath (bubble);

    g.setColour (SvColours::launchPageTextFg);
    g.setFont (juce::Font (17.0f));
    // Keeps 10 pixels clear of the box on all four sides; at most two lines, without squeezing the
    // letters.
    g.drawFittedText (hintText, juce::Rectangle<int> (getWidth() - 230, 77, 195, 40),
                      juce::Justification::centredLeft, 2, 1.0f);
}

void SvLaunchPage::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto preferred = inner.getPreferredHeight (w);

    // The height is worked out again for the narrower width, as 10 pixels can cost a column: with
    // a one-line box 910 needs 699 in 7 columns, while 900 needs 864 in 6.
    if (preferred > h)
    {
        // Room for the vertical scroll bar.
        inner.setBounds (0, 0, juce::jmax (0, w - 10), juce::jmax (0, inner.getPreferredHeight (w - 10)));
        viewport.setBounds (getLocalBounds());
    }
    else
    {
        // Everything fits, so the viewport shrinks to the content and is centred: 699 in a height
        // of 900 starts at y = 100. The painted background shows above and below.
        inner.setBounds (0, 0, w, juce::jmax (0, preferred));
        viewport.setBounds (0, (h - preferred) / 2, w, preferred);
    }
}
