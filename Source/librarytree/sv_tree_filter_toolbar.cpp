/*
 * Builds the bar above the library tree, wires its search box and buttons to the tree, and lays it
 * out for the single-pane or the double-pane view. The search box edits the tree's own filter
 * query, so typing here drives the tree without passing through the toolbar. The view mode and the
 * hiding of small packs are also kept by the tree, and the buttons and the layout ask for them
 * each time they need them. The toolbar itself keeps only the number of search lines and the two
 * label areas, which resized() computes and paint() draws. A change in the number of lines goes
 * first to the tree, which makes room, and then into a new layout.
 */
#include "sv_tree_filter_toolbar.h"

#include "sv_cloud_item_tree.h"

#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_page_painters.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** Height of a button, and of one text line of the search box in the single-pane row. */
constexpr int filterBarButtonHeight = 23;
constexpr int filterBarDoublePaneLineHeight = 30;
constexpr int filterBarSearchAreaWidth = 600;
constexpr int filterBarHideButtonWidth = 150;
// The double-pane button gets at most this width in both layouts, whether or not the window is
// narrow.
constexpr int filterBarPaneButtonWidth = 30;
constexpr int filterBarPaneLabelWidth = 100;

int getFilterBarPlusIcon()
{
    return SvCustomIcons::getIconIdForName ("plus");
}

juce::Font getPaneLabelFont()
{
    return juce::Font ("Montserrat", "Semibold", 18.0f);
}
} // namespace

//==============================================================================
CloudItemTreeFilterToolbar::AddUserContentButton::AddUserContentButton (const SystemContext& servicesToUse,
                                                                        CloudItemTree& treeToUse,
                                                                        CloudItemTreeFilterToolbar& owner)
    : juce::Button ("Add Samples..."), services (servicesToUse), tree (treeToUse), toolbar (owner)
{
    setComponentID ("add_user_content_button");
    setTooltip (
        "Import your own samples into Sonivault.  The samples will be automatically tagged so you can "
        "search them alongside the store content from within Sonivault");
}

int CloudItemTreeFilterToolbar::AddUserContentButton::getIdealWidth() const
{
    return toolbar.isNarrowWindow() ? narrowAddButtonWidth
                                    : getToolbarButtonIdealWidth (*this, getFilterBarPlusIcon());
}

void CloudItemTreeFilterToolbar::AddUserContentButton::clicked()
{
    // The second argument makes the call asynchronous, so the lines below run before the import
    // command does. Without a command manager the click still shows all packs.
    if (services.commandManager != nullptr)
        services.commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (addSamplesCommand),
                                         true);

    tree.setHideSmallPacks (false);
    // Repaints the hide button too, as a child of the toolbar: its caption depends on the tree
    // state just changed.
    toolbar.repaint();
}

void CloudItemTreeFilterToolbar::AddUserContentButton::paintButton (juce::Graphics& g, bool isMouseOver,
                                                                    bool isButtonDown)
{
    paintToolbarButton (g, isMouseOver, isButtonDown,
                        toolbar.isNarrowWindow() ? juce::String() : getButtonText(), getFilterBarPlusIcon(),
                        getLocalBounds(), getToggleState(), isEnabled());
}

//==============================================================================
CloudItemTreeFilterToolbar::SearchResultsPaneButton::SearchResultsPaneButton (
    const SystemContext& servicesToUse, CloudItemTreeFilterToolbar& owner)
    : juce::Button ("Double Pane View"), services (servicesToUse), toolbar (owner)
{
    setComponentID ("double_pane_view_button");
    setTooltip ("Show the results in a double pane view");
}

void CloudItemTreeFilterToolbar::SearchResultsPaneButton::clicked()
{
    if (toolbar.setDoublePane)
        toolbar.setDoublePane (!toolbar.isDoublePaneLayout());
}

void CloudItemTreeFilterToolbar::SearchResultsPaneButton::paintButton (juce::Graphics& g, bool isMouseOver,
                                                                       bool isButtonDown)
{
    // The view mode is passed where the add button passes its toggle state, so the button looks
    // pressed whenever the tree is in double pane, however it got there.
    paintToolbarButton (g, isMouseOver, isButtonDown,
                        toolbar.isNarrowWindow() ? juce::String() : getButtonText(), doublePaneGlyph,
                        getLocalBounds(), toolbar.isDoublePaneLayout(), isEnabled());
}

