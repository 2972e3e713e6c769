#include "results_table_header.h"

#include <database/local_sample_database.h>
#include <database/sv_audio_attribute_table.h>
#include <foundation/z_scoped_log_timer.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_table_state.h>

#include <zel/zel_data_folders.h>

#include <algorithm>

namespace
{
using HeaderLayout = ResultsCellRenderer::HeaderComponent::Layout;

constexpr int headerVisible = juce::TableHeaderComponent::visible;
constexpr int headerResizable = juce::TableHeaderComponent::resizable;
constexpr int headerDraggable = juce::TableHeaderComponent::draggable;
constexpr int headerOnMenu = juce::TableHeaderComponent::appearsOnColumnMenu;
constexpr int headerSortable = juce::TableHeaderComponent::sortable;
constexpr int headerRDMS = headerResizable | headerDraggable | headerOnMenu | headerSortable;

/** A tag group becomes a column when its catalogue name begins with one of these words, tried in
    this order.
*/
struct HeaderTagGroupTitle
{
    const char* prefix;
    const char* title;
    std::set<HeaderLayout> layouts;
};

const std::vector<HeaderTagGroupTitle>& headerTagGroupTitles()
{
    static const std::vector<HeaderTagGroupTitle> titles{
        {"INSTRUMENT", "INSTRUMENTS", {HeaderLayout::singleRows, HeaderLayout::tree}},
        {"GENRE", "GENRE", {HeaderLayout::singleRows, HeaderLayout::tree}},
        {"FORMAT", "FORMAT", {HeaderLayout::tree}},
        {"ADDITIONAL", "ADDITIONAL", {}},
        {"LABEL", "LABEL", {HeaderLayout::singleRows, HeaderLayout::tree}},
        {"CONTENT TYPES", "CONTENT TYPES", {HeaderLayout::tree}}};

    return titles;
}

ResultsCellRenderer::HeaderComponent::ColumnDescription makeHeaderSpec (const juce::String& title, int id, int width,
                                                                 int minimum, int maximum, int flags,
                                                                 std::set<HeaderLayout> layouts,
                                                                 bool altOnly = false, int group = 0)
{
    ResultsCellRenderer::HeaderComponent::ColumnDescription column;
    column.title = title;
    column.menuTitle = title;
    column.id = id;
    column.width = width;
    column.minimumWidth = minimum;
    column.maximumWidth = maximum;
    column.propertyFlags = flags;
    column.altOnly = altOnly;
    column.defaultLayouts = std::move (layouts);
    column.group = group;
    return column;
}

const std::set<HeaderLayout> headerAllLayouts{HeaderLayout::doubleRows, HeaderLayout::singleRows,
                                              HeaderLayout::tree};
} // namespace

//==============================================================================
ResultsCellRenderer::HeaderComponent::HeaderComponent (ResultsCellRenderer& rendererToUse, bool isCompact,
                                                       bool isListMode, bool hasDoubleRows,
                                                       svsdk::SearchQuery* queryToUse, bool pageShowsFavourites)
    : renderer (rendererToUse), services (rendererToUse.services), query (queryToUse), listMode (isListMode),
      compact (isCompact), doubleRows (hasDoubleRows), showsFavourites (pageShowsFavourites)
{
    ScopedLogTimer timer ("HeaderComponent-Construction", 20);

    // Every column added, shown, hidden or moved places all column components again; with the
    // dozens of columns a list has, that is most of making a header, and only the last placing
    // is ever seen.
    buildingColumns = true;

    if (compact)
    {
        if (doubleRows)
            addColumn ("IMAGE", waveformColumn, 55, 55, 55, headerVisible | headerResizable | headerSortable);

        addColumn ("NAME", nameColumn, 350, 100, 10000, headerVisible | headerResizable | headerSortable);
    }
    else
    {
        buildColumns();

        const auto file = getLayoutFile();

        if (file.existsAsFile())
            loadTableState (*this, file, juce::File());

        showQueryColumns();
        applyFixedColumns();
    }

    buildingColumns = false;
    resized();
    addListener (this);
}

