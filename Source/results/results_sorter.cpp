/*
 * Sorts a list of items by one column on a background thread. run() calls performOrder(), which
 * picks a key reader and a comparison for the column and hands both to sortPass(); the list is
 * then cut to its maximum length and the rows to select are looked up. The finished flag and the
 * triggered update pass the result to the view, which may then take it. A cancel is a flag that
 * the thread polls, and failures end as exceptions caught on the thread.
 */
#include "results_sorter.h"

#include "results_column_model.h"

#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <foundation/sv_utilities.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_tag_manager.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

namespace
{

bool isTagGroupColumn (int columnId) noexcept
{
    return columnId >= ResultsSortOrders::firstTagGroupColumn && columnId < ResultsSortOrders::firstAttributeColumn;
}

bool isAttributeColumn (int columnId) noexcept
{
    return columnId >= ResultsSortOrders::firstAttributeColumn && columnId < ResultsSortOrders::firstAnalysisColumn;
}

// Gives the null uuid outside columns 1000 to 1999, so the model is not asked about a column that
// has no tag group.
juce::Uuid askTagGroup (const ResultsColumnModel* model, int columnId)
{
    return model != nullptr && isTagGroupColumn (columnId) ? model->getTagGroupForColumn (columnId)
                                                           : juce::Uuid::null();
}

juce::Identifier askAttribute (const ResultsColumnModel* model, int columnId)
{
    static const juce::Identifier undefined ("undefined");
    return model != nullptr && isAttributeColumn (columnId) ? model->getAttributeForColumn (columnId) : undefined;
}

} // namespace

//==============================================================================
ResultsSorter::ResultsSorter (const SystemContext& context, juce::AsyncUpdater& viewToTrigger,
                              std::vector<CloudItem> itemsToSort, DeliveredItems delivered, int column,
                              bool forwards, int maximumCount, std::shared_ptr<SimilarityDistanceCache> scores,
                              const ResultsColumnModel* columnModel, bool limitEachProduct,
                              ItemUuids toSelect)
    : juce::Thread ("Sorting search results"),
      services{context.tagManager, context.productDatabase, context.localDatabase, context.getCollectionsUtils()},
      view (viewToTrigger),
      items (std::move (itemsToSort)),
      deliveredItems (std::move (delivered)),
      itemsToSelect (std::move (toSelect)),
      columnId (column),
      isForwards (forwards),
      maxResults (maximumCount),
      similarityScores (std::move (scores)),
      limitPerProduct (limitEachProduct),
      columnTagGroup (askTagGroup (columnModel, column)),
      columnAttribute (askAttribute (columnModel, column))
{
    // Comes last, when all members are initialised: the new thread may enter run() and read them
    // before this constructor returns.
    startThread (juce::Thread::Priority::normal);
}

ResultsSorter::~ResultsSorter()
{
    // Not asked to stop first: a sorter released just after it delivered ends at once, and one
    // still sorting gets its time before it is stopped.
    waitForThreadToExit (20000);
    // The thread must have ended by here, because the members it uses are destroyed as soon as
    // this body returns.
    stopThreadOrCrash (*this);
}

void ResultsSorter::cancel() noexcept
{
    // Sets a flag and does not wait. The thread notices it at the next comparison, in the
    // per-product walk or after performOrder().
    cancelled.exchange (true);
}

std::vector<CloudItem> ResultsSorter::takeResults()
{
    // run() works on the list without this lock, so the list may be taken only after hasFinished()
    // answers true.
    const juce::ScopedLock guard (resultLock);
    auto taken = std::move (items);
    // A moved-from vector has unspecified content; clearing it makes a second call return an empty
    // list.
    items.clear();
    return taken;
}

juce::SparseSet<int> ResultsSorter::takeSelectedRows()
{
    const juce::ScopedLock guard (resultLock);
    auto taken = std::move (selectedRows);
    selectedRows.clear();
    return taken;
}

void ResultsSorter::throwIfCancelled() const
{
    if (cancelled.load())
        throw std::domain_error ("sort cancelled");
}

