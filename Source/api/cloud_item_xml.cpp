#include "cloud_item_xml.h"

namespace
{
    /** The first direct child of exactly that name (JUCE's own lookup ignores letter case). */
    const juce::XmlElement* child (const juce::XmlElement& element, const char* name)
    {
        for (auto* c : element.getChildIterator())
            if (c->getTagName() == name)
                return c;

        return nullptr;
    }

    juce::String childText (const juce::XmlElement& element, const char* name, const juce::String& fallback = {})
    {
        if (auto* c = child (element, name))
            return c->getAllSubText();

        return fallback;
    }

    juce::Uuid uuidFromText (const juce::String& text)
    {
        return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
    }

    /** Leading decimal digits after an optional sign; 0 when there are none. */
    juce::int64 leadingInteger (const juce::String& text)
    {
        auto t = text.trimStart().getCharPointer();
        bool negative = false;

        if (*t == '-' || *t == '+')
            negative = (t.getAndAdvance() == '-');

        juce::int64 value = 0;

        while (t.isDigit())
            value = value * 10 + (juce::int64) (t.getAndAdvance() - '0');

        return negative ? -value : value;
    }

    /** The service writes favourite times as "2024-03-01 12:34:56 +0000"; the record keeps
        them as milliseconds since 1970, which is what the library stores.
    */
    juce::String normaliseFavouriteTime (const juce::String& text)
    {
        if (! text.containsChar ('-'))
            return text;

        const auto space = text.indexOfChar (' ');
        auto iso = space < 0 ? text : text.replaceSection (space, 1, "T");
        iso = iso.removeCharacters (" ");
        return juce::String (juce::Time::fromISO8601 (iso).toMilliseconds());
    }

    void readNamedValues (const juce::XmlElement* holder, CloudItemAttributeMap& target)
    {
        if (holder == nullptr)
            return;

        for (auto* child : holder->getChildIterator())
        {
            const auto key = child->getStringAttribute ("name");

            if (key.isEmpty())
                continue;

            auto value = child->getAllSubText();

            if (key == "favourite_added_date")
                value = normaliseFavouriteTime (value);

            target[key] = value;
        }
    }
}

CloudItemData readCloudItemXml (const juce::XmlElement* element)
{
    CloudItemData record;

    if (element == nullptr)
        return record;

    const auto& e = *element;

    record.uuid = uuidFromText (childText (e, "uuid"));
    record.flags = leadingInteger (childText (e, "flags", "0"));
    record.parentUuid = uuidFromText (childText (e, "parent_uuid"));
    record.isDirectory = childText (e, "directory", "false") == "true";
    record.description = childText (e, "description");
    record.bpm = childText (e, "bpm");
    record.name = childText (e, "name");

    if (auto* deleted = child (e, "deleted"))
        record.deleted = deleted->getAllSubText() == "true" ? 1 : 0;
    else
        record.deleted = child (e, "deleted_at") != nullptr ? 1 : 0;

    if (auto* cloudData = child (e, "cloud_data"))
        record.attributes["fingerprint"] = childText (*cloudData, "fingerprint");

    if (auto* tags = child (e, "tags"))
        for (auto* tag : tags->getChildIterator())
            if (const auto text = childText (*tag, "uuid"); text.isNotEmpty())
                record.tagUuids.push_back (juce::Uuid (text));

    readNamedValues (child (e, "attributes"), record.attributes);
    readNamedValues (child (e, "audio_attributes"), record.audioAttributes);

    return record;
}
