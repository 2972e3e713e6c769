#pragma once

#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Internal links: addresses of the application's own scheme, "sonivault://" + kind + "/" + the
    rest, that lead somewhere else in the user interface. Pages, result rows and tiles build them
    with the functions below and follow them with launchCustomUrl(); the sample browser decides
    what each address shows.
*/
namespace CustomUrl
{
inline constexpr const char* scheme = "sonivault";

/** The kinds of internal address the application knows. */
namespace Kinds
{
inline constexpr const char* product = "product";
inline constexpr const char* preferences = "preferences";
inline constexpr const char* collection = "collection";
inline constexpr const char* collections = "collections";
inline constexpr const char* products = "products";
inline constexpr const char* pluginTriggered = "plugin-triggered";
inline constexpr const char* firstSteps = "firstSteps";
inline constexpr const char* supportSidebar = "supportSidebar";
inline constexpr const char* showProductBrowser = "showproductbrowser";
inline constexpr const char* playPreview = "playpreview";
inline constexpr const char* page = "page";
inline constexpr const char* search = "search";
inline constexpr const char* library = "library";
} // namespace Kinds
} // namespace CustomUrl

/** The bus message that carries a followed internal link to the sample browser. */
using InternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;

/**
    Follows an internal link: posts the usage record "navigation" (INFO, with "url",
    "url_domain", "url_sub_path", "source_description", "user_action_count" and "additional_data"
    = "launchAsync"), then posts InternalLinkMessage with the link on the bus and returns. Opens
    nothing itself: the sample browser navigates when the message arrives.

    user_action_count is nextUserActionCount(). The address is logged without the values of
    parameters that look secret (see LogEvent::withoutSecrets()).

    @param sourceDescription  where the click came from, a few words for the usage log
    Message thread.
*/
void launchCustomUrl (SimpleMessageManager& messageBus, const juce::String& link,
                      const juce::String& sourceDescription);

/** Counts one more user action and returns the new count (1 for the first): the one counter of
    the process shared by the link handler and the browser's navigation. Any thread.
*/
int nextUserActionCount();

/** "sonivault://product/" + the number, then "/" + the dashed identifier unless it is null. */
juce::String makeProductLink (int productNumber, const juce::Uuid& itemId);

/** "sonivault://collection/" + the dashed identifier. */
juce::String makeCollectionLink (const juce::Uuid& collectionId);

/** "sonivault://playpreview/" + the number, in SvURL's text form. */
juce::String makePlayPreviewLink (int number);

/** "sonivault://page/label/" + the label number, in SvURL's text form. */
juce::String makeLabelPageLink (int labelNumber);

/** Starts the count of user actions again from 0. Only tests call it. */
void resetFollowedLinkCountForTests();
