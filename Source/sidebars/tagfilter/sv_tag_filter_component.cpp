/*
 * Turns the tags of the current search results into tabs of buttons and keeps those buttons in
 * step with the query. A notice from the tag state cache drops all tabs and builds a new grid per
 * category, which filters, sorts and lays out its own buttons. Clicks go the other way: a button
 * reports to the filter component, which changes only the query, and the query's notice then
 * refreshes the toggle states. The tabs merely refer to grids the component owns, so they are
 * cleared before the grids go.
 */
#include "sv_tag_filter_component.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database_schema.h>

#include <algorithm>

namespace
{
constexpr int tagGridButtonHeight = 15;
// Left, top and right margin of the columns; Grid::resized() also keeps it free at the bottom
// while no scroll bar is needed.
constexpr int tagGridMargin = 17;
constexpr int tagGridColumnGap = 6;
constexpr int tagGridMinimumColumnWidth = 80;
constexpr int tagGridDescendantDepth = 10;

juce::Font tagGridButtonFont()
{
    return juce::Font (15.0f, juce::Font::plain);
}

/** The position of a category in the tab order, or the list's size when it is not named there. */
int tagGridTabPosition (const juce::String& name)
{
    const auto& order = SvTagFilterComponent::getOrderedTabNames();

    // The added "s" lets a category "genre" match the entry "genres" and get position 1; a name
    // not listed gets 5, behind all listed ones.
    for (int i = 0; i < order.size(); ++i)
        if (name.equalsIgnoreCase (order[i]) || (name + "s").equalsIgnoreCase (order[i]))
            return i;

    return order.size();
}
} // namespace

//==============================================================================
SvTagFilterComponent::TagButton::TagButton (const juce::Uuid& tagToShow, svsdk::TagManager& catalogueToUse)
    : juce::Button ("TagButton"), isSpecialTag (tagToShow == SpecialUuids::instrumentBrowserTag), tag (tagToShow),
      catalogue (catalogueToUse)
{
    setWantsKeyboardFocus (false);
    // Refusing focus is not enough: a click would still hand it on to a parent that wants it.
    setMouseClickGrabsKeyboardFocus (false);
}

juce::String SvTagFilterComponent::TagButton::getDisplayText() const
{
    return catalogue.getTag (tag).name;
}

int SvTagFilterComponent::TagButton::getPreferredWidth() const
{
    // The 6 pixels pair with paintButton(), which starts the text at 4 and gives it the width less
    // 6: text 41.3 wide makes a 48 pixel button with exactly 42 for the text. Change both
    // together, and keep the font the same, or names get cut short.
    return (int)std::ceil (tagGridButtonFont().getStringWidthFloat (getDisplayText())) + 6;
}

juce::Colour SvTagFilterComponent::TagButton::getTextColour() const
{
    if (!isHeading)
        return SvColours::tagFilterTagFg;

    return isSpecialTag ? SvColours::tagFilterExtraHighlight : SvColours::tagFilterHighlight;
}

void SvTagFilterComponent::TagButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    auto ink = getTextColour();
    auto background = SvColours::tagFilterBg;

    // contrasting() overlays black or white, so a fully transparent ink would become visible under
    // the mouse.
    if (isMouseOverButton && !ink.isTransparent())
        ink = ink.contrasting (0.1f);

    // Replaces the hover colour chosen above, so a lit button looks the same with or without the
    // mouse over it.
    if (getToggleState())
    {
        background = (isSpecialTag ? SvColours::tagFilterExtraHighlight : SvColours::tagFilterHighlight).contrasting (0.1f);
        ink = SvColours::tagFilterBg;
    }

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    g.setColour (ink);
    g.setFont (tagGridButtonFont());
    g.drawText (getDisplayText(), 4, 0, juce::jmax (0, getWidth() - 6), getHeight(), juce::Justification::centredLeft,
                true);
}

//==============================================================================
int SvTagFilterComponent::layOutColumns (const std::vector<Cell>& cells, int availableHeight,
                                         std::vector<juce::Rectangle<int>>& bounds)
{
    // Cleared before the early return, because Grid::layOut() hides the buttons that have no
    // rectangle.
    bounds.clear();

    if (availableHeight <= 29 || cells.empty())
        return 0;

    int x = tagGridMargin, y = tagGridMargin, columnWidth = 0, total = 0;

    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& cell = cells[i];
        // With a height of 100, plain cells stand at 17, 34, 51 and 68, and a fifth at 85 would
        // reach 100 and opens a new column. A heading after three plain cells would stand at 76:
        // it fits itself (91), but a cell below it would not (106), so it moves on too.
        const auto headingAtFoot = cell.isHeading && i > 0 && y + 2 * tagGridButtonHeight >= availableHeight;

        if (y + tagGridButtonHeight >= availableHeight || headingAtFoot)
        {
            // Uses the finished column's width, so it must come before columnWidth is reset for
            // the new one.
            x += columnWidth + tagGridColumnGap;
            columnWidth = cell.width;
            y = tagGridMargin;
        }
        else
        {
            columnWidth = std::max ({columnWidth, cell.width, tagGridMinimumColumnWidth});
        }

        bounds.emplace_back (x, y, cell.width, tagGridButtonHeight);

        const auto nextIsHeading = i + 1 < cells.size() && cells[i + 1].isHeading;
        y += tagGridButtonHeight + (nextIsHeading ? 10 : 2);
        total = std::max (total, x + cell.width + tagGridMargin);
    }

    return total;
}

