#pragma once

#include <search/z_search.h>

#include <memory>
#include <vector>

class CloudItem;
class LocalSampleDatabase;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/** A tagger that the scanner runs on every file item it adds, inside the batch's transaction. */
class QuickTagger
{
public:
    virtual ~QuickTagger() = default;

    /** Tags a new file item. Called on the worker thread. */
    virtual void tagItem (CloudItem& item) = 0;

    /** Tags new file items of one folder, as tagItem() does each of them in turn (which is what
        this does unless a tagger can write them together). Called on the worker thread.
    */
    virtual void tagItems (std::vector<CloudItem>& items)
    {
        for (auto& item : items)
            tagItem (item);
    }
};

//==============================================================================
/**
    Gives new user files a format tag from their extension: WAV files "WAV", AIFF files
    "APPLE LOOPS", REX files "REX2".

    The rules are built once on the message thread; tagItem() only reads them. A tag missing from
    the catalogue drops its rule for the tagger's life, with one analytics entry.
*/
class AutoTaggerLocal : public QuickTagger
{
public:
    AutoTaggerLocal (svsdk::TagManager& tagCatalogue, LocalSampleDatabase& database);
    ~AutoTaggerLocal() override;

    /** Assigns the tag of every rule the item matches. */
    void tagItem (CloudItem& item) override;

    /** The same for each item, with one write per tag for all the items that match it. */
    void tagItems (std::vector<CloudItem>& items) override;

private:
    struct Rule
    {
        std::unique_ptr<ZSearchString> expression;
        juce::Uuid tag;
    };

    void addRule (const juce::String& expression, const juce::String& tagName);

    std::vector<Rule> rules;
    svsdk::TagManager& tagCatalogue;
    LocalSampleDatabase& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoTaggerLocal)
};
