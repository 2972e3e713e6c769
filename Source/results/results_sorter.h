#pragma once

#include "results_sort_orders.h"

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CollectionsUtils;
class LocalSampleDatabase;
class ProductInformationDatabase;
class ResultsColumnModel;
class SimilarityDistanceCache;
struct SystemContext;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Orders a copy of a results view's list by one column on a thread of its own ("Sorting search
    results"), and hands the ordered copy back through the view's asynchronous update.

    One sorter serves one sort request: the thread starts in the constructor. When the sorter has
    triggered the update the view calls takeResults() on the message thread and releases the
    sorter. A cancelled sort delivers an empty list, which tells the view to keep its own order.

    Each sort pass orders a list of positions and moves the items only once the pass is complete,
    so whatever ends a pass early (a cancel, a key that cannot be read) leaves the list as it was
    before that pass, every item exactly once.

    What the sorter borrows: it copies the list, the delivered-items map and the services it
    reads out of the services record, asks the column model once, here, what the column stands
    for, and shares the ownership of the similarity score cache. The services live as long as
    the application; the view that is triggered owns the sorter and so outlives it, since the
    destructor does not return while the thread runs (it ends the process instead, see
    stopThreadOrCrash()). Nothing the thread reads is freed under it.
*/
class ResultsSorter : public juce::Thread
{
public:
    /** The view's map from a library item's uuid to the item as the search delivered it. */
    using DeliveredItems = std::unordered_map<juce::Uuid, CloudItem, ResultsSortOrders::ItemUuidHash>;

    /** The uuids of the items that were selected when the sort was asked for. */
    using ItemUuids = std::unordered_set<juce::Uuid, ResultsSortOrders::ItemUuidHash>;

    /**
        Copies what the sort needs and starts the thread at normal priority.

        @param services          the view's services record: the tag catalogue, the product
                                 database, the library database and the collections helper are
                                 taken from it now (the collections helper only while the
                                 browser exists)
        @param view              triggered when the sort is done; the results view passes itself
        @param items             the list to order (copied)
        @param deliveredItems    the view's delivered-items map (copied)
        @param columnId          the column to order by
        @param isForwards        true ascending, false descending
        @param maxResults        how many items remain after the sort; negative keeps all
        @param similarityScores  the view's score cache, used by the SIMILARITY order; may be null
        @param columnModel       what tag-group and attribute columns stand for, asked once here;
                                 may be null (no tag group, attribute "undefined")
        @param limitPerProduct   whether the SIMILARITY order pushes down the items of a product
                                 after its sixth
        @param itemsToSelect     the items whose rows in the ordered list takeSelectedRows()
                                 gives (the null uuid stands for null items); found on the
                                 sorter's thread, so that a long list is not searched on the
                                 message thread
    */
    ResultsSorter (const SystemContext& services, juce::AsyncUpdater& view, std::vector<CloudItem> items,
                   DeliveredItems deliveredItems, int columnId, bool isForwards, int maxResults,
                   std::shared_ptr<SimilarityDistanceCache> similarityScores, const ResultsColumnModel* columnModel,
                   bool limitPerProduct, ItemUuids itemsToSelect = {});

    /**
        Waits up to 20000 ms for the sort to end without interrupting it, so releasing a sorter
        right after its update finishes at once; then stops the thread with stopThreadOrCrash().
    */
    ~ResultsSorter() override;

    /** The sort; runs on the sorter's own thread. */
    void run() override;

    /** Stops the sort at its next comparison; the view then receives an empty list. Any thread. */
    void cancel() noexcept;

    /** True once the sort is done and the view's update was triggered; from then on the list
        may be taken. A view whose update may come from an older sorter asks this first.
    */
    bool hasFinished() const noexcept { return finished.load(); }

    /** True once cancel() was called. */
    bool isCancelled() const noexcept { return cancelled.load(); }

    /** Moves the ordered list out, leaving the sorter empty. Message thread, once the sorter has
        triggered the view's update.
    */
    std::vector<CloudItem> takeResults();

    /** The rows of the ordered list that hold the items to select, in ascending order; empty
        for a cancelled sort. Message thread, once the sorter has triggered the view's update.
    */
    juce::SparseSet<int> takeSelectedRows();

    /** The items of one product that keep their own score in a per-product SIMILARITY order. */
    static constexpr int itemsPerProductBeforePenalty = 6;

private:
    //==============================================================================
    /** The services the keys read, taken from the services record at creation. */
    struct Services
    {
        svsdk::TagManager* tagManager = nullptr;
        ProductInformationDatabase* productDatabase = nullptr;
        LocalSampleDatabase* localDatabase = nullptr;
        CollectionsUtils* collectionsUtils = nullptr;
    };

    const Services services;
    juce::AsyncUpdater& view;
    std::vector<CloudItem> items;
    const DeliveredItems deliveredItems;
    const ItemUuids itemsToSelect;
    juce::SparseSet<int> selectedRows; // written by the thread before finished, guarded by resultLock
    juce::CriticalSection resultLock;
    const int columnId;
    const bool isForwards;
    const int maxResults;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    const std::shared_ptr<SimilarityDistanceCache> similarityScores;
    const bool limitPerProduct;

    // What the column model said of the column, when the sorter was made.
    const juce::Uuid columnTagGroup;
    const juce::Identifier columnAttribute;

    //==============================================================================
    void performOrder();
    void sortBySimilarity();
    void sortByTagGroup (const juce::Uuid& group);
    void sortByAttribute();
    void throwIfCancelled() const;

    template <typename Key, typename KeyOf, typename Less> void sortPass (KeyOf&& keyOf, Less&& less);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsSorter)
};
