/*
 * Fills page items from XML, the product catalogue or a collection record, and turns them into a
 * saved form and back. The catalogue path runs through setProduct(), which the XML reader calls
 * before it applies the element's own attributes. Saving and reading have one template each,
 * writeSavedForm() and readSavedForm(), which reach their storage only through a callback, so the
 * JSON object and the value tree hold the same keys. The product database pointer is not part of
 * that form, so an item read back has it null.
 */
#include "sv_page_linkable_item.h"

#include <api/product_information_database.h>
#include <api/sv_collection_row.h>
#include <browser/sv_custom_url_handler.h>
#include <foundation/sv_log_event.h>

#include <juce_data_structures/juce_data_structures.h>

#include <limits>

namespace
{
constexpr const char* logSource = "sv_page_linkable_item";

const juce::Identifier treeType{"SvPageLinkableItem"};

// The saved form's keys, shared by the JSON object and the tree.
namespace Keys
{
const juce::Identifier productOrCollection{"productOrCollection"};
const juce::Identifier productId{"productId"};
const juce::Identifier collectionId{"collectionId"};
const juce::Identifier releasedAtAsTime{"releasedAtAsTime"};
} // namespace Keys

constexpr const char* productKind = "product";
constexpr const char* collectionKind = "collection";

/** The texts of the saved form, key by key. */
template <typename Item, typename Visit> void forEachText (Item& item, Visit&& visit)
{
    // Item is deduced as const when saving and as mutable when reading, so this one list serves
    // both directions: a text added here is written and restored together.
    visit ("link", item.link);
    visit ("secondaryLink", item.secondaryLink);
    visit ("image", item.image);
    visit ("coverImage", item.coverImage);
    visit ("coverImageBig", item.coverImageBig);
    visit ("bannerImage", item.bannerImage);
    visit ("subtitle", item.subtitle);
    visit ("title", item.title);
    visit ("iconName", item.iconName);
    // The key differs from the member's name; changing it would leave the demo link of forms
    // already saved unread.
    visit ("demoUrl", item.demoLink);
    visit ("author", item.author);
    visit ("authorImage", item.authorImage);
}

/** Leading decimal digits after optional blanks and a sign, held within int; 0 otherwise. */
int readInteger (const juce::String& text)
{
    // The text is read as 64 bits and limited before the cast, so "3000000000" gives 2147483647
    // instead of wrapping to a negative number.
    return (int)juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                           text.getLargeIntValue());
}

// The line comes from the caller's __LINE__, so the event points at the check that failed and not
// at this helper.
void logWarning (int line, const juce::String& message, const juce::String& data)
{
    LogEvent ({}, Criticality::warning, message, logSource, line).withAdditionalData (data).post();
}

/** Writes the saved form through a setter of (key, value), for both the object and the tree. */
template <typename Set> void writeSavedForm (const SvPageLinkableItem& item, Set&& set)
{
    // The collection is tested first, so an item holding both ids is saved as a collection and its
    // product number is not written. A bare link writes no kind at all.
    if (item.isCollection())
    {
        set (Keys::productOrCollection, collectionKind);
        set (Keys::collectionId, item.collectionId.toString()); // 32 lower-case digits, no dashes
    }
    else if (item.isProduct())
    {
        set (Keys::productOrCollection, productKind);
        set (Keys::productId, item.productId);
    }

    forEachText (item,
                 [&] (const char* key, const juce::String& text) { set (juce::Identifier (key), text); });
    set (Keys::releasedAtAsTime, item.releasedAt);
}

/** Reads the saved form through a getter of (key) -> var, void when the key is missing. */
template <typename Get> SvPageLinkableItem readSavedForm (Get&& get)
{
    SvPageLinkableItem item;
    // A missing kind becomes an empty text that matches neither branch, which leaves a bare link:
    // product -1 and a null collection.
    const auto kind = get (Keys::productOrCollection).toString();

    if (kind == productKind)
    {
        const auto id = get (Keys::productId);
        // A void var would convert to 0, which isProduct() takes for a product number, so a
        // missing id is mapped to -1 explicitly.
        item.productId = id.isVoid() ? -1 : (int)id;
    }
    else if (kind == collectionKind)
    {
        // A missing or empty id gives a null Uuid, so the item then does not count as a
        // collection.
        item.collectionId = juce::Uuid (get (Keys::collectionId).toString());
    }

    forEachText (item, [&] (const char* key, juce::String& text)
                 { text = get (juce::Identifier (key)).toString(); });

    const auto released = get (Keys::releasedAtAsTime);
    item.releasedAt = released.isVoid() ? 0 : (juce::int64)released;
    return item;
}
} // namespace

