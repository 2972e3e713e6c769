#pragma once

#include <preferences/sv_tag_manager_view.h>

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <foundation/sv_app_services.h>
#include <sidebars/sv_sidebar_header.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The body of the browser's "Tags" dock: the tag manager view, filling it, which follows the
    search query of the page the user works in.

    Its header (TagFilterSidebarHeader) tells it when unused tags are to be shown or hidden; the
    view is told at once. Message thread only.
*/
class TagFilterSidebar : public juce::Component,
                         public juce::TooltipClient,
                         public TagFilterSidebarHeader::ShowUnusedTagsTarget
{
public:
    /** The view takes its services (catalogue, sync queue, library, shortcuts, tag colours,
        message bus, options) from the browser's context; the tag state cache gives the tags in
        use. Both must outlive the sidebar.
    */
    TagFilterSidebar (const AppServices& services, const SystemContext& context, svsdk::TagStateCache& tagStateCache);

    ~TagFilterSidebar() override;

    /** Makes the view follow the query of another page. The context held already does nothing;
        otherwise the view stops listening to the previous page's query, listens to the new one
        and is rebuilt asynchronously. Null follows no page. The context must stay valid while it
        is held (the browser hands over the next page's before a page goes).
    */
    void setSearchContext (const PageSearchContext* context);

    const PageSearchContext* getSearchContext() const noexcept { return searchContext; }

    SvTagManagerView& getTagManagerView() noexcept { return tagManagerView; }

    /** Passes the header's show-unused choice on to the view. */
    void setShowUnusedTags (bool shouldShow) override;

    /** "Tag manager sidebar: Here you can view all the available tags as well as creating and
        editing custom tags"
    */
    juce::String getTooltip() override;

    /** @internal */
    void resized() override;

private:
    SvTagManagerView tagManagerView;
    const PageSearchContext* searchContext = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagFilterSidebar)
};
