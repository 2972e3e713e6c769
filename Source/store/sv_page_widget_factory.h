#pragma once

#include "sv_page_description.h"

class SvCarouselComponentPrevNextShowAll;

//==============================================================================
/**
    What the widget types of a page description build, beyond the widgets themselves: the
    background load of a "Collections" carousel.
*/
namespace SvPageWidgetFactory
{
/** The title of a "Collections" carousel whose row names none. */
constexpr const char* defaultCollectionsTitle = "Curated Collections";

/** The pool job that fills a "Collections" carousel. */
constexpr const char* collectionsLoaderName = "Collections Carousel Loader";

/**
    Fills a "Collections" carousel from the collection list at the address, in the background:
    the carousel gets the listed collections and a "See All" that opens the collection search
    for the tags of those collections that the tag catalogue knows. The result is dropped when
    the carousel is gone by then.

    The address is the service's text, so only a path of the service's own API ("/api/…") or an
    address of the API's own origin is asked (the web API refuses any other); an empty address
    asks nothing (WARNING) rather than the user's own collections. Without a web API or a pool,
    or while the pool shuts down, nothing starts and the carousel stays empty. Message thread.
*/
void loadCollectionsCarousel (const AppServices& services, SvCarouselComponentPrevNextShowAll& carousel,
                              const juce::String& address);
} // namespace SvPageWidgetFactory