//==============================================================================
CloudItemTreeFilterToolbar::HideSmallPacksButton::HideSmallPacksButton (const SystemContext& servicesToUse,
                                                                        CloudItemTreeFilterToolbar& owner)
    : juce::Button ("Hide Small Packs"), services (servicesToUse), toolbar (owner)
{
    setComponentID ("hide_small_packs_button");
    setTooltip ("Hide packs with less than " + juce::String (smallPackSize) + " samples");
}

juce::String CloudItemTreeFilterToolbar::HideSmallPacksButton::getShownText() const
{
    // The caption names what the next click will do, not the present state.
    return toolbar.tree->isHidingSmallPacks() ? "Show all packs" : "Hide small packs";
}

void CloudItemTreeFilterToolbar::HideSmallPacksButton::clicked()
{
    toolbar.tree->setHideSmallPacks (!toolbar.tree->isHidingSmallPacks());
    repaint();
}

void CloudItemTreeFilterToolbar::HideSmallPacksButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::accent);
    g.setFont (juce::Font ("Montserrat", "Semibold", 14.0f));
    g.drawText (getShownText(), getLocalBounds(), juce::Justification::centredRight, true);
}

//==============================================================================
CloudItemTreeFilterToolbar::CloudItemTreeFilterToolbar (const SystemContext& servicesToUse,
                                                        PageSearchContext* searchOwnerToUse,
                                                        CloudItemTree& treeToUse)
    : services (servicesToUse), searchOwner (searchOwnerToUse), tree (&treeToUse)
{
    doublePaneButton = std::make_unique<SearchResultsPaneButton> (services, *this);
    hideButton = std::make_unique<HideSmallPacksButton> (services, *this);
    addButton = std::make_unique<AddUserContentButton> (services, treeToUse, *this);

    // Both pointers are dereferenced for the search box below. Without them searchBox stays null,
    // which the rest of the class has to check for.
    if (services.tagManager != nullptr && services.tagLookAndFeel != nullptr)
    {
        auto* tags = searchOwner != nullptr ? searchOwner->availableTags : nullptr;

        if (tags == nullptr)
        {
            // The box takes the cache by reference, so the toolbar owns the cache and must keep it
            // longer than the box.
            ownTagCache = std::make_unique<svsdk::TagStateCache>();
            tags = ownTagCache.get();
        }

        auto* options = services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
        searchBox = std::make_unique<svsdk::SearchBox> (
            *tags, treeToUse.getFilterQuery(), nullptr, *services.tagLookAndFeel, *services.tagManager,
            "tree_filter", false, nullptr, options->getValueProxy (SettingsKeys::auto_find_tags_in_search),
            false);
    }

    // The handler captures this toolbar, so it must not outlive it. With no message manager the
    // colours are set once, at the end of the setup.
    if (services.messageManager != nullptr)
        styleHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageManager, [this] { applySearchBoxStyle(); });

    if (searchBox != nullptr)
        addAndMakeVisible (*searchBox);

    addAndMakeVisible (*addButton);
    addAndMakeVisible (*doublePaneButton);
    addAndMakeVisible (*hideButton);

    if (searchBox != nullptr)
    {
        searchBox->setName ("tree_filter"); // the box itself keeps no name
        searchBox->setPlaceholderText ("filter library");
    }

    applySearchBoxStyle();

    if (services.appOptions != nullptr)
        services.appOptions->addListener (this);

    // Registered last, so a line count the box reports during the setup above does not reach
    // numberOfLinesChanged().
    if (searchBox != nullptr)
        searchBox->addListener (this);
}

CloudItemTreeFilterToolbar::~CloudItemTreeFilterToolbar()
{
    // Leave both listener lists while the toolbar is still whole, so that neither can call into it
    // during destruction.
    if (services.appOptions != nullptr)
        services.appOptions->removeListener (this);

    if (searchBox != nullptr)
        searchBox->removeListener (this);

    // Goes before the search box, which its callback restyles. The box in turn goes before
    // ownTagCache, which is destroyed with the remaining members.
    styleHandler.reset();
    searchBox.reset();
    addButton.reset();
    hideButton.reset();
    doublePaneButton.reset();
}

