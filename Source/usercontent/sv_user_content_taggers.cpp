#include "sv_user_content_taggers.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/z_crash_submitter.h>
#include <svsdk/sv_tag_manager.h>

#include <algorithm>

//==============================================================================
AutoTaggerLocal::AutoTaggerLocal (svsdk::TagManager& catalogue, LocalSampleDatabase& libraryDatabase)
    : tagCatalogue (catalogue), database (libraryDatabase)
{
    addRule ("extension:wav", "WAV");
    addRule ("extension:aif", "APPLE LOOPS");
    addRule ("extension:aiff", "APPLE LOOPS");
    addRule ("extension:rx2", "REX2");
    addRule ("extension:rex", "REX2");
}

AutoTaggerLocal::~AutoTaggerLocal() = default;

void AutoTaggerLocal::addRule (const juce::String& expressionText, const juce::String& tagName)
{
    auto expression = std::make_unique<ZSearchString> (&tagCatalogue, nullptr);
    expression->setText (expressionText);

    if (!expression->compile (nullptr, &database) || expression->getRoot() == nullptr)
    {
        jassertfalse; // the built-in expressions always compile
        return;
    }

    // Tag names are compared without regard to case: catalogues written by hand or by older
    // services spell the format tags differently ("Apple Loops"), and the exact lookup of the
    // catalogue would miss them.
    auto tag = juce::Uuid::null();

    for (const auto& candidate : tagCatalogue.getAllTags())
    {
        if (tagCatalogue.getTag (candidate).name.equalsIgnoreCase (tagName))
        {
            tag = candidate;
            break;
        }
    }

    if (tag.isNull())
    {
        logAnalyticsEvent (__FILE__, __LINE__, 2, "tag not found (AutoTaggerLocal): " + tagName);
        return;
    }

    rules.push_back ({std::move (expression), tag});
}

void AutoTaggerLocal::tagItem (CloudItem& item)
{
    for (auto& rule : rules)
        if (rule.expression->getRoot()->matches (item))
            item.assignTag (rule.tag);
}

void AutoTaggerLocal::tagItems (std::vector<CloudItem>& items)
{
    // The tags in the order one item after the other would first assign them, which is also the
    // order in which a tag new to the library gets its id.
    std::vector<std::pair<juce::Uuid, std::vector<CloudItem>>> matches;

    for (const auto& item : items)
    {
        for (auto& rule : rules)
        {
            if (!rule.expression->getRoot()->matches (item))
                continue;

            auto tagged = std::find_if (matches.begin(), matches.end(),
                                        [&rule] (const auto& match) { return match.first == rule.tag; });

            if (tagged == matches.end())
                tagged = matches.insert (matches.end(), {rule.tag, {}});

            tagged->second.push_back (item);
        }
    }

    for (const auto& [tag, tagged] : matches)
        CloudItem::assignTagToEach (database, tagged, tag);
}