//==============================================================================
SvTagFilterComponent::Grid::Grid (SvTagFilterComponent& ownerToUse, const juce::Uuid& root,
                                  const std::vector<juce::Uuid>& available)
    : owner (ownerToUse), rootTag (root)
{
    auto& catalogue = owner.getTagManager();
    auto descendants = catalogue.getDescendantTags (rootTag, tagGridDescendantDepth);

    // The whole subtree is one flat list here, so a heading stands above its tags only through its
    // gridSortOrder; equal values keep the catalogue's order.
    std::stable_sort (descendants.begin(), descendants.end(), [&catalogue] (const juce::Uuid& a, const juce::Uuid& b)
                      { return catalogue.getTag (a).gridSortOrder < catalogue.getTag (b).gridSortOrder; });

    const std::set<juce::Uuid> availableSet (available.begin(), available.end());

    for (const auto& tag : descendants)
    {
        if (availableSet.count (tag) == 0)
            continue;

        const auto record = catalogue.getTag (tag);

        if (record.hidden)
            continue;

        auto* button = buttons.add (new TagButton (tag, catalogue));

        // Direct children of the category title groups even without children of their own. In the
        // label category, and at deeper levels, a tag is a heading only if another available tag
        // lies below it.
        if (record.parentId == rootTag && rootTag != SpecialUuids::labelCategory)
        {
            button->isHeading = true;
        }
        else if (catalogue.hasChildTags (tag))
        {
            button->isHeading = std::any_of (available.begin(), available.end(), [&] (const juce::Uuid& other)
                                             { return other != tag && catalogue.isTagOrDescendantOf (other, tag); });
        }

        button->addListener (&owner);
        content.addAndMakeVisible (button);
    }

    // Reads the owner's tabTags, which must therefore be complete before a grid is made.
    updateToggleStates();

    // The content is a member of the grid, so the viewport must not delete it (false).
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (viewport);
    // Runs resized(), which lays out for a height of 3: nothing is placed and the buttons stay
    // hidden until the grid becomes higher.
    setSize (1000, 20);
}

int SvTagFilterComponent::Grid::layOut (int availableHeight)
{
    std::vector<Cell> cells;
    cells.reserve ((size_t)buttons.size());

    for (auto* button : buttons)
        cells.push_back ({button->getPreferredWidth(), button->isHeading});

    std::vector<juce::Rectangle<int>> bounds;
    const auto total = layOutColumns (cells, availableHeight, bounds);

    for (int i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setVisible (i < (int)bounds.size());

        if (i < (int)bounds.size())
            buttons[i]->setBounds (bounds[(size_t)i]);
    }

    return total;
}

void SvTagFilterComponent::Grid::updateToggleStates()
{
    auto& query = owner.getQuery();
    const auto& tabTags = owner.getTabTags();

    for (auto* button : buttons)
    {
        // A heading that is itself a tab category stays lit whatever the query says.
        const auto on = query.getTagState (button->getTag()) == svsdk::TagStateHolder::includedState
                        || (button->isHeading && tabTags.count (button->getTag()) > 0);
        // A notification would arrive at the owner as a click and switch the tag in the query.
        button->setToggleState (on, juce::dontSendNotification);
    }
}

void SvTagFilterComponent::Grid::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::tagFilterBg);
}

void SvTagFilterComponent::Grid::resized()
{
    viewport.setBounds (getLocalBounds());

    // First try without a scroll bar. If the columns are not narrower than the grid, they are laid
    // out again with the scroll bar's thickness reserved instead of the bottom margin: at height
    // 200 and a bar of 8, first for 183, then for 192.
    const auto total = layOut (getHeight() - tagGridMargin);

    if (total < getWidth())
    {
        content.setSize (getWidth(), getHeight());
        return;
    }

    const auto height = getHeight() - viewport.getScrollBarThickness();
    content.setSize (layOut (height), height);
}

//==============================================================================
SvTagFilterComponent::SvTagFilterComponent (svsdk::TagManager& catalogueToUse, svsdk::SearchQuery& queryToUse,
                                            svsdk::TagStateCache& cache, SimpleMessageManager* bus)
    : catalogue (catalogueToUse), query (queryToUse), tagStateCache (cache), messageBus (bus)
{
    query.addListener (this);
    tagStateCache.addListener (this);
    tagCacheChanged();
}