ResultsCellRenderer::HeaderComponent::~HeaderComponent()
{
    removeListener (this);
}

void ResultsCellRenderer::HeaderComponent::resized()
{
    if (!buildingColumns)
        juce::TableHeaderComponent::resized();
}

//==============================================================================
ResultsCellRenderer::HeaderComponent::Layout ResultsCellRenderer::HeaderComponent::getLayout() const noexcept
{
    if (!listMode)
        return Layout::tree;

    return doubleRows ? Layout::doubleRows : Layout::singleRows;
}

juce::String ResultsCellRenderer::HeaderComponent::layoutFileFor() const
{
    juce::String name ("header");

    switch (getLayout())
    {
        case Layout::doubleRows:
            name << "-double";
            break;
        case Layout::singleRows:
            name << "-single";
            break;
        case Layout::tree:
            name << "-tree";
            break;
    }

    return name + "-" + "1" + ".cfg";
}

juce::File ResultsCellRenderer::HeaderComponent::getLayoutFile() const
{
    return zel::getUserAppDataFolder().getChildFile (layoutFileFor());
}

const ResultsCellRenderer::HeaderComponent::ColumnDescription*
ResultsCellRenderer::HeaderComponent::findColumn (int columnId) const
{
    for (const auto& column : columnSpecs)
        if (column.id == columnId)
            return &column;

    return nullptr;
}

//==============================================================================
void ResultsCellRenderer::HeaderComponent::addSpec (ColumnDescription column)
{
    columnSpecs.push_back (std::move (column));
}