//==============================================================================
void ResultsSorter::run()
{
    try
    {
        performOrder();

        // sortPass() swallows the exception of a cancel, so performOrder() can return normally
        // after one. The flag has to be read here for the view to get an empty list.
        if (cancelled.load())
            items.clear();

        // Cut after the sort, so the first entries in the chosen order remain, and before the row
        // search, so that the rows index the shortened list. A maximum of 0 empties it.
        if (maxResults >= 0 && items.size() > (size_t)maxResults)
            items.erase (items.begin() + maxResults, items.end());

        if (!itemsToSelect.empty())
        {
            juce::SparseSet<int> rows;

            // Ranges are half-open, so row 4 is added as 4 to 5. Two entries with the same
            // selected uuid both give a row.
            for (size_t i = 0; i < items.size(); ++i)
                if (itemsToSelect.count (items[i].isNull() ? juce::Uuid::null() : items[i].getUuid()) > 0)
                    rows.addRange ({(int)i, (int)i + 1});

            const juce::ScopedLock guard (resultLock);
            selectedRows = std::move (rows);
        }
    }
    catch (const std::exception&)
    {
        // The cancel of the per-product walk, or a failure between passes: the view keeps its
        // own order. Nothing may leave the thread, or the process would end.
        items.clear();
    }

    // Set before the trigger, so that the update it causes finds the list complete.
    finished.store (true);
    view.triggerAsyncUpdate();
}

template <typename Key, typename KeyOf, typename Less> void ResultsSorter::sortPass (KeyOf&& keyOf, Less&& less)
{
    try
    {
        // Every key is read once per uuid and pass; items without a record share the null uuid.
        std::unordered_map<juce::Uuid, Key, ResultsSortOrders::ItemUuidHash> keyCache;
        // These pointers into keyCache stay valid because an unordered_map keeps its elements in
        // place when it grows; a rehash invalidates iterators, not pointers.
        std::vector<const Key*> keyOfPosition (items.size(), nullptr);

        const auto keyAt = [&] (size_t position) -> const Key&
        {
            if (const auto* known = keyOfPosition[position])
                return *known;

            const auto& item = items[position];
            const auto uuid = item.getUuid();
            auto found = keyCache.find (uuid);

            if (found == keyCache.end())
                found = keyCache.emplace (uuid, keyOf (item)).first;

            keyOfPosition[position] = &found->second;
            return found->second;
        };

        // The positions are ordered rather than the items: a comparison that throws leaves the
        // standard sort's range in an unspecified state, which for the items themselves could
        // lose some and double others.
        std::vector<size_t> order (items.size());
        std::iota (order.begin(), order.end(), (size_t)0);

        // Items C, A, B sorted by name leave the order 1, 2, 0. Equal keys end in no particular
        // order among themselves, as std::sort is not stable.
        std::sort (order.begin(), order.end(), [&] (size_t a, size_t b)
        {
            throwIfCancelled();
            // Descending order swaps the arguments instead of negating the result. A negated less
            // would answer true for equal keys, which breaks the strict ordering std::sort
            // requires.
            return isForwards ? less (keyAt (a), keyAt (b)) : less (keyAt (b), keyAt (a));
        });

        std::vector<CloudItem> sorted;
        // Space is reserved before the first item is moved, so running out of memory here still
        // leaves the list untouched.
        sorted.reserve (items.size());

        for (auto position : order)
            sorted.push_back (std::move (items[position]));

        items = std::move (sorted);
    }
    catch (const std::exception&)
    {
        // The pass ends here and the order goes on with its next step; the list is as it was
        // before the pass.
    }
}

