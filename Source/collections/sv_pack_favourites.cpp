/*
 * Keeps the user's favourite packs in a sorted list in memory, mirrored in a cache file that is
 * read at construction and rewritten on each change. Adding or removing a pack changes the list at
 * once and sends the change to the service from a pool job; if that fails, the job's finish
 * restores the previous state. A list from the service replaces the local one, except shortly
 * after a local change. One re-entrant lock guards the list, another the listeners, who are told
 * asynchronously. The cache is written by JUCE's value-tree writer but read by a bounds-checked
 * reader of its own.
 */
#include "sv_pack_favourites.h"

#include <foundation/sv_log_event.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr const char* packFavouritesSource = "Source/sv_pack_favourites";

/** A cache larger than this is not one of ours: a favourite costs about 60 bytes. */
constexpr size_t maxFavouritesCacheBytes = 8 * 1024 * 1024;

/** Children of children are not part of the format; a few levels are read past, no more, so
    that a crafted file cannot run the reader's stack out.
*/
constexpr int maxFavouritesTreeDepth = 8;

// By pack id, then by time: (7, 50), (3, 90), (7, 20) becomes (3, 90), (7, 20), (7, 50).
// updateFromServer() compares whole lists, so both sides must be in this order or equal lists
// would look different.
void sortFavouriteEntries (std::vector<SvPackFavourites::Entry>& entries)
{
    std::sort (entries.begin(), entries.end(),
               [] (const SvPackFavourites::Entry& a, const SvPackFavourites::Entry& b)
               { return a.packId != b.packId ? a.packId < b.packId : a.addedTime < b.addedTime; });
}

//==============================================================================
/**
    Reads the binary value-tree format without trusting it: every length and count is checked
    against the bytes that are left, nothing is reserved ahead of reading, and each loop step
    consumes at least one byte, so a damaged file ends in a failure rather than a crash or a
    stall. The JUCE reader itself trusts its counts (it reserves storage for any child count and
    loops over any property count).
*/
class FavouritesCacheReader
{
public:
    // The bytes are borrowed, not copied, and must outlive the reader.
    FavouritesCacheReader (const juce::uint8* dataToRead, size_t size) : data (dataToRead), end (size) {}

    // The root passes no entry, since its own properties are of no interest, and a list that its
    // children are added to.
    bool readRoot (std::vector<SvPackFavourites::Entry>& entries) { return readTree (0, nullptr, &entries); }

private:
    struct Scalar
    {
        bool present = false;
        juce::int64 value = 0;
    };

    const juce::uint8* data;
    const size_t end;
    // Never passes end. The length checks rely on this: end - pos is unsigned and would wrap to a
    // huge number otherwise.
    size_t pos = 0;

    bool readByte (juce::uint8& byte)
    {
        if (pos >= end)
            return false;

        byte = data[pos++];
        return true;
    }

