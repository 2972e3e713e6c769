#include "server_queue_action.h"

#include "sv_sync_ids.h"

#include <foundation/sv_bounded_xml_reader.h>

ServerQueueAction::~ServerQueueAction() = default;

//==============================================================================
ServerQueueAction::RowFate ServerQueueAction::getRowFate (int outcome) noexcept
{
    switch (outcome)
    {
        case 0:
            return RowFate::remove; // success
        case 2:
            return RowFate::remove; // rejected
        case 4:
            return RowFate::keep; // cancelled
        default:
            return RowFate::retryLater;
    }
}

bool ServerQueueAction::reportProgress (double fraction)
{
    if (progressCallback)
        return progressCallback (this, fraction);

    return true;
}

//==============================================================================
juce::String ServerQueueAction::toStoredText() const
{
    return treeToStoredText (serialise());
}

juce::String ServerQueueAction::treeToStoredText (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return xml->toString(); // the default format: declaration, wrap at 60, CR LF

    return {};
}

juce::ValueTree ServerQueueAction::treeFromStoredText (const juce::String& storedText)
{
    // The parser makes what it can of a cut-off text ("<n" gives an element n); such a text must
    // not turn into an action with missing values. The bounded reader refuses any text whose
    // elements are not all closed, as well as any that would not parse cleanly.
    return readBoundedXmlValueTree (storedText);
}

//==============================================================================
juce::String ServerQueueAction::uuidToText (const juce::Uuid& uuid)
{
    return uuid.toDashedString().toLowerCase();
}

juce::Uuid ServerQueueAction::uuidFromText (const juce::var& storedValue)
{
    // juce::Uuid reads the hexadecimal digits and skips the dashes; a text with fewer than 32
    // digits would otherwise give a part-filled uuid, which must never reach the server.
    const auto text = storedValue.toString();
    const auto digits = text.retainCharacters ("0123456789abcdefABCDEF");

    if (digits.length() != 32 || text.removeCharacters ("-").length() != 32)
        return juce::Uuid::null();

    return juce::Uuid (digits);
}

void ServerQueueAction::appendUuidChildren (juce::ValueTree& parent, const juce::Identifier& childType,
                                            const std::vector<juce::Uuid>& uuids)
{
    for (auto& uuid : uuids)
    {
        juce::ValueTree child (childType);
        child.setProperty (SyncIds::uuid, uuidToText (uuid), nullptr);
        parent.appendChild (child, nullptr);
    }
}

std::vector<juce::Uuid> ServerQueueAction::readUuidChildren (const juce::ValueTree& parent)
{
    std::vector<juce::Uuid> uuids;
    uuids.reserve ((size_t)parent.getNumChildren());

    for (const auto& child : parent)
        uuids.push_back (uuidFromText (child.getProperty (SyncIds::uuid)));

    return uuids;
}
