/*
 * Turns the Maschine group items of a selection into saved drum kits and counts what went wrong.
 * convertSelection() claims the running flag, resets the counts and hands two callbacks to the
 * items operation. Each item then goes through convertItem(), which builds the kit with
 * convertGroup(), one convertPad() per reference, and saves it. showSummary() ends the run by
 * releasing the flag and reporting the counts. Flag and counts are atomic because the worker
 * thread and the message thread both use them.
 */
#include "sv_maschine_file_decoder.h"
#include "sv_maschine_group_references.h"

#include <database/local_sample_database.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

namespace
{
// The result holds at least one piece, so convertPad() can take the last one without a test. Empty
// pieces are kept: "a//b" gives "a", "" and "b".
juce::StringArray splitAtSlashes (const juce::String& text)
{
    juce::StringArray pieces;
    int start = 0;

    for (;;)
    {
        const auto slash = text.indexOfChar (start, '/');

        if (slash < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }

        pieces.add (text.substring (start, slash));
        start = slash + 1;
    }
}
} // namespace

//==============================================================================
MaschineFileDecoder::MaschineFileDecoder (std::function<juce::File()> desktopFolderToUse)
    : desktopFolder (std::move (desktopFolderToUse))
{
    if (desktopFolder == nullptr)
        desktopFolder = [] { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); };
}

bool MaschineFileDecoder::isMaschineGroup (const CloudItem& item)
{
    // The comparison is case-sensitive, so an extension of "MXGRP" is not taken.
    return item.isValid() && item.getFileExtension() == "mxgrp";
}

juce::File MaschineFileDecoder::getOutputFolder() const
{
    const auto desktop = desktopFolder();
    // Without a desktop path the empty File is returned, which convertItem() reports as an issue
    // for each group.
    return desktop.getFullPathName().isEmpty() ? juce::File() : desktop.getChildFile ("SonivaultDrumkits");
}

juce::String MaschineFileDecoder::getKitFileName (const juce::String& groupName)
{
    const auto dot = groupName.lastIndexOfChar ('.');
    // Only the last extension goes: "Kit.v2.mxgrp" becomes "Kit.v2.svdk", and "a/b.mxgrp" becomes
    // "a_b.svdk".
    const auto name = (dot >= 0 ? groupName.substring (0, dot) : groupName).replaceCharacter ('/', '_') + ".svdk";
    return name == "." || name == ".." ? juce::String() : name;
}

//==============================================================================
void MaschineFileDecoder::convertSelection (const StartItemsOperation& startOperationOnSelection)
{
    // exchange() tests and sets the flag in one step, so two callers cannot both start a run.
    if (running.exchange (true))
    {
        log.log ("a conversion is already under way: this one is not started");
        return;
    }

    // Reset only once the flag is held, so a refused call leaves the counts of the run under way
    // alone.
    convertedCount = 0;
    issueCount = 0;

    const auto folder = getOutputFolder();

    // A folder that cannot be made is logged but does not end the run; the items still go through
    // convertItem().
    if (folder == juce::File() || ! folder.isDirectory())
        if (folder == juce::File() || ! folder.createDirectory().wasOk())
            logAnalyticsEvent ("maschine_file_decoder", 32, 1, "couldn't create directory to save new drumkits.");

    log.log ("---Starting Conversion---");

    // The folder is captured by value because the callback is used after this function has
    // returned. Both callbacks hold this, so the decoder must outlive the operation.
    auto perItem = [this, folder] (CloudItem* item)
    {
        if (item != nullptr)
            convertItem (*item, folder);
    };

    auto onComplete = [this] { showSummary(); };

    // A refused operation brings no completion callback, so the flag is released here; otherwise
    // every later run would be turned away.
    if (startOperationOnSelection == nullptr || ! startOperationOnSelection (std::move (perItem), std::move (onComplete)))
        running = false;
}

void MaschineFileDecoder::convertItem (const CloudItem& item, const juce::File& folder)
{
    // Other items of the selection are passed over without being logged or counted.
    if (! isMaschineGroup (item))
        return;

    auto kit = convertGroup (item);
    const auto fileName = getKitFileName (item.getName());

    if (folder == juce::File() || fileName.isEmpty())
    {
        log.log ("mxgrp: " + item.getName() + " has no place for its kit file.");
        ++issueCount;
        return;
    }

    const auto target = folder.getChildFile (fileName);

    if (kit.saveTo (target))
    {
        // One group can raise both counts: a kit with a single unfound sample is still saved,
        // giving one conversion and one issue.
        ++convertedCount;
        return;
    }

    log.log ("mxgrp: " + item.getName() + " kit file could not be written: " + target.getFullPathName());
    ++issueCount;
}