juce::Button& CloudItemTreeFilterToolbar::getAddButton() noexcept
{
    return *addButton;
}
juce::Button& CloudItemTreeFilterToolbar::getDoublePaneButton() noexcept
{
    return *doublePaneButton;
}
juce::Button& CloudItemTreeFilterToolbar::getHideButton() noexcept
{
    return *hideButton;
}

//==============================================================================
bool CloudItemTreeFilterToolbar::isNarrowWindow() const
{
    // A toolbar without a parent is its own top-level component, so the result is never null and
    // its own width counts. A width of 699 is narrow, 700 is not.
    return getTopLevelComponent()->getWidth() < narrowWindowWidth;
}

bool CloudItemTreeFilterToolbar::isDoublePaneLayout() const
{
    return tree->isDoublePaneView();
}

void CloudItemTreeFilterToolbar::applySearchBoxStyle()
{
    if (searchBox == nullptr)
        return;

    const juce::Colour fg = SvColours::mainToolbarFg;

    svsdk::SearchBox::Style style;
    // The caret has half the foreground's saturation: 0.8 becomes 0.4.
    style.caretColour = fg.withSaturation (juce::jmin (1.0f, fg.getSaturation() * 0.5f)).getARGB();
    style.textColour = fg.getARGB();
    style.highlightedTextColour = fg.getARGB();
    // The cast selects the 0 to 255 overload of withAlpha; a plain int would be ambiguous with the
    // float one. 153 of 255 is 60 percent opacity.
    style.highlightColour = fg.withAlpha ((juce::uint8)153).getARGB();
    style.backgroundColour = SvColours::mainToolbarSearchTextBg.getARGB();
    style.placeholderColour = SvColours::filterBoxHintText.getARGB();
    style.iconColour = fg.getARGB();
    style.unused0 = fg.getARGB();
    style.unused1 = fg.getARGB();
    style.unused2 = fg.getARGB();
    style.lastColour = SvColours::accent.getARGB();
    searchBox->setStyle (style);
}

void CloudItemTreeFilterToolbar::numberOfLinesChanged (int numberOfLines)
{
    // Stored before the tree is told, so that a layout set off by the tree already uses the new
    // count. A request for 6 lines becomes 4 here and in the tree.
    searchLines = juce::jlimit (1, 4, numberOfLines);

    // The tree keeps its own count, limited the same way, and makes room when it changes.
    tree->setToolbarRows (numberOfLines);
    // Needed even if the tree returns early on an unchanged count, or the toolbar keeps its size
    // and JUCE sends no resized() of its own.
    resized();
}

//==============================================================================
void CloudItemTreeFilterToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::filterToolbarBg);

    if (!isDoublePaneLayout())
        return;

    // The main toolbar's foreground is drawn on a dark bar; on this light one it would vanish,
    // so the labels take the toolbar buttons' text colour.
    g.setColour (SvColours::filterToolbarButtonFg);
    g.setFont (getPaneLabelFont());
    // The areas date from the last resized(), while the view mode is read at paint time, so a
    // switch of view needs a new layout to place the labels.
    g.drawText ("Folders", foldersLabelArea, juce::Justification::centredLeft, true);
    g.drawText ("Results", resultsLabelArea, juce::Justification::centredLeft, true);
}

void CloudItemTreeFilterToolbar::resized()
{
    // Leaves a margin of 10 pixels at each side; the layouts add the left one back to their x
    // positions.
    const auto w = juce::jmax (getWidth() - 20, 0);
    const auto h = getHeight();
    const auto addWidth = addButton->getIdealWidth();

    if (isDoublePaneLayout())
        layOutDoublePane (w, h, addWidth);
    else
        layOutSinglePane (w, h, addWidth);

    // The labels are painted by the toolbar itself and can move without a change of size.
    repaint();
}

void CloudItemTreeFilterToolbar::setSearchBoxBounds (juce::Rectangle<int> area)
{
    if (searchBox != nullptr)
        searchBox->setBounds (area);
}

