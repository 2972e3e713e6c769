// The rules' edits of what they matched: a tempo at once, the tags in batches. Kept apart from
// the rules' reading and matching, which need nothing of the edits' sync layer.

#include "sv_bulk_tagger_rules.h"

#include <database/cloud_item.h>
#include <sync/sv_undoable_bulk_tag.h>
#include <sync/sv_undoable_db_actions.h>

void BulkTaggerRules::applyToItem (const CloudItem& item, ServerQueue* serverQueue)
{
    std::vector<double> tempos;

    forEachRuleMatching (item,
                         [&] (const BulkTaggerRule& rule)
                         {
                             for (const auto& tag : rule.tags)
                                 matches[tag].push_back (item);

                             if (rule.tempo != 0.0)
                                 tempos.push_back (rule.tempo);
                         });

    // The edits are made outside the lock: their performer may wait for other threads.
    for (const auto tempo : tempos)
        performEdit (std::make_unique<UndoableSetAttribute> (item, "bpm", juce::String (tempo), serverQueue));
}

void BulkTaggerRules::flush (ServerQueue* serverQueue, int minimumCount)
{
    for (auto entry = matches.begin(); entry != matches.end();)
    {
        if ((int)entry->second.size() < minimumCount)
        {
            ++entry;
            continue;
        }

        performEdit (std::make_unique<UndoableBulkSetOrRemoveTag> (serverQueue, entry->second, entry->first, true));
        entry = matches.erase (entry);
    }
}
