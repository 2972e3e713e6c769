#pragma once

#include "results_cell_renderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

namespace svsdk
{
class SearchQuery;
}

//==============================================================================
/**
    The column header of the results list and of the library tree.

    It owns the column table (ids, titles, widths, flags, menu group and default visibility per
    layout), generates the columns that depend on data (tag groups of the catalogue, stored
    attributes of the database, the audio attributes), shows the audio-attribute columns that
    the query filters on, keeps FAVOURITE, MENU and STATE visible and in fixed places, and keeps
    the user's arrangement in one file per layout.

    Only arrangements made with the mouse are saved: mouseDown() and mouseDrag() note that the
    user is at work, and the next columns-changed or columns-resized notice writes the file.
    What the program itself changes (the construction, the query's columns, the fixed columns)
    is never written, and columns shown for the query are left out of the file.

    Message thread only.
*/
class ResultsCellRenderer::HeaderComponent : public juce::TableHeaderComponent,
                                             private juce::TableHeaderComponent::Listener
{
public:
    /** The three layouts a header can have. */
    enum class Layout
    {
        doubleRows,
        singleRows,
        tree
    };

    /** Menu groups. */
    enum Group
    {
        mainGroup = 0,
        tagsGroup = 1,
        audioAttributesGroup = 2,
        otherGroup = 3
    };

    /** Extra column flags, read by the look and feel's header painter. */
    enum ExtraColumnFlags
    {
        titleOnHoverOnly = 256,
        titleCentred = 512
    };

    /** One generated column. */
    struct ColumnDescription
    {
        juce::String title;
        juce::String menuTitle;
        int id = 0;
        int minimumWidth = 30;
        int maximumWidth = -1;
        int width = 100;
        int propertyFlags = 0;
        bool altOnly = false;
        std::set<Layout> defaultLayouts;
        int group = mainGroup;
    };

    /** @param renderer     the renderer whose column ids and attribute names the header uses and
                            extends; must outlive the header
        @param compact      only IMAGE (with doubleRows) and NAME, no generated columns, no file
        @param listMode     true for the results list, false for the library tree
        @param doubleRows   the results list's double-height rows
        @param query        the page's query, or null; not owned
        @param showsFavourites  the page shows the user's favourites collection, whose list also
                                shows when each item was added to it
    */
    HeaderComponent (ResultsCellRenderer& renderer, bool compact, bool listMode, bool doubleRows,
                     svsdk::SearchQuery* query, bool showsFavourites = false);
    ~HeaderComponent() override;

    //==============================================================================
    /** The layout this header shows. */
    Layout getLayout() const noexcept;

    /** "header-double-1.cfg", "header-single-1.cfg" or "header-tree-1.cfg". */
    juce::String layoutFileFor() const;

    /** The layout file in the per-user application data folder. */
    juce::File getLayoutFile() const;

    /** Writes the layout file when the user has changed the layout since the last notice. */
    void saveLayoutIfChanged();

    /** The column table, in creation order (empty for a compact header). */
    const std::vector<ColumnDescription>& getColumnDescriptions() const noexcept { return columnSpecs; }

    /** The column table entry of a column id, or null. */
    const ColumnDescription* findColumn (int columnId) const;

    /** The columns shown only for this page (the query's audio attributes, the favourites' added
        date), which a saved layout leaves out.
    */
    const std::vector<int>& getAutoShownColumns() const noexcept { return autoShownColumns; }

    /** The grouped column menu: submenus "Main", "Tags", "Audio attributes" and "Other"; the
        columns marked for Alt only appear while Alt is held.
    */
    void addMenuItems (juce::PopupMenu& menu, int columnIdClicked) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Places the column components; while the constructor adds, shows and moves the columns,
        once at its end.
    */
    void resized() override;

    /** "ALL TAGS" gives "All tags". */
    static juce::String sentenceCase (const juce::String& text);

private:
    void buildColumns();
    void addSpec (ColumnDescription column);
    void showQueryColumns();
    void applyFixedColumns();

    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;
    void tableSortOrderChanged (juce::TableHeaderComponent*) override;

    std::vector<ColumnDescription> columnSpecs;
    ResultsCellRenderer& renderer;
    SystemContext services;
    svsdk::SearchQuery* query = nullptr;
    std::vector<int> autoShownColumns;
    bool listMode = true, compact = false, doubleRows = false, showsFavourites = false;
    bool userChangedLayout = false;
    bool buildingColumns = false;
    int addedToCollectionColumnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
