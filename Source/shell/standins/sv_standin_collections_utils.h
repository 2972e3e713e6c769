/*
 * Gives the browser a CollectionsUtils object to call before real edits exist. The class has no
 * data members and needs no set-up beyond its default constructor, and no call depends on an
 * earlier one, so an edit is never visible to a later call.
 */
#pragma once

#include <api/sv_collection_row.h>
#include <browser/sv_browser_actions.h>
#include <database/cloud_item.h>

#include <vector>

//==============================================================================
/**
    Stand-in for the browser's collections helper: the collections store makes no edits yet, so
    every operation logs that it is not available and changes nothing. The browser owns it.
    Message thread only.
    Its room: Source/collections.
*/
class StandinCollectionsUtils : public CollectionsUtils
{
public:
    StandinCollectionsUtils() = default;

    void addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                       const std::vector<CloudItemLite>& items) override;
    void addSelectionToCollection (const SvCollectionRow& collection, bool remember) override;
    void addToLastCollection (const std::vector<CloudItemLite>& items) override;
    void addToNewCollection (const std::vector<CloudItemLite>& items) override;

    // True asks to add the items, false to remove them.
    void addOrRemoveItems (const std::vector<CloudItem>& items, const SvCollectionRow& collection, bool add) override;
    void setFavourite (const CloudItem& item, bool add) override;
    // Returns a null id, so test the result before passing it on, for example to showEditDialog.
    juce::Uuid createNewCollection() override;
    void confirmAndDeleteCollection (const juce::Uuid& collection) override;
    void setFollowing (const juce::Uuid& collection, bool follow) override;
    void toggleShared (const juce::Uuid& collection) override;
    void copySharingLink (const juce::Uuid& collection) override;
    // No dialog opens and mode is ignored, so the call returns at once and leads to no
    // saveCollectionEdits.
    void showEditDialog (const juce::Uuid& collection, int mode) override;
    void saveCollectionEdits (const juce::Uuid& collection, const juce::String& name,
                              const juce::String& description, const juce::Array<juce::Uuid>& tags,
                              const juce::String& imageName, bool userImage) override;
    void generateCoverImage (const juce::Uuid& collection) override;

private:
    // The leak detector asserts in debug builds if an instance is still alive at exit.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandinCollectionsUtils)
};
