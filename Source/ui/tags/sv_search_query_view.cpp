// The summary view of a search query is made here rather than with the query: the query model
// is built without the user interface, and handing out a component means being able to delete
// one.

#include <svsdk/sv_search_query.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace svsdk
{

std::unique_ptr<juce::Component> SearchQuery::createViewComponent() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto factory = getViewComponentFactory();

    if (!factory)
        return {};

    return factory (painter, *this, catalogue);
}

} // namespace svsdk