// Example for a toolbar 1000 wide and an add button of 120: w is 980, so the add button starts at
// 870 and the double-pane button at 837. The search box runs from 10 to 457 and the hide button
// from there to 607.
void CloudItemTreeFilterToolbar::layOutSinglePane (int w, int h, int addWidth)
{
    foldersLabelArea = {};
    resultsLabelArea = {};

    const auto searchArea = juce::jmin (w, filterBarSearchAreaWidth);
    const auto inner = juce::jmax (searchArea - 3, 0);
    auto free = w - searchArea;
    const auto buttonY = (h - filterBarButtonHeight) / 2;

    // The add button takes the free space first, then the gap, then the double-pane button. At a
    // toolbar width of 640 only 20 pixels are free: the add button gets them all and the other
    // shrinks to nothing.
    const auto addW = juce::jmin (free, addWidth);
    const auto addX = 10 + w - addW;
    addButton->setBounds (addX, buttonY, addW, filterBarButtonHeight);
    free -= addW;
    const auto gap = juce::jmin (free, 3);
    free -= gap;

    const auto paneW = juce::jmin (free, filterBarPaneButtonWidth);
    doublePaneButton->setBounds (addX - gap - paneW, buttonY, paneW, filterBarButtonHeight);

    const auto hideW = juce::jmin (inner, filterBarHideButtonWidth);
    const auto boxH = searchLines * filterBarButtonHeight;
    const auto boxY = (h - boxH) / 2;
    hideButton->setBounds (10 + inner - hideW, boxY, hideW, boxH);
    setSearchBoxBounds ({10, boxY, inner - hideW, boxH});
}

void CloudItemTreeFilterToolbar::layOutDoublePane (int w, int h, int addWidth)
{
    // Measured in the toolbar's coordinates, as both panes are laid out from it.
    const auto split = getPaneSplit ? getPaneSplit() : getWidth() / 2;

    setSearchBoxBounds ({10, 10, w, searchLines * filterBarDoublePaneLineHeight});

    const auto bottom = juce::jmax (h - 15, 0);
    const auto r = juce::jmin (bottom, filterBarButtonHeight);
    // The row ends 5 pixels above the bottom edge and never starts above 10. From a height of 38
    // on, y is h - 28, so a one-line search box stays clear of the row from a height of 68, and
    // each further line needs 30 more.
    const auto y = bottom + 10 - r;

    // Left pane: "Folders", then the hide button at its right end.
    const auto x0 = juce::jmin (split, 10) + 5;
    // For a split of 500 this gives 485 pixels from x 15; a split below 15 leaves none, never a
    // negative width.
    const auto left = juce::jmax (split - juce::jmin (split, 10) - 5, 0);
    const auto foldersW = juce::jmin (left, filterBarPaneLabelWidth);
    foldersLabelArea = {x0, y, foldersW, r};
    const auto leftGap = juce::jmin (left - foldersW, 10);
    // The label is served first, then the gap, then the button. A split of 200 leaves 185 pixels:
    // 100, 10 and 75.
    const auto hideW = juce::jmin (left - foldersW - leftGap, filterBarHideButtonWidth);
    hideButton->setBounds (x0 + left - leftGap - hideW, y, hideW, r);

    // Right pane: "Results", then the double-pane and add buttons at its right end.
    const auto right = juce::jmax (getWidth() - 10 - split - 5, 0);
    const auto resultsW = juce::jmin (right, filterBarPaneLabelWidth);
    resultsLabelArea = {split + 5, y, resultsW, r};
    const auto addW = juce::jmin (right - resultsW, addWidth);
    const auto addX = split + 5 + right - addW;
    addButton->setBounds (addX, y, addW, r);
    const auto rest = right - resultsW - addW;
    // Here the button comes before the gap, unlike in the single-pane row: with 30 pixels left it
    // keeps its full width and touches the add button.
    const auto paneW = juce::jmin (rest, filterBarPaneButtonWidth);
    const auto gap = juce::jmin (rest - paneW, 5);
    doublePaneButton->setBounds (addX - gap - paneW, y, paneW, r);
}
