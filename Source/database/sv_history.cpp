#include "sv_history.h"

#include <foundation/sv_bounded_value_tree_reader.h>
#include <zel/zel_file_replacement.h>
#include <zel/zel_listener_calls.h>

#include <limits>

//==============================================================================
SvHistory::SvHistory (const juce::File& historyFile) : file (historyFile) {}

SvHistory::~SvHistory()
{
    stopTimer();
    save();
}

//==============================================================================
void SvHistory::add (const CloudItemLite& item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    entries.push_back ({item, juce::Time::currentTimeMillis()});
    callListeners();
    startTimer (saveDelayMs);
}

SvHistory::Entry SvHistory::getEntry (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t)index] : Entry{};
}

//==============================================================================
void SvHistory::restore()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file.existsAsFile() && file.getSize() <= maxFileSize)
    {
        juce::MemoryBlock data;

        if (file.loadFileAsData (data))
        {
            const auto root = readTreeFromData (data.getData(), data.getSize());

            if (root.hasType (Ids::savedHistory))
            {
                for (const auto& child : root)
                {
                    // A child that read only part way may be the last one, cut short: without
                    // its uuid it names no item and is no visit.
                    auto item = CloudItemLite::fromValueTree (child);

                    if (!child.hasType (CloudItemLite::Ids::record) || item.uuid.isNull())
                        continue;

                    entries.push_back ({std::move (item), (juce::int64)child[Ids::historyTime]});
                }
            }
        }
    }

    callListeners();
}

bool SvHistory::save()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree root (Ids::savedHistory);

    for (const auto& entry : entries)
    {
        auto tree = entry.item.toValueTree();
        tree.setProperty (Ids::historyTime, entry.time, nullptr);
        root.appendChild (tree, nullptr);
    }

    // Written beside the file and renamed over it: a crash or a full disk during the write
    // leaves the previous history, where deleting it first would lose every visit.
    juce::MemoryOutputStream bytes;
    root.writeToStream (bytes);
    return zel::replaceFileContents (file, bytes.getData(), bytes.getDataSize());
}

void SvHistory::saveNow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getNumEntries() > maxEntries)
    {
        entries.erase (entries.begin(), entries.end() - keptAfterTrim);
        callListeners();
    }

    save();
    stopTimer();
}

void SvHistory::timerCallback()
{
    saveNow();
}

//==============================================================================
void SvHistory::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void SvHistory::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void SvHistory::callListeners()
{
    zel::callListeners (listeners, [] (Listener& l) { l.historyChanged(); });
}

//==============================================================================
juce::ValueTree SvHistory::readTreeFromData (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    // A history nests three deep (root, item, tag); its length is bounded by the file's size
    // alone, which the caller caps.
    ValueTreeReadLimits limits;
    limits.maxDepth = 8;
    limits.maxChildrenPerTree = std::numeric_limits<int>::max();
    limits.maxItems = std::numeric_limits<int>::max();

    juce::ValueTree tree;
    readBoundedValueTreeKeepingPart (data, numBytes, limits, tree);
    return tree;
}
