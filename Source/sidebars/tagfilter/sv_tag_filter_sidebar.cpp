/*
 * Forwards what the browser and header tell the sidebar to the tag manager view it wraps; the only
 * state kept here is the current context pointer, used to skip repeated calls.
 */
#include "sv_tag_filter_sidebar.h"

TagFilterSidebar::TagFilterSidebar (const AppServices&, const SystemContext& context,
                                    svsdk::TagStateCache& tagStateCache)
    : tagManagerView (context, tagStateCache)
{
    addAndMakeVisible (tagManagerView);
}

TagFilterSidebar::~TagFilterSidebar()
{
    // Runs before the members are destroyed, so the view lets go of the page's query while it is
    // still whole.
    tagManagerView.followQuery (nullptr);
}

void TagFilterSidebar::setSearchContext (const PageSearchContext* context)
{
    if (context == searchContext)
        return;

    searchContext = context;
    tagManagerView.followQuery (context != nullptr ? context->query : nullptr);
}

void TagFilterSidebar::setShowUnusedTags (bool shouldShow)
{
    tagManagerView.setShowUnusedTags (shouldShow);
}

juce::String TagFilterSidebar::getTooltip()
{
    return "Tag manager sidebar: Here you can view all the available tags as well as creating and editing "
           "custom tags";
}

void TagFilterSidebar::resized()
{
    tagManagerView.setBounds (getLocalBounds());
}
