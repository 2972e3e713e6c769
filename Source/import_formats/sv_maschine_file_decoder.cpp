#include "sv_maschine_file_decoder.h"

#include <database/local_sample_database.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

namespace
{
constexpr int windowSize = 256;

/** UTF-8 with every malformed sequence replaced by U+FFFD: group files are outside input, and
    text that is not valid UTF-8 would make the kit's JSON writer throw.
*/
std::string makeValidUtf8 (const unsigned char* data, size_t size)
{
    std::string text;
    text.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        size_t length = 0;
        juce::uint32 minimum = 0, value = 0;

        if (lead < 0x80)       { text.push_back ((char)lead); ++i; continue; }
        if (lead >= 0xc2 && lead <= 0xdf) { length = 2; minimum = 0x80; value = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { length = 3; minimum = 0x800; value = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; minimum = 0x10000; value = lead & 0x07u; }

        size_t read = 1;

        if (length != 0)
            for (; read < length && i + read < size && (data[i + read] & 0xc0) == 0x80; ++read)
                value = (value << 6) | (data[i + read] & 0x3fu);

        const auto valid = length != 0 && read == length && value >= minimum && value <= 0x10ffff
                           && ! (value >= 0xd800 && value <= 0xdfff);

        if (valid)
            text.append (reinterpret_cast<const char*> (data + i), length);
        else
            text.append ("\xef\xbf\xbd");

        i += valid ? length : std::max<size_t> (1, read);
    }

    return text;
}

/** Raw bytes as text: a UTF-16 or UTF-8 byte-order mark is honoured, otherwise UTF-8. */
juce::String textFromBytes (const unsigned char* data, size_t size)
{
    const auto isUtf16 = size >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));

    if (isUtf16)
        return juce::String::createStringFromData (data, (int)size);

    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    const auto text = makeValidUtf8 (data, size);
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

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
    return item.isValid() && item.getFileExtension() == "mxgrp";
}

juce::File MaschineFileDecoder::getOutputFolder() const
{
    const auto desktop = desktopFolder();
    return desktop.getFullPathName().isEmpty() ? juce::File() : desktop.getChildFile ("SonivaultDrumkits");
}

juce::String MaschineFileDecoder::getKitFileName (const juce::String& groupName)
{
    const auto dot = groupName.lastIndexOfChar ('.');
    const auto name = (dot >= 0 ? groupName.substring (0, dot) : groupName).replaceCharacter ('/', '_') + ".svdk";
    return name == "." || name == ".." ? juce::String() : name;
}

//==============================================================================
void MaschineFileDecoder::convertSelection (const StartItemsOperation& startOperationOnSelection)
{
    if (running.exchange (true))
    {
        log.log ("a conversion is already under way: this one is not started");
        return;
    }

    convertedCount = 0;
    issueCount = 0;

    const auto folder = getOutputFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        if (folder == juce::File() || ! folder.createDirectory().wasOk())
            logAnalyticsEvent ("maschine_file_decoder", 32, 1, "couldn't create directory to save new drumkits.");

    log.log ("---Starting Conversion---");

    auto perItem = [this, folder] (CloudItem* item)
    {
        if (item != nullptr)
            convertItem (*item, folder);
    };

    auto onComplete = [this] { showSummary(); };

    if (startOperationOnSelection == nullptr || ! startOperationOnSelection (std::move (perItem), std::move (onComplete)))
        running = false;
}

void MaschineFileDecoder::convertItem (const CloudItem& item, const juce::File& folder)
{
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

    if (references.size() > RavuKit::numPads)
    {
        log.log ("mxgrp: " + name + " found more than 16 wav strings.");
        ++issueCount;
    }

    for (int i = 0; i < std::min (RavuKit::numPads, references.size()); ++i)
        convertPad (groupItem, references[i], *kit.getPad (i));

    const auto length = name.length();
    kit.setName (length > 6 ? name.substring (0, length - 6) : juce::String());
    kit.getRecord()["notes"] = "Auto Generated by Sonivault";

    log.log ("completed found [" + juce::String (references.size()) + "] wav references which have been converted to pads.");
    return kit;
}

juce::StringArray MaschineFileDecoder::findWavReferences (const juce::File& file)
{
    juce::StringArray references;
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return references;

    juce::BufferedInputStream input (*stream, 4096);
    static constexpr char pattern[] = ".wav";
    unsigned char window[windowSize];

    while (! input.isExhausted())
    {
        // The matcher only ever compares the byte it has just read: after a mismatch it looks for
        // a full stop from the next byte on, so the mismatching byte never starts a new match.
        int matched = 0;

        while (matched < 4)
        {
            char byte = 0;

            if (input.read (&byte, 1) != 1)
                return references;

            matched = byte == pattern[matched] ? matched + 1 : 0;
        }

        const auto end = input.getPosition();
        const auto start = std::max<juce::int64> (0, end - windowSize);

        if (! input.setPosition (start))
            return references;

        const auto numRead = input.read (window, windowSize);

        for (int i = numRead - 1; i >= 0; --i)
        {
            if (window[i] != 0x01)
                continue;

            // The byte right after the marker is not part of the reference.
            const auto first = std::min (i + 2, numRead);
            references.add (textFromBytes (window + first, (size_t)(numRead - first)));

            break;
        }
    }

    return references;
}

void MaschineFileDecoder::convertPad (const CloudItem& groupItem, const juce::String& reference, RavuKitPad& pad)
{
    const auto pieces = splitAtSlashes (reference);
    const auto fileName = pieces[pieces.size() - 1];
    const auto folderName = pieces.size() >= 2 ? pieces[pieces.size() - 2] : juce::String();
    const auto groupName = groupItem.getName();

    auto* database = groupItem.getDatabase();
    const auto matches = database != nullptr ? database->findItemsByNameAndFolder (fileName, folderName)
                                             : std::vector<juce::Uuid>();

    if (matches.empty())
    {
        log.log ("mxgrp: " + groupName + " cannot find sample for: " + folderName + "/" + fileName);
        ++issueCount;
        pad.setFilename (fileName);
        pad.setNotes ("Could not find this item in Sonivault DB " + reference);
        return;
    }

    auto chosen = CloudItem::forUuid (database, matches.front());

    if (matches.size() > 1)
    {
        log.log ("mxgrp: " + groupName + " two samples in DB match: " + folderName + "/" + fileName);
        const auto productId = groupItem.getProductId();
        bool sameProduct = false;

        for (const auto& uuid : matches)
        {
            auto candidate = CloudItem::forUuid (database, uuid);

            if (candidate.getProductId() == productId)
            {
                chosen = candidate;
                sameProduct = true;
                break;
            }
        }

        if (! sameProduct)
            pad.setNotes ("File matched multiple items in Sonivault. Chose Item 1 of " + juce::String ((int)matches.size()));
    }

    pad.setFilename (chosen.getName());
    pad.setFingerprint (chosen.getHash());
    pad.setItemUuid (chosen.getUuid());
}
