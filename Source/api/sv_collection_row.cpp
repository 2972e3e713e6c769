#include "sv_collection_row.h"
#include "sv_api_detail.h"

namespace
{
using sv_api_detail::exactChildText;
using sv_api_detail::firstChild;
using sv_api_detail::leadingInteger;

bool childIsTrue (const juce::XmlElement& element, const char* name)
{
    return exactChildText (element, name) == "true";
}

juce::int64 childInteger (const juce::XmlElement& element, const char* name, juce::int64 whenMissing)
{
    if (auto* child = firstChild (element, name))
        return leadingInteger (child->getAllSubText());

    return whenMissing;
}
} // namespace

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
        case publicVisibility:
            return "public";
        case curatedVisibility:
            return "curated";
        default:
            return "private";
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

    row.id = sv_api_detail::uuidFromText (exactChildText (element, "uuid"));
    row.versionNumber = childInteger (element, "version", -1);
    row.deleted = childInteger (element, "deleted_at", 0) > 0;
    row.name = exactChildText (element, "name");
    row.description = exactChildText (element, "description");
    row.author = exactChildText (element, "author");
    row.authorImageUrl = exactChildText (element, "author_image_url").trim();
    row.updatedAt = childInteger (element, "updated_at", 0);

    if (auto* tagList = firstChild (element, "tags"))
        for (auto* tag : tagList->getChildIterator())
            for (auto* field : tag->getChildIterator())
                if (field->getTagName() == "uuid")
                    row.tags.push_back (sv_api_detail::uuidFromText (field->getAllSubText()));

    if (auto* keywordList = firstChild (element, "keywords"))
        for (auto* keyword : keywordList->getChildIterator())
            row.keywords.add (keyword->getAllSubText());

    row.userImage = childIsTrue (element, "user_image");
    row.owned = childIsTrue (element, "owned");
    row.favourited = childIsTrue (element, "favourited");

    // The service counts places from 1; a collection it has not placed goes after the others.
    const auto positionText = exactChildText (element, "position");
    row.position = positionText.isEmpty() ? 1000 : positionText.getIntValue() - 1;

    row.shared = visibilityFromWord (exactChildText (element, "acl"));
    row.userFavouritesList = childIsTrue (element, "user_favourites");
    row.forceRefresh = false;

    if (privateImageAddress (element).isEmpty())
        row.imageUrl.set (exactChildText (element, "public_image_url"));

    return row;
}

juce::String SvCollectionRow::privateImageAddress (const juce::XmlElement& element)
{
    return exactChildText (element, "private_image_url");
}
