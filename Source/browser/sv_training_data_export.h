#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

//==============================================================================
/**
    The files of labelled training data that the browser's export commands write: the paths of
    sound files, one per line, each between double quotes as CSV quotes a field (a double quote
    inside doubled), followed by the instrument labels of the sound.

    Every file is written as UTF-8 with "\n" line ends into a temporary file beside its target,
    which then replaces the target: a write that fails leaves the file that was there. Only
    sounds whose file exists (and is no folder) are listed.

    These functions know nothing of the library or the tag catalogue: the browser hands them
    each selected item's file and tag uuids, and the instrument tags in catalogue order. Any
    thread; they block while writing.
*/
namespace TrainingDataExport
{
/** One selected item: its file (possibly missing) and its tags in the database's order. */
struct Item
{
    juce::File file;
    std::vector<juce::Uuid> tagIds;
};

/** An instrument tag and its name. */
struct Tag
{
    juce::Uuid uuid;
    juce::String name;
};

/** Tag uuid to label (the tag's name in upper case). */
using LabelMap = std::map<juce::Uuid, juce::String>;

/** The names of the two files of the labelled export. */
inline constexpr const char* dataFileName = "DATA.csv";
inline constexpr const char* labelFileName = "LABELS.csv";

/** The first text every failure message starts with. */
inline constexpr const char* saveFailurePrefix = "Could not save file, ";

/** The path as one CSV field: between double quotes, a double quote inside doubled. */
juce::String quotePath (const juce::File& file);

/** True when the item's file exists and is no folder. */
bool takesPart (const Item& item);

/** The labels of the instrument tags: each tag's name in upper case. */
LabelMap makeLabels (const std::vector<Tag>& instrumentTags);

/** The per-instrument file name of a tag: its name with spaces turned into "_" and path
    separators and control characters dropped, then ".csv". Empty when no usable name is left
    (nothing, "." or ".."), so that a tag's name never names a file outside the chosen folder.
*/
juce::String makeListFileName (const juce::String& tagName);

//==============================================================================
/** The quoted paths of the items that take part, in order. */
juce::StringArray makeFileList (const std::vector<Item>& items);

/** Every label of the map, sorted by character codes (one line per tag, so equal names repeat). */
juce::StringArray makeLabelLines (const LabelMap& labels);

/** One line per item taking part: the quoted path, then ", " and the label of each of its tags
    that the map holds, in the item's tag order.
*/
juce::StringArray makeDataLines (const std::vector<Item>& items, const LabelMap& labels);

/** The per-instrument lists: file name to quoted paths. An item goes into the list of every
    instrument tag it has, in selection order. Tags whose names give the same file name share
    one list (the later tag's paths appended), so no list replaces another. Tags with a null
    uuid or without a usable name, and tags no item has, give no list. In instrument tag order.
*/
std::vector<std::pair<juce::String, juce::StringArray>>
makeInstrumentLists (const std::vector<Item>& items, const std::vector<Tag>& instrumentTags);

//==============================================================================
/** Writes each line followed by "\n" into the target through a temporary file beside it,
    creating the target's folder first. Fails, leaving the target as it was, when the target is
    a folder, its folder cannot be made or the text cannot be written completely; the error
    starts with saveFailurePrefix.
*/
juce::Result writeLines (const juce::File& target, const juce::StringArray& lines);

/** "Export file list": the file list into the target file. */
juce::Result writeFileList (const juce::File& target, const std::vector<Item>& items);

/** "Export list with instrument tags": DATA.csv and LABELS.csv into an existing folder. Nothing
    is written when the folder does not exist or either file's name is taken by a folder.
*/
juce::Result writeLabelledData (const juce::File& folder, const std::vector<Item>& items,
                                const std::vector<Tag>& instrumentTags);

/** "Export lists by instrument": one list per instrument into an existing folder. A file that
    cannot be written does not keep the others from being written; its error is in the answer.
    @returns the error texts, empty when every file was written
*/
juce::StringArray writeInstrumentLists (const juce::File& folder, const std::vector<Item>& items,
                                        const std::vector<Tag>& instrumentTags);
} // namespace TrainingDataExport
