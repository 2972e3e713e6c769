/*
 * Turns selected items and instrument tags into lines of text and puts them on disk. The make
 * functions work out names, labels and lines in memory; the write functions pass those to
 * writeLines(), through which each target file goes. Nothing is remembered between calls, and
 * takesPart() asks the disk again for each list, so a sound deleted since the last export drops
 * out of the next.
 */
#include "sv_training_data_export.h"

#include <algorithm>

namespace TrainingDataExport
{
namespace
{
// In bytes. Lines gather in the stream's memory first, so a write may fail as late as the flush.
constexpr int trainingDataStreamBuffer = 16384;

// The reason carries on the prefix's sentence: "no file was chosen" gives "Could not save file, no
// file was chosen".
juce::Result trainingDataFailure (const juce::String& why)
{
    return juce::Result::fail (juce::String (saveFailurePrefix) + why);
}
} // namespace

juce::String quotePath (const juce::File& file)
{
    // A file /s/a"b.wav becomes "/s/a""b.wav"; a comma in the path stays inside the field.
    return "\"" + file.getFullPathName().replace ("\"", "\"\"") + "\"";
}

bool takesPart (const Item& item)
{
    return item.file != juce::File() && item.file.existsAsFile();
}

LabelMap makeLabels (const std::vector<Tag>& instrumentTags)
{
    LabelMap labels;

    // When a uuid comes twice, the later name wins.
    for (auto& tag : instrumentTags)
        labels[tag.uuid] = tag.name.toUpperCase();

    return labels;
}

juce::String makeListFileName (const juce::String& tagName)
{
    juce::String name;

    // "Hi/Lo Hat" loses its slash and gives "HiLo_Hat.csv".
    for (auto c : tagName)
    {
        if (c == ' ')
            name << '_';
        else if (c != '/' && c != '\\' && c >= 0x20 && c != 0x7f)
            name << juce::String::charToString (c);
    }

    // Tested after the dropping, because a name such as "./." only turns into ".." there.
    if (name.isEmpty() || name == "." || name == "..")
        return {};

    return name + ".csv";
}

//==============================================================================
juce::StringArray makeFileList (const std::vector<Item>& items)
{
    juce::StringArray lines;

    for (auto& item : items)
        if (takesPart (item))
            lines.add (quotePath (item.file));

    return lines;
}

juce::StringArray makeLabelLines (const LabelMap& labels)
{
    // The map is ordered by uuid, so the labels need a sort of their own; a vector keeps equal
    // ones.
    std::vector<juce::String> sorted;

    for (auto& [uuid, label] : labels)
        sorted.push_back (label);

    // By character codes, whatever the locale: the order must be the same on every machine.
    std::sort (sorted.begin(), sorted.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    juce::StringArray lines;

    for (auto& label : sorted)
        lines.add (label);

    return lines;
}

juce::StringArray makeDataLines (const std::vector<Item>& items, const LabelMap& labels)
{
    juce::StringArray lines;

    for (auto& item : items)
    {
        if (!takesPart (item))
            continue;

        auto line = quotePath (item.file);

        // Tags without a label are passed over: a sound tagged Kick and Loud, with only Kick in
        // the map, gives "/s/a.wav", KICK. With no label at all the line is the path alone.
        for (auto& tag : item.tagIds)
            if (const auto label = labels.find (tag); label != labels.end())
                line << ", " << label->second;

        lines.add (line);
    }

    return lines;
}

std::vector<std::pair<juce::String, juce::StringArray>>
makeInstrumentLists (const std::vector<Item>& items, const std::vector<Tag>& instrumentTags)
{
    // A vector of pairs, not a map, keeps the lists in tag order.
    std::vector<std::pair<juce::String, juce::StringArray>> lists;

    for (auto& tag : instrumentTags)
    {
        if (tag.uuid.isNull() || tag.name.isEmpty())
            continue;

        juce::StringArray paths;

        for (auto& item : items)
            if (takesPart (item) &&
                std::find (item.tagIds.begin(), item.tagIds.end(), tag.uuid) != item.tagIds.end())
                paths.add (quotePath (item.file));

        const auto fileName = makeListFileName (tag.name);

        if (paths.isEmpty() || fileName.isEmpty())
            continue;

        // "Hi/Hat" and "HiHat" both give "HiHat.csv". As two lists, the second write would replace
        // the first. A sound with both tags is listed twice.
        const auto sameFile = std::find_if (lists.begin(), lists.end(),
                                            [&fileName] (auto& list) { return list.first == fileName; });

        if (sameFile != lists.end())
            sameFile->second.addArray (paths);
        else
            lists.emplace_back (fileName, paths);
    }

    return lists;
}

//==============================================================================
juce::Result writeLines (const juce::File& target, const juce::StringArray& lines)
{
    if (target == juce::File())
        return trainingDataFailure ("no file was chosen");

    if (target.isDirectory())
        return trainingDataFailure (target.getFullPathName() + " is a folder");

    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return trainingDataFailure (made.getErrorMessage());

    // Its destructor deletes the temporary file if it is still there, so the early returns below
    // leave none behind.
    const juce::TemporaryFile temporary (target);
    bool written = false;
    juce::int64 length = 0;

    {
        // The inner scope closes the stream before the file is measured and moved; Windows may
        // refuse to move an open file.
        juce::FileOutputStream out (temporary.getFile(), trainingDataStreamBuffer);

        if (out.failedToOpen())
            return trainingDataFailure (out.getStatus().getErrorMessage());

        written = true;

        // After the first failure the && skips the remaining writes. The nullptr keeps "\n" as it
        // is.
        for (auto& line : lines)
            written = written && out.writeText (line + "\n", false, false, nullptr);

        // Flushed before the status is read, as an error in the last buffered block shows only
        // then.
        out.flush();
        length = out.getPosition();

        if (!out.getStatus().wasOk())
            return trainingDataFailure (out.getStatus().getErrorMessage());
    }

    // The system may take only part of the last buffer (a full disk, a size limit) without an
    // error the stream would keep: only a file as long as what was written counts as written.
    if (!written || temporary.getFile().getSize() != length)
        return trainingDataFailure ("could not write " + target.getFullPathName());

    if (!temporary.overwriteTargetFileWithTemporary())
        return trainingDataFailure ("could not replace " + target.getFullPathName());

    return juce::Result::ok();
}

juce::Result writeFileList (const juce::File& target, const std::vector<Item>& items)
{
    // With no item taking part, the target becomes an empty file.
    return writeLines (target, makeFileList (items));
}

juce::Result writeLabelledData (const juce::File& folder, const std::vector<Item>& items,
                                const std::vector<Tag>& instrumentTags)
{
    const auto dataFile = folder.getChildFile (dataFileName);
    const auto labelFile = folder.getChildFile (labelFileName);

    // Both names are checked before either file is written, so a folder in the place of one does
    // not leave the other renewed alone.
    if (!folder.isDirectory() || dataFile.isDirectory() || labelFile.isDirectory())
        return juce::Result::ok();

    const auto labels = makeLabels (instrumentTags);

    // Labels go first, and a failure here leaves the data file untouched. If the data then fails,
    // the new labels stay.
    if (auto result = writeLines (labelFile, makeLabelLines (labels)); result.failed())
        return result;

    return writeLines (dataFile, makeDataLines (items, labels));
}

juce::StringArray writeInstrumentLists (const juce::File& folder, const std::vector<Item>& items,
                                        const std::vector<Tag>& instrumentTags)
{
    juce::StringArray errors;

    if (!folder.isDirectory())
        return errors;

    // File names are unique here, so no list overwrites another of the same run. Lists from
    // earlier exports that have no successor stay in the folder.
    for (auto& [fileName, paths] : makeInstrumentLists (items, instrumentTags))
        if (auto result = writeLines (folder.getChildFile (fileName), paths); result.failed())
            errors.add (result.getErrorMessage());

    return errors;
}
} // namespace TrainingDataExport
