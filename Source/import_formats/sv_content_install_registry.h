#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class CloudItem;

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    One row of the preset registry: a synthesizer and a kind of its files, the catalogue's format
    tag that marks them, and where they are installed. A value type, copied freely.
*/
struct ContentInstallItem
{
    /** The synthesizer's name as shown; empty in the empty row, which means "no row". */
    juce::Identifier name;

    /** Semicolon-separated patterns ("*.nmsv;*.ksd"), handed unchanged to the row's installer. */
    juce::String filePatterns;

    /** Empty for the synthesizer's presets, else the kind of file ("LFO Shapes", "Banks"). */
    juce::String kind;

    /** The catalogue tag of the synthesizer's files; several rows may share one. */
    juce::Uuid formatTagId;

    /** Where files go unless the user chose a folder. */
    juce::String defaultFolder;

    /** Where files go now: the stored option, or defaultFolder when none is stored. */
    juce::String currentFolder;

    /** True for every row of the table, false for the empty row. */
    bool isValid() const { return name.toString().isNotEmpty(); }

    /** name + "." + kind with every space removed ("Serum.LFOShapes", "MassiveX."). */
    juce::Identifier getOptionKey() const;

    /** The one shared empty row: no texts, a random tag made on first use. */
    static const ContentInstallItem& getEmpty();
};

//==============================================================================
/**
    Knows which downloaded files belong to which synthesizer and where each kind is installed:
    a fixed table of eight rows whose current folders live in the application options.

    Lookups hand out copies of rows and may run on any thread; the folders change only on the
    message thread (setInstallFolder() and the preferences tab), under the registry's own lock,
    so a worker never sees a row half changed. A change made to the options by other means is
    seen at the next reloadFolders().

    A row is found by the item's format tags only: there is no lookup by file alone, so a support
    file whose catalogue entry lacks a matching format tag is not installed (whatever its
    extension), and the caller tells the user to tag it.
*/
class ContentInstallRegistry
{
public:
    /** Builds the eight rows and reads their folders.
        @param options    the application options; must outlive the registry
        @param documents  the folder the defaults lie in: the XDG documents folder unless given
    */
    explicit ContentInstallRegistry (zel::AppOptions& options,
                                     const juce::File& documents = getDocumentsFolder());

    //==============================================================================
    /** Refreshes every row's current folder from the options. */
    void reloadFolders();

    /** Stores the folder text under the row's key, then reloads every row. Message thread. */
    void setInstallFolder (int index, const juce::String& folder);

    /** Stores the row's default folder (explicitly: the key stays). Message thread. */
    void resetInstallFolder (int index);

    //==============================================================================
    /**
        The row for a downloaded item, or a copy of the empty row. For each tag in order (the
        given ones, else the item's own), the first row in table order with that format tag whose
        patterns contain the item's extension (the text after the last dot of its name, ignoring
        case; never an empty one). Any thread.
    */
    ContentInstallItem
    findInstallItem (const CloudItem& item,
                     const std::optional<std::vector<juce::Uuid>>& tags = std::nullopt) const;

    /** True when the item has a record in the local library database (not a collection's or a
        page's in-memory database) and findInstallItem() finds a row. Any thread.
    */
    bool isInstallable (const CloudItem& item) const;

    //==============================================================================
    int getNumItems() const noexcept { return (int)rows.size(); }

    /** A copy of the row; the empty row for an index out of range. Any thread. */
    ContentInstallItem getItem (int index) const;

    /** The user's documents folder as the desktop names it. */
    static juce::File getDocumentsFolder();

private:
    zel::AppOptions& options;
    mutable juce::CriticalSection rowsLock; // guards the rows' currentFolder; taken briefly by lookups
    std::vector<ContentInstallItem> rows;   // in table order; only currentFolder ever changes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentInstallRegistry)
};