void ResultsCellRenderer::HeaderComponent::buildColumns()
{
    const auto none = std::set<Layout>();
    const auto hoverCentred = headerDraggable | headerSortable | titleOnHoverOnly | titleCentred;

    addSpec (makeHeaderSpec ("NAME", nameColumn, 350, 100, 10000, headerResizable | headerSortable,
                             headerAllLayouts));
    addSpec (makeHeaderSpec ("ALL TAGS", allTagsColumn, 250, 30, -1, headerRDMS, none));
    addSpec (makeHeaderSpec ("SIZE", sizeColumn, 75, 75, 75, headerDraggable | headerSortable, none));
    addSpec (makeHeaderSpec ("PATH", pathColumn, 75, 30, -1, headerRDMS, none));

    if (listMode)
        addSpec (makeHeaderSpec ("PRODUCT NAME", productNameColumn, 75, 30, -1, headerRDMS, none));

    addSpec (makeHeaderSpec ("FAVOURITE", favouriteColumn, 60, 60, 60, hoverCentred, none));
    addSpec (makeHeaderSpec ("MENU", menuColumn, 60, 60, 60, hoverCentred, headerAllLayouts));
    addSpec (makeHeaderSpec ("STATE", stateColumn, 80, 80, 80, hoverCentred, headerAllLayouts));
    addSpec (makeHeaderSpec ("OWNERSHIP", ownershipColumn, 70, 70, 70, headerRDMS, none, true));

    if (query != nullptr && query->getProperty ("similarityOrigin").toString().isNotEmpty())
    {
        addSpec (makeHeaderSpec ("SIMILARITY", similarityColumn, 70, 70, 70, headerRDMS,
                                 {Layout::doubleRows, Layout::singleRows}));
        addSpec (
            makeHeaderSpec ("SIMILARITY NUMBER", similarityNumberColumn, 70, 70, 70, headerRDMS, none, true));
    }

    addSpec (makeHeaderSpec ("ITEM UUID", itemUuidColumn, 50, 30, -1, headerRDMS, none, true));
    addSpec (makeHeaderSpec ("FLAGS", flagsColumn, 50, 50, 300, headerRDMS, none, true));
    addSpec (makeHeaderSpec ("WAVEFORM", waveformColumn, doubleRows ? 400 : 250, 150, 1400,
                             headerResizable | headerSortable, headerAllLayouts));

    // Tag groups the catalogue names with one of the known words; the others (the key group
    // among them) get no column, so these ids have gaps.
    if (auto* tags = renderer.tagManager)
    {
        for (size_t i = 0; i < renderer.tagGroups.size(); ++i)
        {
            const auto& group = renderer.tagGroups[i];

            if (!tags->containsTag (group))
                continue;

            const auto name = tags->getTag (group).name;

            for (const auto& known : headerTagGroupTitles())
            {
                if (name.startsWithIgnoreCase (known.prefix))
                {
                    addSpec (makeHeaderSpec (known.title, firstTagGroupColumn + (int)i, 120, 50, -1,
                                             headerRDMS, known.layouts, false, tagsGroup));
                    break;
                }
            }
        }
    }

    // Stored attributes: the database's names join the renderer's list, which only ever grows,
    // so an id given once keeps its meaning.
    juce::StringArray names;

    if (auto* database = services.localDatabase)
        for (const auto& name : database->getAttributeNames())
            names.add (name.toString());

    for (auto* always : {"added_date", "added_to_collection_at"})
        if (!names.contains (always))
            names.add (always);

    names.removeString ("favourite_added_date");

    for (const auto& name : names)
        renderer.addAttributeColumnName (name);

    for (int i = 0; i < renderer.attributeColumnNames.size(); ++i)
    {
        const auto& name = renderer.attributeColumnNames[i];
        const bool offeredWithoutAlt = name == "added_date" || name == "added_to_collection_at";

        addSpec (makeHeaderSpec (name.replaceCharacter ('_', ' ').toUpperCase(),
                                 firstStoredAttributeColumn + i, 100, 30, -1, headerRDMS, none,
                                 !offeredWithoutAlt));

        if (name == "added_to_collection_at")
            addedToCollectionColumnId = firstStoredAttributeColumn + i;
    }

    for (const auto& attribute : audioAttributeTable())
        addSpec (makeHeaderSpec (attribute.getShortName(), firstAudioAttributeColumn + attribute.id, 70, 40,
                                 150, headerRDMS, none, !isCommonAudioAttribute (attribute.id),
                                 audioAttributesGroup));

    addSpec (makeHeaderSpec ("SUGGESTED TAGS", suggestedTagsColumn, 100, 30, -1, headerRDMS, none, true));
    addSpec (makeHeaderSpec ("BPM", bpmColumn, 50, 50, 50, headerDraggable | headerSortable | titleCentred,
                             headerAllLayouts));
    addSpec (makeHeaderSpec ("KEY", keyColumn, 75, 75, 75, headerDraggable | headerSortable | titleCentred,
                             headerAllLayouts));

    if (!listMode)
        addSpec (makeHeaderSpec ("NUM FILES", numFilesColumn, 75, 50, 75, headerDraggable | headerSortable,
                                 {Layout::tree}));

    const auto layout = getLayout();

    for (const auto& column : columnSpecs)
    {
        addColumn (column.title, column.id, column.width, column.minimumWidth, column.maximumWidth,
                   column.propertyFlags | headerVisible);
        setColumnVisible (column.id, column.defaultLayouts.count (layout) > 0);
    }
}

void ResultsCellRenderer::HeaderComponent::showQueryColumns()
{
    if (query == nullptr)
        return;

    for (const auto& filter : query->getAttributeFilters().getAttributes())
    {
        const auto row = filter.attributeId;

        if (findAudioAttribute (row) == nullptr)
            continue;

        const auto id = firstAudioAttributeColumn + row;
        const bool exists = getIndexOfColumnId (id, false) >= 0;

        if (exists && isColumnVisible (id))
            continue;

        if (std::find (autoShownColumns.begin(), autoShownColumns.end(), id) == autoShownColumns.end())
            autoShownColumns.push_back (id);

        if (exists)
            setColumnVisible (id, true);
    }
}

