/*
 * Maps a downloaded file to the synthesizer folder it is installed in. The constructor builds the
 * rows once, and reloadFolders() then lays the folders stored in the options over the defaults.
 * After that only currentFolder changes, which is why the number of rows and their keys are read
 * without the lock, while copying a row out needs it.
 */
#include "sv_content_install_registry.h"

#include <database/cloud_item.h>
#include <zel/zel_app_options.h>

//==============================================================================
juce::Identifier ContentInstallItem::getOptionKey() const
{
    // This key ties a row to its stored folder, so changing a name or kind in the table loses
    // sight of a folder the user has already chosen. The dot stays even without a kind, which
    // keeps "Serum." apart from "Serum.LFOShapes".
    return (name.toString() + "." + kind).removeCharacters (" ");
}

const ContentInstallItem& ContentInstallItem::getEmpty()
{
    static const ContentInstallItem empty;
    return empty;
}

//==============================================================================
juce::File ContentInstallRegistry::getDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

ContentInstallRegistry::ContentInstallRegistry (zel::AppOptions& optionsToUse, const juce::File& documents)
    : options (optionsToUse)
{
    // The base has no trailing slash, so each folder in the table has to start with one.
    const auto base = documents == juce::File() ? juce::String() : documents.getFullPathName();

    // The order counts: callers address rows by index, and a lookup takes the first match. Neither
    // tag nor extension is enough alone: Serum and Sylenth presets share *.fxp and differ by tag,
    // while Massive and Massive X share a tag and differ by extension.
    const struct
    {
        const char* name;
        const char* kind;
        const char* patterns;
        const char* tag;
        juce::String folder;
    } table[] = {
        {"Massive", "", "*.nmsv;*.ksd", "9e786b7d-9c28-4b70-a798-fcdf09381432",
         "/Native Instruments/Massive/Sounds/Sonivault"},
        {"Massive X", "", "*.nksf", "9e786b7d-9c28-4b70-a798-fcdf09381432",
         "/Native Instruments/User Content/Massive X/Presets/Sonivault"},
        {"Serum", "", "*.fxp", "3f46a776-e04c-43e7-b57e-f06dba028f39",
         juce::String ("/Xfer/Serum Presets/") + "Presets/Sonivault/"},
        {"Serum", "LFO Shapes", "*.sh", "3f46a776-e04c-43e7-b57e-f06dba028f39",
         juce::String ("/Xfer/Serum Presets/") + "LFO Shapes"},
        {"Sylenth", "", "*.fxp", "94118e41-3836-4b0e-931d-830b3b6e9911",
         juce::String ("/LennarDigital/Sylenth1") + "/Presets/Sonivault"},
        {"Sylenth", "Banks", "*.fxb", "94118e41-3836-4b0e-931d-830b3b6e9911",
         juce::String ("/LennarDigital/Sylenth1") + "/SoundBanks/Sonivault"},
        {"Diva", "", "*.h2p", "e39e99eb-c418-46a4-81b0-8851bcd08b57",
         "/u-he/Diva.data/UserPresets/Diva/Sonivault"},
        {"PhasePlant", "", "*.phaseplant", "433fc0e8-d163-4340-ad72-2fb1668c7bfc",
         juce::String ("/Kilohearts/Presets/Phase Plant") + "/User Presets/Sonivault"},
    };

    for (const auto& row : table)
    {
        ContentInstallItem item;
        item.name = juce::Identifier (row.name);
        item.kind = row.kind;
        item.filePatterns = row.patterns;
        item.formatTagId = juce::Uuid (row.tag);
        item.defaultFolder = base + row.folder;
        item.currentFolder = item.defaultFolder;
        rows.push_back (std::move (item));
    }

    // Must come after the loop, since it looks up one stored value for each row present.
    reloadFolders();
}

//==============================================================================
void ContentInstallRegistry::reloadFolders()
{
    // Read before taking the rows' lock: the store takes its own lock for each value.
    std::vector<juce::var> stored;

    // Values are collected in row order, so stored[i] belongs to rows[i] below.
    for (const auto& row : rows)
        stored.push_back (options.getValue (row.getOptionKey()));

    const juce::ScopedLock sl (rowsLock);

    // Only a void value means that nothing is stored; a stored empty text is kept as the folder.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].currentFolder = stored[i].isVoid() ? rows[i].defaultFolder : stored[i].toString();
}

void ContentInstallRegistry::setInstallFolder (int index, const juce::String& folder)
{
    if (!juce::isPositiveAndBelow (index, getNumItems()))
        return;

    options.setValue (rows[(size_t)index].getOptionKey(), folder);
    reloadFolders();
}

void ContentInstallRegistry::resetInstallFolder (int index)
{
    // Because the default is written as a stored value, the row keeps this folder even if the
    // registry is later built with another documents folder.
    if (juce::isPositiveAndBelow (index, getNumItems()))
        setInstallFolder (index, rows[(size_t)index].defaultFolder);
}

ContentInstallItem ContentInstallRegistry::getItem (int index) const
{
    if (!juce::isPositiveAndBelow (index, getNumItems()))
        return ContentInstallItem::getEmpty();

    // The copy to return is made before the lock is released, so the caller's row has a consistent
    // currentFolder.
    const juce::ScopedLock sl (rowsLock);
    return rows[(size_t)index];
}

//==============================================================================
ContentInstallItem
ContentInstallRegistry::findInstallItem (const CloudItem& item,
                                         const std::optional<std::vector<juce::Uuid>>& tags) const
{
    if (item.isNull())
        return ContentInstallItem::getEmpty();

    // Tags given by the caller replace the item's own, even when the list is empty, in which case
    // no row is found.
    const auto tagList = tags.has_value() ? *tags : item.getTagUuids();
    const auto extension = item.getFileExtension();

    // An empty extension would count as contained in any pattern and match the first row with the
    // right tag.
    if (extension.isNotEmpty())
    {
        const juce::ScopedLock sl (rowsLock);

        // Tag order goes before table order: an .fxp file tagged Sylenth first and Serum second
        // gets the Sylenth preset row, although Serum stands earlier in the table.
        for (const auto& tag : tagList)
            for (const auto& row : rows)
                if (row.formatTagId == tag && row.filePatterns.containsIgnoreCase (extension) &&
                    row.isValid())
                    return row;
    }

    // No row by file alone: an audio file is no support file, and for any other extension
    // guessing a synthesizer from it would install untagged files; the caller asks for the tag.
    return ContentInstallItem::getEmpty();
}

// The checks on the record come first, so the tag lookup runs only for items that pass them; the
// empty row it returns for no match is not valid and gives false.
bool ContentInstallRegistry::isInstallable (const CloudItem& item) const
{
    // Only the library's own record of an item: the copies that product pages, collections and
    // searches keep in databases of their own are not what the user downloaded and tagged.
    return !item.isNull() && item.isInMainDatabase() && item.isValid() && item.getRowId() > 0 &&
           findInstallItem (item).isValid();
}