//==============================================================================
SvPageLinkableItem SvPageLinkableItem::fromXml (const juce::XmlElement& element,
                                                ProductInformationDatabase* products)
{
    SvPageLinkableItem item;
    item.productInformation = products;
    item.productId = element.hasAttribute ("id") ? readInteger (element.getStringAttribute ("id")) : -1;

    // Attributes that are absent keep what the product gave.
    if (item.productId != -1 && products != nullptr)
        item.setProduct (item.productId, *products);

    item.link = element.getStringAttribute ("url", item.link);
    // Takes no fallback from the catalogue: for a product without "img" this stays empty, and
    // getImage() then chooses among the cover and banner images.
    item.image = element.getStringAttribute ("img");
    // Must follow the line that reads the image, which is its fallback.
    item.iconName = element.getStringAttribute ("icon", item.image);
    item.demoLink = element.getStringAttribute ("demo", item.demoLink);
    item.title = element.getStringAttribute ("text", item.title);
    // With text="A" and title="B" the title ends as "B"; with only "text" it is "A"; with neither,
    // the catalogue's title stays.
    item.title = element.getStringAttribute ("title", item.title);
    item.subtitle = element.getStringAttribute ("subtitle", item.subtitle);

    if (item.link.isEmpty() || (item.title.isEmpty() && item.image.isEmpty()))
        logWarning (__LINE__, "invalid SvPageLinkableItem", item.title + " " + item.image);

    return item;
}

// Number -1 gives an empty item, because setProduct() returns before it touches a field.
SvPageLinkableItem SvPageLinkableItem::fromProduct (int newProductId, ProductInformationDatabase& products)
{
    SvPageLinkableItem item;
    item.setProduct (newProductId, products);
    return item;
}

SvPageLinkableItem SvPageLinkableItem::fromCollection (const SvCollectionRow& collection)
{
    SvPageLinkableItem item;
    item.collectionId = collection.id;
    item.link = makeCollectionLink (collection.id);
    item.title = collection.name;
    item.subtitle = collection.description;
    item.author = collection.author;
    item.authorImage = collection.authorImageUrl;
    item.image = collection.imageUrl.get();
    return item;
}

// Overwrites the fields it fills even where the catalogue has only an empty text, so it has to run
// before any values meant to override them. The item's own image, icon name, author and collection
// id are left as they were.
void SvPageLinkableItem::setProduct (int newProductId, ProductInformationDatabase& products)
{
    if (newProductId == -1)
    {
        logWarning (__LINE__, "product not found", juce::String (newProductId));
        return;
    }

    productId = newProductId;
    productInformation = &products;

    const ProductInfo product (newProductId, products);
    // A pack without a demo song offers no demo button: its link would play nothing.
    demoLink = product.getProductString ("demosong").isNotEmpty() ? makePlayPreviewLink (newProductId)
                                                                  : juce::String();
    link = makeProductLink (newProductId, juce::Uuid::null());
    title = product.getProductTitle();
    coverImage = product.getCoverImageUrl();
    coverImageBig = product.getProductString ("coverImageBigUrl");
    bannerImage = product.getBannerImageUrl();
    subtitle = product.getLabelName();
    secondaryLink = makeLabelPageLink (product.getLabelId());
    releasedAt = product.getReleaseDate();
}

juce::String SvPageLinkableItem::getImage (int kind) const
{
    // The item's own image wins for every kind, so the kind matters only when none was given.
    if (image.isNotEmpty())
        return image;

    // With no cover, big cover "b.png" and banner "n.png": kind 1 gives an empty text, since it
    // has no fallback, kinds 2 and 3 give "b.png", and any other kind gives "n.png".
    switch (kind)
    {
        case 1:
            return coverImage;
        case 2:
            return coverImageBig.isNotEmpty() ? coverImageBig : coverImage;
        case 3:
            if (coverImage.isNotEmpty())
                return coverImage;

            return coverImageBig.isNotEmpty() ? coverImageBig : bannerImage;
        default:
            return bannerImage;
    }
}

//==============================================================================
juce::var SvPageLinkableItem::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    writeSavedForm (*this, [&] (const juce::Identifier& key, const juce::var& value)
                    { object->setProperty (key, value); });
    // The var shares ownership by reference count, so the unique_ptr has to let go here or the
    // object would be deleted twice.
    return juce::var (object.release());
}

SvPageLinkableItem SvPageLinkableItem::fromJson (const juce::var& json)
{
    auto* object = json.getDynamicObject();

    // Arrays are objects to juce::var too; only a plain object is a saved item.
    if (object == nullptr || json.isArray())
        return {};

    // A missing key is reported as a void var, which is how readSavedForm() tells "not saved" from
    // a saved 0.
    return readSavedForm ([object] (const juce::Identifier& key)
                          { return object->hasProperty (key) ? object->getProperty (key) : juce::var(); });
}

juce::ValueTree SvPageLinkableItem::toValueTree() const
{
    // Its properties are set without an undo manager, so saving an item adds no undo step.
    juce::ValueTree tree (treeType);
    writeSavedForm (*this, [&] (const juce::Identifier& key, const juce::var& value)
                    { tree.setProperty (key, value, nullptr); });
    return tree;
}

SvPageLinkableItem SvPageLinkableItem::fromValueTree (const juce::ValueTree& tree)
{
    // An invalid tree has no type, so it ends here as well.
    if (!tree.hasType (treeType))
        return {};

    return readSavedForm ([&tree] (const juce::Identifier& key)
                          { return tree.hasProperty (key) ? tree.getProperty (key) : juce::var(); });
}