void MaschineFileDecoder::showSummary()
{
    running = false;

    const auto title = issueCount < 1 ? juce::String ("Processing Complete") : juce::String ("Processing Complete WITH ISSUES");
    auto text = "Items converted: [" + juce::String (convertedCount.load()) + "]. ";

    // With three kits and one issue the text reads "Items converted: [3]. Issue count: [1]. See
    // log for details."
    if (issueCount >= 1)
        text << "Issue count: [" << juce::String (issueCount.load()) << "]. ";

    text << "See log for details.";

    if (auto* notifier = SvNotify::getInstance())
        notifier->notify (0, SvNotify::kindInformation, title, text, 0);
}

//==============================================================================
RavuKit MaschineFileDecoder::convertGroup (const CloudItem& groupItem)
{
    const auto name = groupItem.getName();
    log.log ("Converting: " + name);

    RavuKit kit;

    // An invalid item gives a blank kit and is not counted as an issue.
    if (! groupItem.isValid())
        return kit;

    const auto file = groupItem.getFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        log.log ("mxgrp: " + name + " File has not been downloaded.");
        ++issueCount;
        return kit;
    }

    const auto references = findWavReferences (file);

    // The excess counts as one issue however large it is. With 20 references, the first 16 fill
    // pads 0 to 15 and the last four are dropped.
    if (references.size() > RavuKit::numPads)
    {
        log.log ("mxgrp: " + name + " found more than 16 wav strings.");
        ++issueCount;
    }

    for (int i = 0; i < std::min (RavuKit::numPads, references.size()); ++i)
        convertPad (groupItem, references[i], *kit.getPad (i));

    const auto length = name.length();
    // Cuts the six characters of ".mxgrp": "Kick.mxgrp" has 10, so the first 4 remain as "Kick". A
    // name of six characters or fewer leaves the kit's name empty.
    kit.setName (length > 6 ? name.substring (0, length - 6) : juce::String());
    kit.getRecord()["notes"] = "Auto Generated by Sonivault";

    log.log ("completed found [" + juce::String (references.size()) + "] wav references which have been converted to pads.");
    return kit;
}

juce::StringArray MaschineFileDecoder::findWavReferences (const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    return findMaschineWavReferences (*stream);
}

void MaschineFileDecoder::convertPad (const CloudItem& groupItem, const juce::String& reference, RavuKitPad& pad)
{
    const auto pieces = splitAtSlashes (reference);
    // For "Drums/808/Kick.wav" the file name is "Kick.wav" and the folder name "808"; folders
    // further up play no part in the search. A bare "Kick.wav" searches with an empty folder name.
    const auto fileName = pieces[pieces.size() - 1];
    const auto folderName = pieces.size() >= 2 ? pieces[pieces.size() - 2] : juce::String();
    const auto groupName = groupItem.getName();

    auto* database = groupItem.getDatabase();
    const auto matches = database != nullptr ? database->findItemsByNameAndFolder (fileName, folderName)
                                             : std::vector<juce::Uuid>();

    // An item without a database ends here too. The pad keeps the file name and the full reference
    // in its notes, so the user can see which sample is absent.
    if (matches.empty())
    {
        log.log ("mxgrp: " + groupName + " cannot find sample for: " + folderName + "/" + fileName);
        ++issueCount;
        pad.setFilename (fileName);
        pad.setNotes ("Could not find this item in Sonivault DB " + reference);
        return;
    }

    // The first match is the fallback and stays chosen unless a match of the group's own product
    // is found below.
    auto chosen = CloudItem::forUuid (database, matches.front());

    if (matches.size() > 1)
    {
        log.log ("mxgrp: " + groupName + " two samples in DB match: " + folderName + "/" + fileName);
        const auto productId = groupItem.getProductId();
        bool sameProduct = false;

        for (const auto& uuid : matches)
        {
            auto candidate = CloudItem::forUuid (database, uuid);

            // The first match with the group's product wins and ends the search, and the pad then
            // gets no note. Several matches are logged but not counted as an issue.
            if (candidate.getProductId() == productId)
            {
                chosen = candidate;
                sameProduct = true;
                break;
            }
        }

        // With three matches and none of the group's product, the note ends in "Chose Item 1 of
        // 3".
        if (! sameProduct)
            pad.setNotes ("File matched multiple items in Sonivault. Chose Item 1 of " + juce::String ((int)matches.size()));
    }

    // The name comes from the library item, not from the reference. Fingerprint and uuid are set
    // only on this path, so a pad without a match has neither set here.
    pad.setFilename (chosen.getName());
    pad.setFingerprint (chosen.getHash());
    pad.setItemUuid (chosen.getUuid());
}