SvTagFilterComponent::~SvTagFilterComponent()
{
    tagStateCache.removeListener (this);
    query.removeListener (this);
    // The grids array is destroyed before the base class, so the tabs have to let go of the grids
    // here.
    clearTabs();
}

const juce::StringArray& SvTagFilterComponent::getOrderedTabNames()
{
    static const juce::StringArray names{"instruments", "genres", "formats", "labels", "additional"};
    return names;
}

void SvTagFilterComponent::tagCacheChanged()
{
    // The ancestors let parent tags that no result carries itself pass the grids' availability
    // test and serve as headings.
    availableTags = catalogue.getTagsWithAncestors (tagStateCache.getAvailableTags());
    rebuildTabs();
}

SvTagFilterComponent::Grid* SvTagFilterComponent::getGrid (int tabIndex) const
{
    return dynamic_cast<Grid*> (getTabContent (tabIndex));
}

void SvTagFilterComponent::rebuildTabs()
{
    // Copied first, since currentTabChanged() overwrites rememberedTab.
    const auto previous = rememberedTab;

    clearTabs();
    grids.clear();
    tabTags.clear();

    std::vector<std::pair<int, juce::Uuid>> categories;

    for (const auto& tag : catalogue.getChildTags (SpecialUuids::tagTreeSystemLocation))
    {
        if (tag == SpecialUuids::keyCategory || tag == SpecialUuids::tagTreeSystemLocation
            || tag == SpecialUuids::tagTreeRoot || tag == SpecialUuids::contentTypeCategory)
            continue;

        const auto name = catalogue.getTag (tag).name;

        if (name.equalsIgnoreCase ("content types"))
            continue;

        categories.emplace_back (tagGridTabPosition (name), tag);
    }

    std::stable_sort (categories.begin(), categories.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    // A separate pass: each grid reads tabTags while it is constructed, so the set must already
    // hold the later categories too.
    for (const auto& [position, tag] : categories)
    {
        juce::ignoreUnused (position);
        tabTags.insert (tag);
    }

    for (const auto& [position, tag] : categories)
    {
        juce::ignoreUnused (position);
        auto grid = std::make_unique<Grid> (*this, tag, availableTags);

        // Such a category gets no tab but stays in tabTags; tab indices therefore count only
        // categories with buttons.
        if (grid->getButtons().isEmpty())
            continue;

        grid->setVisible (false);
        addTab (catalogue.getTag (tag).name, grid.get());
        grids.add (grid.release());
    }

    if (getNumTabs() == 0)
    {
        rememberedTab = -1;
        return;
    }

    // The former index is kept while it exists. With a former index of 3 and two tabs left, the
    // first tab starting with "instrument" is taken, or tab 0 without one.
    auto chosen = juce::isPositiveAndBelow (previous, getNumTabs()) ? previous : -1;

    for (int i = 0; chosen < 0 && i < getTabNames().size(); ++i)
        if (getTabNames()[i].startsWithIgnoreCase ("instrument"))
            chosen = i;

    // Keeps currentTabChanged() from posting "genresTab" for a selection made here; it still
    // records the index.
    rebuilding = true;
    setCurrentTab (juce::jmax (0, chosen), true);
    rebuilding = false;
    resized();
}

void SvTagFilterComponent::currentTabChanged (int index)
{
    rememberedTab = index;

    if (rebuilding || messageBus == nullptr)
        return;

    // The tab's own name decides: a category without result tags has no tab, so positions in the
    // tab order do not match tab indices.
    if (tagGridTabPosition (getTabNames()[index]) == getOrderedTabNames().indexOf ("genres"))
        messageBus->post<UiEventMessage> (juce::String ("genresTab"));
}

void SvTagFilterComponent::otherButtonClicked (juce::Button* button)
{
    if (auto* tagButton = dynamic_cast<TagButton*> (button))
        tagButtonClicked (*tagButton);
}

void SvTagFilterComponent::tagButtonClicked (TagButton& button)
{
    const auto included = query.getTagState (button.getTag()) == svsdk::TagStateHolder::includedState;
    // The button is not lit here; that follows in searchQueryChanged().
    query.setTagState (button.getTag(), included ? svsdk::TagStateHolder::noState : svsdk::TagStateHolder::includedState);
}

void SvTagFilterComponent::searchQueryChanged()
{
    for (auto* grid : grids)
        grid->updateToggleStates();
}

void SvTagFilterComponent::availableTagsChanged (svsdk::TagStateCache&)
{
    // Deletes all grids and buttons, so pointers obtained from getGrid() earlier must not be used
    // afterwards.
    tagCacheChanged();
}