    /** A zero-terminated UTF-8 text; false when the terminator is missing. */
    bool readString (juce::String& text)
    {
        const auto start = pos;

        while (pos < end && data[pos] != 0)
            ++pos;

        if (pos >= end)
            return false;

        // The terminator is not part of the text but is stepped over, so pos stands on the next
        // field. The length fits an int because parseCacheData() limits the size of the data.
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + start), (int)(pos - start));
        ++pos;
        return true;
    }

    /** OutputStream::writeCompressedInt()'s form: a size byte (bit 7 the sign), then up to four
        little-endian bytes.
    */
    bool readCompressedInt (int& value)
    {
        juce::uint8 sizeByte = 0;

        if (!readByte (sizeByte))
            return false;

        // The bytes 02 2C 01 mean two bytes of magnitude, 0x2C + 0x01 * 256 = 300; 82 2C 01 is
        // -300. A single 00 is zero.
        const int numBytes = sizeByte & 0x7f;

        if (numBytes > 4 || end - pos < (size_t)numBytes)
            return false;

        juce::uint32 magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32)data[pos++] << (8 * i);

        // Four bytes can hold more than an int, so larger magnitudes are refused before the cast.
        // The lowest int, whose magnitude is one above the maximum, is refused too.
        if (magnitude > (juce::uint32)std::numeric_limits<int>::max())
            return false;

        value = (sizeByte & 0x80) != 0 ? -(int)magnitude : (int)magnitude;
        return true;
    }

    static juce::int64 littleEndian (const juce::uint8* bytes, int count)
    {
        juce::uint64 v = 0;

        for (int i = 0; i < count; ++i)
            v |= (juce::uint64)bytes[i] << (8 * i);

        // Narrowed to 32 bits first so that the sign is carried over: FF FF FF FF becomes -1, not
        // 4294967295.
        if (count == 4)
            return (juce::int64) (juce::int32) (juce::uint32)v;

        return (juce::int64)v;
    }

    /** A juce::var in its stream form; the number types, booleans and texts give a value (as
        juce::var would convert them), anything else none.
    */
    bool readVar (Scalar& result)
    {
        int numBytes = 0;

        if (!readCompressedInt (numBytes) || numBytes < 0 || end - pos < (size_t)numBytes)
            return false;

        result = {};

        // A length of zero is an empty var without even a type marker: valid, with the value 0.
        if (numBytes == 0)
            return true;

        const auto* body = data + pos;
        // The stored length includes the marker byte, so an int has length 5 and a payload of 4.
        const auto payload = numBytes - 1;
        // Moved past the whole value before its type is looked at, so unknown types and longer
        // payloads are skipped by their stated length and the next property starts in the right
        // place.
        pos += (size_t)numBytes;

        switch (body[0])
        {
            case 1: // int
                if (payload < 4)
                    return false;
                result = {true, littleEndian (body + 1, 4)};
                return true;

            case 6: // 64-bit int
                if (payload < 8)
                    return false;
                result = {true, littleEndian (body + 1, 8)};
                return true;

            case 4: // double
            {
                if (payload < 8)
                    return false;

                const auto bits = (juce::uint64)littleEndian (body + 1, 8);
                double d = 0.0;
                std::memcpy (&d, &bits, sizeof (d));

                // Casting a NaN, an infinity or a number beyond the 64-bit range to an integer is
                // undefined in C++. The limit lies just below 2^63, about 9.22e18.
                if (!std::isfinite (d) || std::abs (d) > 9.0e18)
                    return false;

                // The cast cuts off the fraction: 12.9 gives 12.
                result = {true, (juce::int64)d};
                return true;
            }

            case 2: // true
                result = {true, 1};
                return true;

            case 3: // false
                result = {true, 0};
                return true;

            case 5: // text
                // The text "42" gives 42; one that does not start with a number gives 0.
                result = {true, juce::String::fromUTF8 (reinterpret_cast<const char*> (body + 1), payload)
                                    .getLargeIntValue()};
                return true;

            default: // arrays, binary and unknown markers carry no number
                result = {true, 0};
                return true;
        }
    }

    /** One tree; the root's children become entries, deeper trees are read past. */
    bool readTree (int depth, SvPackFavourites::Entry* entry, std::vector<SvPackFavourites::Entry>* children)
    {
        // The root has depth 0 and the packs depth 1. Depth 8 is still read; a tree at depth 9
        // fails the whole file.
        if (depth > maxFavouritesTreeDepth)
            return false;

        juce::String type;

        if (!readString (type) || type.isEmpty())
            return false;

        int numProperties = 0;

        if (!readCompressedInt (numProperties) || numProperties < 0)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            Scalar value;

            if (!readString (name) || name.isEmpty() || !readVar (value))
                return false;

            // Other property names are read and ignored, which keeps the position right. If a name
            // occurs twice, the last value wins.
            if (entry != nullptr && name == "packId")
                entry->packId = (int)value.value;
            else if (entry != nullptr && name == "favouriteAddedTime")
                entry->addedTime = value.value;
        }

        int numChildren = 0;

        if (!readCompressedInt (numChildren) || numChildren < 0)
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            SvPackFavourites::Entry child;

            // Only the root hands down an entry to fill. Below the packs both pointers are null,
            // and trees are parsed just to get past them. The child's type name is not compared,
            // so each child of the root becomes an entry.
            if (!readTree (depth + 1, children != nullptr ? &child : nullptr, nullptr))
                return false;

            if (children != nullptr)
                children->push_back (child);
        }

        return true;
    }
};
} // namespace

//==============================================================================
class SvPackFavourites::FavouriteBackgroundJob : public SvThreadPool::Job<SvPackFavourites>
{
public:
    // Carries the state from before the change, so that finished() can hand it back for the undo.
    FavouriteBackgroundJob (SvThreadPool& poolToUse, SvPackFavourites& favourites, GenericApi& apiToUse,
                            int pack, bool shouldAdd, bool wasFavourite, juce::int64 wasAddedTime)
        : Job (poolToUse, &favourites, "Favourite Pack"), api (apiToUse), packId (pack), add (shouldAdd),
          previousFavourite (wasFavourite), previousAddedTime (wasAddedTime)
    {
    }

    JobStatus run() override
    {
        // Uses only the API and the job's own fields; the favourites object is not touched until
        // finished() receives it.
        const auto result = add ? api.favouriteProduct (packId) : api.unfavouriteProduct (packId);
        succeeded = result == ServerOutcome::success;
        return jobHasFinished;
    }

