#pragma once

#include <cstddef>
#include <cstdint>

/** A four-character code as the host spells its track and interface names: the first character
    in the most significant byte. */
constexpr int32_t musicalFourCharCode (const char (&code)[5]) noexcept
{
    return (int32_t)(((uint32_t)(uint8_t)code[0] << 24) | ((uint32_t)(uint8_t)code[1] << 16) |
                     ((uint32_t)(uint8_t)code[2] << 8) | (uint32_t)(uint8_t)code[3]);
}

/** The codes of the host's musical document: the host-extension query that finds it, and the
    two tracks the guide copies. */
namespace MusicalDocumentCodes
{
/** Vendor code of the query for the document. */
constexpr int32_t vendor = musicalFourCharCode ("PreS");
/** Interface code of the query for the document. */
constexpr int32_t documentInterface = musicalFourCharCode ("IMDI");
/** The arranger track: the song's sections. */
constexpr int32_t arrangerTrack = musicalFourCharCode ("Arng");
/** The chord track. */
constexpr int32_t chordTrack = musicalFourCharCode ("Chrd");
} // namespace MusicalDocumentCodes

//==============================================================================
/** One section of the arranger track, as the document fills it. The records keep the host's
    byte layout for the fields read here, so an adapter over a host's own document can hand its
    records through; the bytes in between are the host's and are never read. */
struct MusicalArrangerItem
{
    uint8_t hostHeader[8];
    /** Quarter notes. */
    double start;
    /** Quarter notes. */
    double length;
    /** 16-bit characters ending with a zero character; only the low byte of each is a letter.
        The document owns the text; it may be null. */
    const char16_t* name;
};

/** One chord of the chord track, as the document fills it. */
struct MusicalChordItem
{
    uint8_t hostHeader[8];
    /** Quarter notes. */
    double start;
    /** Quarter notes. */
    double length;
    uint8_t hostFields[8];
    /** The chord's four bytes, kept unchanged: two bytes, then a signed 16-bit field. */
    uint8_t firstByte;
    uint8_t secondByte;
    int16_t field;
};

static_assert (offsetof (MusicalArrangerItem, start) == 8 && offsetof (MusicalArrangerItem, length) == 16 &&
               offsetof (MusicalArrangerItem, name) == 24);
static_assert (offsetof (MusicalChordItem, start) == 8 && offsetof (MusicalChordItem, firstByte) == 32 &&
               offsetof (MusicalChordItem, secondByte) == 33 && offsetof (MusicalChordItem, field) == 34);

//==============================================================================
/** A track of the document, lent out by MusicalDocument::getList until it is released. */
class MusicalDocumentList
{
public:
    /** Gives the list back to the document; it is not touched afterwards. */
    virtual void release() = 0;

    /** The number of items now. The document may change it between calls. */
    virtual int32_t getNumItems() = 0;

    /** Fills `record` for item `index`: a MusicalArrangerItem for the arranger track, a
        MusicalChordItem for the chord track. The record arrives zeroed. */
    virtual void getItem (void* record, int32_t index) = 0;

protected:
    virtual ~MusicalDocumentList() = default;
};

/** Told when the host changed a track of its document; called on a thread of the host's choice. */
class MusicalDocumentObserver
{
public:
    /** The track `trackCode` changed (MusicalDocumentCodes). */
    virtual void musicalDocumentChanged (int32_t trackCode) = 0;

protected:
    virtual ~MusicalDocumentObserver() = default;
};

/** The host's musical document, as a host that offers one answers the query with the codes of
    MusicalDocumentCodes. The host owns it; it outlives the plug-in instance that observes it. */
class MusicalDocument
{
public:
    /** The list of a track (MusicalDocumentCodes), or null when the document has no such track.
        The caller releases it. */
    virtual MusicalDocumentList* getList (int32_t trackCode) = 0;

    /** From now on the observer is told of every changed track. */
    virtual void addObserver (MusicalDocumentObserver* observer) = 0;

    /** Once this returns the observer is told nothing more. */
    virtual void removeObserver (MusicalDocumentObserver* observer) = 0;

protected:
    virtual ~MusicalDocument() = default;
};
