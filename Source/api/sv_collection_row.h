#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    One collection: a named set of items that a user owns, follows or found through search, as
    the collections store keeps it and the web service describes it.

    A plain value: copy it freely. Only imageUrl may be read and replaced from different threads
    at the same time (an image address arrives late, while the collection is on screen).

    A default record is the record of an empty collection element (see readXml()).
*/
struct SvCollectionRow
{
    /** Who may see a collection (the shared field). */
    enum Visibility : int
    {
        privateVisibility = 0,
        publicVisibility = 1,
        curatedVisibility = 2
    };

    //==============================================================================
    /** A text that is replaced as one value: a reader on another thread sees either the old
        text or the new one, never a half-written one.
    */
    class SharedText
    {
    public:
        SharedText() = default;
        SharedText (const SharedText& other) : text (other.get()) {}
        SharedText& operator= (const SharedText& other)
        {
            set (other.get());
            return *this;
        }

        juce::String get() const;
        void set (const juce::String& newText);

    private:
        mutable juce::SpinLock lock;
        juce::String text;
    };

    //==============================================================================
    juce::Uuid id{juce::Uuid::null()};
    juce::int64 versionNumber = -1; ///< the service's version of the record; -1 unknown
    bool forceRefresh = false;
    bool deleted = false;
    juce::String name, description, author, authorImageUrl;
    juce::int64 updatedAt = 0; ///< the service's time of the last change
    bool userImage = false;    ///< the cover is an image the user chose
    bool owned = false;
    int shared = privateVisibility; ///< a Visibility
    bool favourited = false;
    bool userFavouritesList = false; ///< the user's own list of favourite items
    std::vector<juce::Uuid> tags;
    juce::StringArray keywords;
    int position = 1000; ///< place in the user's list, counted from 0
    SharedText imageUrl; ///< the cover image's address

    //==============================================================================
    /** The word the service uses for a visibility: "public" for 1, "curated" for 2 and "private"
        for every other value.
    */
    static juce::String visibilityToWord (int visibility);

    /** The visibility of a word: 1 for "public", 2 for "curated", 0 for any other text. */
    static int visibilityFromWord (const juce::String& word);

    /**
        Reads one collection element of the service's answers. Only the element's direct children
        are looked at, by exact name, and only the first child of a name counts; a missing child
        leaves the default of its field. The position arrives counted from 1 and is stored counted
        from 0.

        A collection with a private image (a non-empty private_image_url) names an address that
        must be fetched to learn the image's address; that is left to the caller (see
        privateImageAddress()) and imageUrl stays empty. Otherwise imageUrl becomes the text of
        public_image_url.
    */
    static SvCollectionRow readXml (const juce::XmlElement& element);

    /** The text of the element's private_image_url (empty when there is none). */
    static juce::String privateImageAddress (const juce::XmlElement& element);
};