    void finished (SvPackFavourites& liveOwner) override
    {
        liveOwner.changeFinished (packId, succeeded, previousFavourite, previousAddedTime);
    }

private:
    // Held by reference, so the API object must outlive a queued job.
    GenericApi& api;
    const int packId;
    const bool add;
    const bool previousFavourite;
    const juce::int64 previousAddedTime;
    bool succeeded = false;
};

//==============================================================================
SvPackFavourites::SvPackFavourites (GenericApi& apiToUse, SvThreadPool& pool, const juce::File& file,
                                    Clock clockToUse)
    : api (apiToUse), threadPool (pool), cacheFile (file), clock (std::move (clockToUse))
{
    loadCache();
}

SvPackFavourites::~SvPackFavourites()
{
    // Cancelled first so that no pending callback reaches an object being destroyed. Clearing the
    // master then turns weak references to this object null.
    cancelPendingUpdate();
    masterReference.clear();
}

juce::int64 SvPackFavourites::now() const
{
    return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
}

//==============================================================================
bool SvPackFavourites::isFavourite (int packId) const
{
    // Also called with the lock already held, by queueChange() and setFavouriteLocally(); this
    // works because juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (dataLock);
    return std::any_of (favourites.begin(), favourites.end(),
                        [packId] (const Entry& e) { return e.packId == packId; });
}

juce::int64 SvPackFavourites::getAddedTime (int packId) const
{
    const juce::ScopedLock sl (dataLock);

    for (const auto& e : favourites)
        if (e.packId == packId)
            return e.addedTime;

    // An entry may itself hold 0, so only isFavourite() tells whether the pack is in the list.
    return 0;
}

std::vector<int> SvPackFavourites::getFavouritePackIds() const
{
    // Sorts a copy, newest first, outside the lock. Being stable, the sort keeps equal times in
    // pack id order: pack 3 at 100, 7 at 250 and 9 at 100 give 7, 3, 9.
    auto entries = getEntries();
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.addedTime > b.addedTime; });

    std::vector<int> ids;

    for (const auto& e : entries)
        ids.push_back (e.packId);

    return ids;
}

std::vector<SvPackFavourites::Entry> SvPackFavourites::getEntries() const
{
    const juce::ScopedLock sl (dataLock);
    return favourites;
}

//==============================================================================
void SvPackFavourites::addFavourite (int packId)
{
    const juce::ScopedLock sl (dataLock);
    const auto time = now();
    // Kept in milliseconds for the hold-off in updateFromServer(), while the entry below gets
    // seconds: 1700000000500 is stored as 1700000000.
    lastLocalChange = time;
    // Must come before the local change, because queueChange() records the current state for the
    // undo. Afterwards it would record the new state, and a failed request would undo nothing.
    queueChange (packId, true);
    setFavouriteLocally (packId, true, time / 1000);
}

void SvPackFavourites::removeFavourite (int packId)
{
    const juce::ScopedLock sl (dataLock);
    lastLocalChange = now();
    queueChange (packId, false);
    setFavouriteLocally (packId, false, 0);
}

void SvPackFavourites::queueChange (int packId, bool add)
{
    // A pool that is shutting down would drop the job unrun; the change then stays local.
    if (threadPool.isShutdown)
        return;

    threadPool.addJob (std::make_unique<FavouriteBackgroundJob> (
        threadPool, *this, api, packId, add, isFavourite (packId), getAddedTime (packId)));
}

void SvPackFavourites::changeFinished (int packId, bool succeeded, bool previousFavourite,
                                       juce::int64 previousAddedTime)
{
    // The local list has shown the change since it was asked for, so success needs no further
    // step.
    if (succeeded)
        return;

    LogEvent ({}, Criticality::error, "could not change pack favourite status - you need to be online",
              packFavouritesSource, __LINE__)
        .post();

    const juce::ScopedLock sl (dataLock);
    // If removing pack 7 with added time 500 fails, it comes back with 500; if adding it fails, it
    // is taken out again. Nothing happens when the list already has the earlier state.
    setFavouriteLocally (packId, previousFavourite, previousAddedTime);
}

