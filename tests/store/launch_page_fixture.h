#pragma once

// What the launch page tests share: a hand-made tag catalogue, the browser's own query and
// available tags, and a link handler that records what the browse buttons follow.

#include <common/sv_message_pump.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <store/sv_launch_page.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_state_holder.h>
#include <svsdk/tag_test_helpers.h>
#include <zel/zel_app_options.h>

#include <utility>
#include <vector>

namespace launchtest
{
/** The twelve category labels, then the two browse buttons, as the page orders them. */
inline const juce::StringArray buttonLabels{
    "Bass",    "Drums",  "Percussion",     "Guitar", "Synth", "Vocal",        "Keyboard",
    "Effects", "String", "Wind and Brass", "Mallet", "Mixed", "Browse Packs", "Browse Collections"};

struct LaunchPageFixture
{
    LaunchPageFixture()
    {
        search.query = &query;
        search.availableTags = &availableTags;
        context.services.tagManager = catalogue.get();
        context.services.tagLookAndFeel = &lookAndFeel;
        context.services.messageManager = &bus;
        context.services.appOptions = zel::getAppOptions();
        context.browserSearch = &search;
        context.currentSidebar = [this] { return sidebar; };
        context.launchLink = [this] (SimpleMessageManager&, const juce::String& link,
                                     const juce::String& source) { links.emplace_back (link, source); };
    }

    /** Adds the instrument root and the named tags below it, announcing the change as a download
        does; returns the tags' uuids in order.
    */
    std::vector<juce::Uuid> addInstrumentTags (const juce::StringArray& names)
    {
        auto& manager = *catalogue.get();
        svsdk::SvTag root;
        root.uuid = SpecialUuids::instrumentCategory;
        root.parentId = SpecialUuids::tagTreeSystemLocation;
        root.name = "Instruments";
        manager.addTag (root, false);

        std::vector<juce::Uuid> uuids;

        for (const auto& name : names)
        {
            svsdk::SvTag tag;
            tag.uuid = juce::Uuid();
            tag.parentId = SpecialUuids::instrumentCategory;
            tag.name = name;
            manager.addTag (tag, true);
            uuids.push_back (tag.uuid);
        }

        return uuids;
    }

    SimpleMessageManager bus;
    svtagtest::HandMadeCatalogue catalogue;
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
    svsdk::SearchQuery query{&lookAndFeel, catalogue.get()};
    svsdk::TagStateCache availableTags;
    PageSearchContext search;
    LaunchPageContext context;
    juce::ApplicationCommandManager commandManager;
    juce::String sidebar = "no";
    std::vector<std::pair<juce::String, juce::String>> links;
};
} // namespace launchtest