void ResultsCellRenderer::HeaderComponent::applyFixedColumns()
{
    for (auto id : {favouriteColumn, menuColumn, stateColumn})
        setColumnVisible (id, true);

    // The favourites collection's page also shows when each item was added. Shown for that page
    // alone, the column stays out of the saved layout, which every other page reads too, unless
    // the user's layout showed it already.
    if (showsFavourites && addedToCollectionColumnId != 0 && !isColumnVisible (addedToCollectionColumnId))
    {
        autoShownColumns.push_back (addedToCollectionColumnId);
        setColumnVisible (addedToCollectionColumnId, true);
    }

    const auto moveToEnd = [this] (int id) { moveColumn (id, getNumColumns (true)); };

    if (listMode)
    {
        if (doubleRows)
        {
            moveColumn (waveformColumn, 0);
            moveColumn (nameColumn, 1);
        }
        else
        {
            moveColumn (nameColumn, 0);
            moveColumn (waveformColumn, 1);
        }

        moveToEnd (favouriteColumn);
        moveToEnd (menuColumn);
        moveToEnd (stateColumn);
    }
    else
    {
        moveColumn (nameColumn, 0);
        moveColumn (waveformColumn, 1);
        moveToEnd (menuColumn);
        moveToEnd (stateColumn);
    }
}

//==============================================================================
juce::String ResultsCellRenderer::HeaderComponent::sentenceCase (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1).toLowerCase();
}

void ResultsCellRenderer::HeaderComponent::addMenuItems (juce::PopupMenu& menu, int columnIdClicked)
{
    juce::ignoreUnused (columnIdClicked);

    const bool altHeld = juce::ModifierKeys::currentModifiers.isAltDown();
    juce::PopupMenu groups[4];

    for (int i = 0; i < getNumColumns (false); ++i)
    {
        const auto id = getColumnIdOfIndex (i, false);
        const auto* column = findColumn (id);

        if (column == nullptr || (column->altOnly && !altHeld))
            continue;

        groups[juce::jlimit (0, 3, column->group)].addItem (id, sentenceCase (column->menuTitle),
                                                          id != getSortColumnId(), isColumnVisible (id));
    }

    menu.addSubMenu ("Main", groups[mainGroup]);
    menu.addSubMenu ("Tags", groups[tagsGroup]);
    menu.addSubMenu ("Audio attributes", groups[audioAttributesGroup]);
    menu.addSubMenu ("Other", groups[otherGroup]);
}

void ResultsCellRenderer::HeaderComponent::mouseDown (const juce::MouseEvent& event)
{
    userChangedLayout = true;
    juce::TableHeaderComponent::mouseDown (event);
}

void ResultsCellRenderer::HeaderComponent::mouseDrag (const juce::MouseEvent& event)
{
    userChangedLayout = true;
    juce::TableHeaderComponent::mouseDrag (event);
}

//==============================================================================
void ResultsCellRenderer::HeaderComponent::saveLayoutIfChanged()
{
    // The file is replaced only once the new layout is written whole, so a failed save keeps
    // the previous layout rather than dropping it.
    if (!compact && userChangedLayout)
        saveTableState (*this, getLayoutFile(), autoShownColumns);

    userChangedLayout = false;
}

void ResultsCellRenderer::HeaderComponent::tableColumnsChanged (juce::TableHeaderComponent*)
{
    saveLayoutIfChanged();
}

void ResultsCellRenderer::HeaderComponent::tableColumnsResized (juce::TableHeaderComponent*)
{
    saveLayoutIfChanged();
}

void ResultsCellRenderer::HeaderComponent::tableSortOrderChanged (juce::TableHeaderComponent*) {}
