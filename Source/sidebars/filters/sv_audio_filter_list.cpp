/*
 * Stacks the filter rows for a search query in one column and keeps them in step with that query.
 * When the query reports a change, the rows are rebuilt if the kind of search switched, then shown
 * or hidden by the included tags, the height is fitted to the visible ones, and each row reads its
 * state back from the query. Without a query there are no rows and no listener is registered.
 */
#include <sidebars/properties/sv_properties_viewport.h>

#include <browser/sv_page_search_context.h>
#include <ui/sv_colour_scheme.h>

#include <svsdk/sv_search_query.h>

//==============================================================================
AudioAttributesSidebar::Inner::Inner (PageSearchContext& contextToFollow, std::function<double()> tempoSource,
                                      std::function<juce::int64()> clockToUse)
    : context (contextToFollow), auditionTempo (std::move (tempoSource)), clock (std::move (clockToUse))
{
    if (context.query == nullptr)
        return;

    jamahookMode = context.query->isJamahookSearch();
    buildRows();
    context.query->addListener (this);
}

AudioAttributesSidebar::Inner::~Inner()
{
    if (context.query != nullptr)
        context.query->removeListener (this);
}

void AudioAttributesSidebar::Inner::buildRows()
{
    for (auto& row : rows)
        removeChildComponent (row.get());

    rows.clear();

    AudioFilters::RowServices services;
    services.system = context.services;
    services.auditionTempo = auditionTempo;
    services.clock = clock;
    rows = AudioFilters::buildRows (*context.query, services);

    int height = 0;

    for (auto& row : rows)
    {
        // addChildComponent leaves the visible flag as it finds it, and getRowsHeight counts by
        // that flag, so it is set here before updateRowVisibility decides which rows stay.
        row->setVisible (true);
        addChildComponent (row.get());
        row->updateFromQuery();
        height += row->getHeight();
    }

    setSize (getWidth(), height);
    updateRowVisibility();
}

int AudioAttributesSidebar::Inner::getRowsHeight() const
{
    int height = 0;

    for (auto* child : getChildren())
        if (child->isVisible())
            height += child->getHeight();

    return height;
}

void AudioAttributesSidebar::Inner::updateRowVisibility()
{
    if (context.query == nullptr)
        return;

    const auto included = context.query->getIncludedTags();

    for (auto& row : rows)
        row->setVisible (row->isShownFor (included));

    // setSize calls resized only when the size really changes. If the height stays the same,
    // resized has to be called directly, or rows that just changed visibility would keep their old
    // positions.
    if (getHeight() != getRowsHeight())
        setSize (getWidth(), getRowsHeight());
    else
        resized();
}

void AudioAttributesSidebar::Inner::searchQueryChanged()
{
    if (context.query == nullptr)
        return;

    const bool nowJamahook = context.query->isJamahookSearch();

    if (nowJamahook != jamahookMode)
    {
        jamahookMode = nowJamahook;
        buildRows();
    }

    updateRowVisibility();

    // Hidden rows are updated as well, so a row that comes back later already shows the query's
    // state.
    for (auto& row : rows)
        row->updateFromQuery();
}

void AudioAttributesSidebar::Inner::resized()
{
    int y = 0;

    for (auto& row : rows)
    {
        if (!row->isVisible())
            continue;

        row->setBounds (0, y, getWidth(), row->getHeight());
        y += row->getHeight();
    }
}

void AudioAttributesSidebar::Inner::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::sidebarBgAlt);

    // Each visible group start closes the panel that the previous one opened.
    const AudioFilters::Row* previous = nullptr;

    for (auto& row : rows)
    {
        if (!row->isVisible() || !row->isGroupStart)
            continue;

        // A panel keeps 5 pixels clear of both group starts. With the 91 pixel key row at y 0 and
        // the next group start at y 91, it runs from 5 to 86. The last group start only closes a
        // panel and opens none.
        if (previous != nullptr)
        {
            const auto top = (float)previous->getY() + 5.0f;
            const auto bottom = (float)row->getY() - 5.0f;

            if (bottom > top)
                g.fillRoundedRectangle (10.0f, top, (float)getWidth() - 20.0f, bottom - top, 3.0f);
        }

        previous = row.get();
    }
}
