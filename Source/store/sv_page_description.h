#pragma once

#include "sv_page_linkable_item.h"

#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

//==============================================================================
/**
    A page laid out by the web service: a title and columns of rows, each row naming the widget
    that shows it. Built once from the service's XML and only read afterwards, so one shared
    description may be handed from a pool thread to the message thread.

    Document form (element names as written; "row", "widget" and "items" in any letter case):
    @code
    <anything title="Page title">
      <meta title="Replaces the root's title"/>
      <column id="sidebar" version="3">
        <row><widget id="SidebarHeading" text="Help"/></row>
        <row><widget id="SidebarTextList"><items><item url="..." text="..."/></items></widget></row>
      </column>
    </anything>
    @endcode

    A page's sidebar column may instead name a sidebar layout of the service, which the page then
    fetches and shows in place of the column's own rows: <column id="sidebar" layout="charts.xml"/>.
*/
class SvPageDescription
{
public:
    //==============================================================================
    /** One row: its widget element's attributes (keys compared ignoring case), the widget type
        ("id"), "api_url" and the entries of its first "items" child.
    */
    struct Row
    {
        juce::StringPairArray attributes{true};
        juce::String type, apiUrl;
        std::vector<SvPageLinkableItem> items;

        /** An attribute by name, ignoring case; empty when absent. */
        juce::String getAttribute (const juce::String& name) const { return attributes[name]; }
    };

    //==============================================================================
    /** Builds a widget for a row; the page or sidebar that asks places and owns the result. */
    using WidgetFactory = std::function<std::unique_ptr<juce::Component> (const Row&, juce::Viewport*)>;

    /** A column of rows, which builds the widget of each row from its type. */
    class Column
    {
    public:
        /** Reads a "column" element: "id", "version" (leading digits; 0 otherwise), "layout" and
            its "row" children. Other children are logged as "unexpected xml tag" and skipped.
        */
        Column (const AppServices& services, const juce::XmlElement& element);

        /** The widget of a row, or null: for an index outside the rows (silently), for a type
            the column does not know ("widget not found" is logged; names match in their exact
            case) and when the type's builder makes none. The builders are in
            sv_page_widget_factory.cpp. Message thread.
        */
        std::unique_ptr<juce::Component> createWidget (int rowIndex, juce::Viewport* viewport) const;

        /** The service's answer is outside input: a column keeps at most this many rows and a
            widget this many items; the rest is logged ("too many rows", "too many items") and
            dropped.
        */
        static constexpr int maxRowsPerColumn = 200;
        static constexpr int maxItemsPerWidget = 200;

        const juce::String& getId() const noexcept { return id; }
        int getVersion() const noexcept { return version; }
        const std::vector<Row>& getRows() const noexcept { return rows; }

        /** The sidebar layout of the service that the column names ("layout", trimmed); empty
            when it names none.
        */
        const juce::String& getLayoutName() const noexcept { return layoutName; }

    private:
        void registerWidgetTypes();

        AppServices services;
        juce::String id, layoutName;
        int version = 0;
        std::vector<Row> rows;
        std::map<juce::String, WidgetFactory> widgetTypes; // type names compared exactly

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Column)
    };

    //==============================================================================
    /** Reads a whole document from its root element (any tag): the title is the root's
        "title"; each child "column" adds a column, each child "meta" with a "title" replaces
        the title; other children are skipped. Any thread: nothing here touches a component.
    */
    SvPageDescription (const AppServices& services, const juce::XmlElement& root);

    const juce::String& getTitle() const noexcept { return title; }
    int getNumColumns() const noexcept { return columns.size(); }

    /** The first column whose id equals the name ignoring case, or null. */
    const Column* getColumn (const juce::String& name) const;

private:
    juce::String title;
    juce::OwnedArray<Column> columns;
    AppServices services;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPageDescription)
};
