// Tag rule files as the rules loader reads a user's rule folder: each line a search text, tag
// names or ids and an optional tempo, read against a small tag catalogue without a library (so
// that lines with "tag:" terms are dropped, as for the user's own rules).

#include "search_expressions_stand_ins.h"
#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <search/z_search.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_bulk_tagger_rules.h>

using fuzzinput::require;

namespace
{
/** A service that refuses the download at once, so that the catalogue's download thread has
    ended before the first input and the catalogue holds the tags below alone.
*/
struct RefusingTagService : svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** The catalogue of the tags below, made before the first input and released at exit in order:
    the catalogue, then the message manager, whose run loop must be gone by then.
*/
struct Catalogue
{
    Catalogue()
    {
        // A few of the service's system tags, in its element form.
        const auto document = juce::parseXML (R"(<tags>
  <tag><uuid>85f12d84-b241-4f11-91fc-12c9f7935440</uuid><name>Instruments</name><colour>ffb4a1</colour></tag>
  <tag><uuid>b1b2bb2e-0158-48ac-97e0-0459c0f55d13</uuid><name>Percussion</name><colour>ffb4a1</colour><parent><uuid>85f12d84-b241-4f11-91fc-12c9f7935440</uuid></parent></tag>
  <tag><uuid>3be7425c-dc7a-4442-8a9b-ed46d3365463</uuid><name>Kick</name><colour>ffb4a1</colour><parent><uuid>b1b2bb2e-0158-48ac-97e0-0459c0f55d13</uuid></parent></tag>
  <tag><uuid>87b0bbcd-91b8-4f6e-b20c-9fa417b45ecf</uuid><name>Snare</name><colour>ffb4a1</colour><parent><uuid>b1b2bb2e-0158-48ac-97e0-0459c0f55d13</uuid></parent></tag>
  <tag><uuid>4eb5d41e-dcc0-438c-ba7c-159d5916cbdf</uuid><name>Loop</name><colour>50e3c2</colour></tag>
</tags>)");

        while (manager.isDownloading())
            juce::Thread::yield();

        for (const auto& tag : svsdk::TagManager::readTagDocument (*document))
            manager.addTag (tag, false);
    }

    /** The download's end is announced on the message thread, which never runs here. */
    struct MessageManagerHolder
    {
        MessageManagerHolder() { juce::MessageManager::getInstance(); }
        ~MessageManagerHolder() { juce::MessageManager::deleteInstance(); }
    };

    MessageManagerHolder messageManager;
    RefusingTagService service;
    svsdk::TagManager manager{service, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
};

svsdk::TagManager& catalogue()
{
    static Catalogue instance;
    return instance.manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto text = LocalApiText::fromUtf8Bytes (std::string (reinterpret_cast<const char*> (data), size));

    BulkTaggerRuleList list;
    const auto error = list.parse (text, catalogue(), nullptr);

    for (const auto& rule : list.getRules())
    {
        require (rule.expression != nullptr && rule.expression->getRoot() != nullptr);
        require (rule.tempo == 0.0 || (rule.tempo >= 10.0 && rule.tempo < 1000.0));

        for (const auto& tag : rule.tags)
            require (catalogue().containsTag (tag));

        searchfuzz::item.name = rule.searchText;
        rule.expression->getRoot()->matches (CloudItem());
    }

    BulkTaggerRules rules (list);
    rules.match (CloudItem());
    juce::ignoreUnused (error);
    return 0;
}