void ResultsSorter::performOrder()
{
    using namespace ResultsSortOrders;

    // A column without a case here and outside the ranges below gets no pass, and the list keeps
    // its order.
    switch (columnId)
    {
        case nameColumn:
            sortPass<juce::String> ([] (const CloudItem& item) { return item.isNull() ? juce::String() : item.getName(); },
                                    naturalLess);
            return;

        case bpmColumn:
            sortPass<double> ([] (const CloudItem& item) { return item.getAttribute ("bpm").getDoubleValue(); },
                              numberLess<double>);
            return;

        case sizeColumn:
            sortPass<juce::int64> ([] (const CloudItem& item) { return item.isNull() ? (juce::int64)0 : item.getFileSize(); },
                                   numberLess<juce::int64>);
            return;

        case stateColumn:
            sortPass<int> ([this] (const CloudItem& item) { return getStateWord (item, services.localDatabase); },
                           numberLess<int>);
            return;

        case pathColumn:
            sortPass<juce::String> ([] (const CloudItem& item) { return item.getFolderPath(); }, naturalLess);
            return;

        case ownershipColumn:
            sortPass<bool> ([] (const CloudItem& item) { return !item.isNull() && item.isUserContent(); },
                            numberLess<bool>);
            return;

        case productNameColumn:
            sortPass<juce::String> (
                [this] (const CloudItem& item)
                {
                    // Null items and negative product ids get an empty title, which sorts first
                    // forwards. The comparison is case-sensitive, so "Zeta" goes before "alpha".
                    const auto productId = item.isNull() ? -1 : item.getProductId();

                    if (productId < 0 || services.productDatabase == nullptr)
                        return juce::String();

                    return ProductInfo (productId, *services.productDatabase).getProductString ("title");
                },
                plainLess);
            return;

        case keyColumn:
            sortByTagGroup (getKeyTagGroup());
            return;

        case similarityColumn:
            sortBySimilarity();
            return;

        case favouriteColumn:
            sortPass<bool> (
                [this] (const CloudItem& item)
                {
                    // false sorts before true, so favourites come last forwards.
                    return services.collectionsUtils != nullptr &&
                           services.collectionsUtils->isInUserFavourites (item.getUuid());
                },
                numberLess<bool>);
            return;

        default:
            break;
    }

    if (isTagGroupColumn (columnId))
    {
        sortByTagGroup (columnTagGroup);
    }
    else if (isAttributeColumn (columnId))
    {
        sortByAttribute();
    }
    else if (columnId >= firstAnalysisColumn && columnId < firstAnalysisColumn + numAnalysisValues)
    {
        // Higher ids name no analysis value and have no order.
        const auto index = (size_t)(columnId - firstAnalysisColumn);
        // The range test keeps the index within 0 to 21: column 3005 reads value 5, and column
        // 3022 is not sorted.
        sortPass<double> ([index] (const CloudItem& item) { return item.getFastAttributes()[index]; },
                          numberLess<double>);
    }
}

void ResultsSorter::sortByTagGroup (const juce::Uuid& group)
{
    // The key reader holds the group by reference, which suffices because the pass ends before
    // this method returns.
    sortPass<std::vector<int>> (
        [this, &group] (const CloudItem& item)
        {
            if (services.tagManager == nullptr || item.isNull())
                return std::vector<int>{ResultsSortOrders::noTagSortOrder};

            return item.getTagSortOrders (group, *services.tagManager);
        },
        ResultsSortOrders::listLess);
}

void ResultsSorter::sortByAttribute()
{
    using namespace ResultsSortOrders;
    const auto order = getAttributeOrder (columnAttribute);

    if (order == AttributeOrder::date)
    {
        sortPass<juce::int64> ([this] (const CloudItem& item) { return readLeadingInteger (item.getAttribute (columnAttribute)); },
                               numberLess<juce::int64>);
    }
    else if (order == AttributeOrder::addedToCollection)
    {
        sortPass<juce::int64> (
            [this] (const CloudItem& item)
            {
                // Items missing from the map fall back to their own attribute value.
                const auto delivered = deliveredItems.find (item.getUuid());
                const auto& source = delivered != deliveredItems.end() ? delivered->second : item;
                return readLeadingInteger (source.getAttribute (columnAttribute));
            },
            numberLess<juce::int64>);
    }
}

void ResultsSorter::sortBySimilarity()
{
    if (similarityScores == nullptr || services.tagManager == nullptr)
        return;

    auto& scores = *similarityScores;
    auto& tagManager = *services.tagManager;

    // The per-product walk below counts in list order, so this pass by getDistance() must come
    // first.
    sortPass<float> ([&] (const CloudItem& item) { return scores.getDistance (item, tagManager); },
                     ResultsSortOrders::numberLess<float>);

    if (limitPerProduct)
    {
        std::map<int, int> countOfProduct;

        for (const auto& item : items)
        {
            // With eight items of one product, the seventh and eighth are penalised. Product ids
            // of 0 and below are not counted.
            if (const auto productId = item.isNull() ? -1 : item.getProductId(); productId > 0)
                if (++countOfProduct[productId] > itemsPerProductBeforePenalty)
                    scores.penalise (item);

            // Thrown outside a sort pass, this reaches run(), which empties the list.
            throwIfCancelled();
        }
    }

    // Keys are cached per pass, so this pass asks the score cache again, after the penalties made
    // above.
    sortPass<float> ([&] (const CloudItem& item) { return scores.getAdjustedDistance (item, tagManager); },
                     ResultsSortOrders::numberLess<float>);
}
