#include "sv_collection_row.h"

namespace
{
    /** The first direct child of exactly this name: the service's tag names are case-sensitive,
        and JUCE's own lookup is not.
    */
    const juce::XmlElement* firstChild (const juce::XmlElement& element, const char* name)
    {
        for (auto* child : element.getChildIterator())
            if (child->getTagName() == name)
                return child;

        return nullptr;
    }

    juce::String childText (const juce::XmlElement& element, const char* name)
    {
        if (auto* child = firstChild (element, name))
            return child->getAllSubText();

        return {};
    }

    bool childIsTrue (const juce::XmlElement& element, const char* name)
    {
        return childText (element, name) == "true";
    }

    /** Leading decimal digits after optional blanks and an optional sign; 0 when there are
        none.
    */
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

    juce::int64 childInteger (const juce::XmlElement& element, const char* name, juce::int64 whenMissing)
    {
        if (auto* child = firstChild (element, name))
            return leadingInteger (child->getAllSubText());

        return whenMissing;
    }

    juce::Uuid uuidFromText (const juce::String& text)
    {
        return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
    }
}

//==============================================================================
juce::String SvCollectionRow::SharedText::get() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return text;
}

void SvCollectionRow::SharedText::set (const juce::String& newText)
{
    // The old text is released outside the lock, so a reader never waits on a deallocation.
    juce::String old (newText);

    {
        const juce::SpinLock::ScopedLockType guard (lock);
        std::swap (text, old);
    }
}

//==============================================================================
juce::String SvCollectionRow::visibilityToWord (int visibility)
{
    switch (visibility)
    {
        case publicVisibility:  return "public";
        case curatedVisibility: return "curated";
        default:                return "private";
    }
}

int SvCollectionRow::visibilityFromWord (const juce::String& word)
{
    if (word == "public")
        return publicVisibility;

    if (word == "curated")
        return curatedVisibility;

    return privateVisibility;
}

SvCollectionRow SvCollectionRow::readXml (const juce::XmlElement& element)
{
    SvCollectionRow row;

    row.id = uuidFromText (childText (element, "uuid"));
    row.versionNumber = childInteger (element, "version", -1);
    row.deleted = childInteger (element, "deleted_at", 0) > 0;
    row.name = childText (element, "name");
    row.description = childText (element, "description");
    row.author = childText (element, "author");
    row.authorImageUrl = childText (element, "author_image_url").trim();
    row.updatedAt = childInteger (element, "updated_at", 0);

    if (auto* tagList = firstChild (element, "tags"))
        for (auto* tag : tagList->getChildIterator())
            for (auto* field : tag->getChildIterator())
                if (field->getTagName() == "uuid")
                    row.tags.push_back (uuidFromText (field->getAllSubText()));

    if (auto* keywordList = firstChild (element, "keywords"))
        for (auto* keyword : keywordList->getChildIterator())
            row.keywords.add (keyword->getAllSubText());

    row.userImage = childIsTrue (element, "user_image");
    row.owned = childIsTrue (element, "owned");
    row.favourited = childIsTrue (element, "favourited");

    // The service counts places from 1; a collection it has not placed goes after the others.
    const auto positionText = childText (element, "position");
    row.position = positionText.isEmpty() ? 1000 : positionText.getIntValue() - 1;

    row.shared = visibilityFromWord (childText (element, "acl"));
    row.userFavouritesList = childIsTrue (element, "user_favourites");
    row.forceRefresh = false;

    if (privateImageAddress (element).isEmpty())
        row.imageUrl.set (childText (element, "public_image_url"));

    return row;
}

juce::String SvCollectionRow::privateImageAddress (const juce::XmlElement& element)
{
    return childText (element, "private_image_url");
}