void SvPackFavourites::setFavouriteLocally (int packId, bool favourite, juce::int64 addedTime)
{
    const juce::ScopedLock sl (dataLock);

    // Without a change of state nothing is saved or announced, and a pack that is already a
    // favourite keeps its added time.
    if (isFavourite (packId) == favourite)
        return;

    if (!favourite)
    {
        // Takes out every entry with this id, since lists from the cache or the service are not
        // checked for duplicates.
        favourites.erase (std::remove_if (favourites.begin(), favourites.end(),
                                          [packId] (const Entry& e) { return e.packId == packId; }),
                          favourites.end());
    }
    else
    {
        auto found = std::find_if (favourites.begin(), favourites.end(),
                                   [packId] (const Entry& e) { return e.packId == packId; });

        if (found != favourites.end())
            found->addedTime = addedTime;
        else
            favourites.push_back ({packId, addedTime});
    }

    sortFavouriteEntries (favourites);
    saveCache();
    // Listeners are called later, without dataLock held by this call; several changes in quick
    // succession may reach them as one notification.
    triggerAsyncUpdate();
}

//==============================================================================
void SvPackFavourites::updateFromServer (const std::vector<FavouriteProduct>& serverList)
{
    const juce::ScopedLock sl (dataLock);

    // A list fetched before a local change would bring back the old state. Within the hold-off it
    // is dropped entirely, not kept for later.
    if (now() - lastLocalChange < serverListHoldOffMs)
        return;

    std::vector<Entry> sorted;
    sorted.reserve (serverList.size());

    for (const auto& product : serverList)
        sorted.push_back ({product.productId, product.favouritedAt});

    sortFavouriteEntries (sorted);

    // An unchanged list neither rewrites the file nor wakes the listeners.
    if (sorted == favourites)
        return;

    favourites = std::move (sorted);
    saveCache();
    triggerAsyncUpdate();
}

//==============================================================================
void SvPackFavourites::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void SvPackFavourites::removeListener (Listener* listener)
{
    // The notification loop holds the same lock, so a removal from another thread waits until the
    // loop is over; once this returns, the listener is not called any more.
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void SvPackFavourites::handleAsyncUpdate()
{
    const juce::ScopedLock sl (listenerLock);

    // From the last added to the first, re-reading the size, so a listener may leave.
    for (int i = listeners.size(); --i >= 0;)
    {
        // One callback may remove several listeners. With three, if the call for index 2 removes
        // two, one is left: index 1 is skipped and index 0 is still called.
        if (i >= listeners.size())
            continue;

        listeners.getUnchecked (i)->favouritesChanged();
    }
}

//==============================================================================
std::vector<SvPackFavourites::Entry> SvPackFavourites::parseCacheData (const void* data, size_t numBytes)
{
    std::vector<Entry> entries;

    if (data == nullptr || numBytes == 0 || numBytes > maxFavouritesCacheBytes)
        return {};

    FavouritesCacheReader reader (static_cast<const juce::uint8*> (data), numBytes);

    // Entries read before the failure are dropped as well: a damaged cache gives an empty list,
    // not part of one.
    if (!reader.readRoot (entries))
        return {};

    return entries;
}

juce::MemoryBlock SvPackFavourites::makeCacheData (const std::vector<Entry>& entries)
{
    juce::ValueTree root ("pack_favourites");

    for (const auto& e : entries)
    {
        juce::ValueTree pack ("pack");
        // The two property names are those readTree() compares with; a change here has to be made
        // there too, or the values are read past.
        pack.setProperty ("packId", e.packId, nullptr);
        pack.setProperty ("favouriteAddedTime", e.addedTime, nullptr);
        root.appendChild (pack, nullptr);
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

void SvPackFavourites::loadCache()
{
    const juce::ScopedLock sl (dataLock);

    juce::FileInputStream in (cacheFile);

    // No file, as on a first start, simply leaves the list empty.
    if (!in.openedOk())
        return;

    const auto size = in.getTotalLength();
    std::vector<Entry> entries;

    // Checked before reading, so an oversized file is not loaded into memory at all.
    if (size > 0 && (juce::uint64)size <= maxFavouritesCacheBytes)
    {
        juce::MemoryBlock bytes;

        // A short read is not parsed; it leaves the list empty.
        if (in.readIntoMemoryBlock (bytes) == (size_t)size)
            entries = parseCacheData (bytes.getData(), bytes.getSize());
    }

    // The order in the file is not relied upon, because updateFromServer() needs a sorted list to
    // compare with.
    sortFavouriteEntries (entries);
    favourites = std::move (entries);
}

void SvPackFavourites::saveCache()
{
    const juce::ScopedLock sl (dataLock);
    const auto bytes = makeCacheData (favourites);

    // JUCE writes a temporary file and then puts it in place of the old one, so a failed write
    // leaves the previous cache standing. The list in memory stays as it is; the failure is only
    // logged.
    if (!cacheFile.replaceWithData (bytes.getData(), bytes.getSize()))
        LogEvent ({}, Criticality::error, "cannot save pack favourites", packFavouritesSource, __LINE__)
            .withFilename (cacheFile.getFullPathName())
            .post();
}
