#pragma once

#include "sv_item_cover_editor.h"

#include <browser/sv_system_context.h>
#include <foundation/sv_app_services.h>
#include <sidebars/filters/sv_audio_filter_rows.h>
#include <ui/sv_vertical_layout.h>

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

struct PageSearchContext;

//==============================================================================
/**
    The properties sidebar: a viewport with a vertical scroll bar over its inner frame
    (PropertiesSidebar::SidebarInner), which shows and edits the browser's selection.

    The sidebar keeps the manage-tags flag that switches the frame between its panels and the tag
    management page, listens to the browser component's keys without ever consuming one, and
    follows the option "scrollbar_style". Whenever it becomes visible or its hierarchy changes it
    asks the frame, 50 ms later, to refresh.

    Message thread only.
*/
class PropertiesSidebar : public juce::KeyListener,
                          public juce::Viewport,
                          private zel::AppOptions::Listener,
                          public juce::TooltipClient,
                          private juce::Timer
{
public:
    class SidebarInner;

    /** @param appServices      the browser's page services (options store)
        @param services         the browser's services, copied into the frame
        @param browserComponent the component whose selection and keys the frame follows; it
                                must outlive the sidebar
    */
    PropertiesSidebar (const AppServices& appServices, const SystemContext& services,
                       juce::Component& browserComponent);

    /** Leaves the browser component and the options, then deletes the frame. */
    ~PropertiesSidebar() override;

    /** The frame the viewport shows. */
    SidebarInner& getInner() noexcept { return *inner; }

    //==============================================================================
    /** True while the frame shows its tag management page instead of its panels. */
    bool isManagingTags() const noexcept { return manageTags; }

    /** Sets or clears the manage-tags flag, then lays the sidebar out again. */
    void setManageTags (bool shouldManageTags);

    /** The layout whose only item is the frame. */
    VerticalLayout& getLayout() noexcept { return layout; }

    //==============================================================================
    /** Takes over what the header's "Edit Cover" menu runs and connects the header to it; null
        leaves the menu doing nothing. The editor lives as long as the sidebar (or until it is
        replaced) and goes after the frame.
    */
    void setCoverEditor (std::unique_ptr<ItemCoverEditor> editor);

    /** The cover editor given last, or null. */
    ItemCoverEditor* getCoverEditor() const noexcept { return coverEditor.get(); }

    //==============================================================================
    /** Never consumes a key: the frame's own key listener decides about apply-tag shortcuts. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** @internal */
    juce::String getTooltip() override;
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    void optionsChanged (const juce::Identifier& key) override;
    void timerCallback() override;
    void applyScrollbarStyle();

    const AppServices appServices;
    juce::Component& browserComponent;
    bool manageTags = false;
    std::unique_ptr<ItemCoverEditor> coverEditor; // declared before the frame, so it goes after it
    std::unique_ptr<SidebarInner> inner;
    VerticalLayout layout{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSidebar)
};

//==============================================================================
/**
    The audio attribute sidebar ("Search attributes"): a viewport over the attribute filter rows
    of the current page's search. It is empty until the browser gives it a search context and
    builds a fresh inner each time it is given one.

    Follows the option "scrollbar_style". Message thread only.
*/
class AudioAttributesSidebar : public juce::Viewport, private zel::AppOptions::Listener, public juce::TooltipClient
{
public:
    /** The content: the filter rows of the context's query (see sidebars/filters/sv_audio_filter_rows.h),
        one under the other, on panels that group them. Rows hidden by the query's loop or
        one-shot tag take no room. It follows the query: a change of the similarity search mode
        rebuilds the rows, any change lays them out again and lets each row follow the query.
        A context without a query has no rows.
    */
    class Inner : public juce::Component, private svsdk::SearchQuery::Listener
    {
    public:
        /** @param auditionTempo  the tempo the audition player plays at, for Match Tempo; may be empty
            @param clock          the time now in milliseconds for the release-date row; empty means
                                  the system clock
        */
        explicit Inner (PageSearchContext& context, std::function<double()> auditionTempo = {},
                        std::function<juce::int64()> clock = {});
        ~Inner() override;

        PageSearchContext& getContext() const noexcept { return context; }

        /** The sum of the heights of the visible children. */
        int getRowsHeight() const;

        /** Whether the rows were built for a similarity search. */
        bool isJamahookMode() const noexcept { return jamahookMode; }

        /** The rows in display order, shown or not. */
        const std::vector<std::unique_ptr<AudioFilters::Row>>& getRows() const noexcept { return rows; }

        /** Shows the rows the query's included tags allow and sizes the list to them. */
        void updateRowVisibility();

        /** What the query's listener does: rebuild when the similarity mode changed, lay out, then
            let every row follow the query.
        */
        void searchQueryChanged() override;

        /** @internal */
        void resized() override;
        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        void buildRows();

        PageSearchContext& context;
        std::function<double()> auditionTempo;
        std::function<juce::int64()> clock;
        bool jamahookMode = false;
        std::vector<std::unique_ptr<AudioFilters::Row>> rows;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Inner)
    };

    explicit AudioAttributesSidebar (const AppServices& appServices);
    ~AudioAttributesSidebar() override;

    /** With a context, builds a new inner for it (the old one is deleted) and lays out; with
        none, deletes the inner. The context must outlive the inner.
    */
    void setSearchContext (PageSearchContext* context);

    /** The inner shown now, or null. */
    Inner* getInner() const noexcept { return inner.get(); }

    /** Where the Match Tempo button of later inners reads the audition tempo; empty means the
        button does nothing.
    */
    void setAuditionTempoSource (std::function<double()> source) { auditionTempo = std::move (source); }

    /** @internal */
    juce::String getTooltip() override;
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();

    const AppServices appServices;
    std::function<double()> auditionTempo;
    std::unique_ptr<Inner> inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAttributesSidebar)
};
