/*
 * Tests a library item against the nodes of a compiled search tree. The AND, OR and NOT nodes pass
 * the item down to their operands, and the leaves answer from its name, folder path, flags,
 * attributes, tempo or product. Constructors do the work that depends only on the search text,
 * such as preparing a regex or reading a range, so that matches() can run over many items cheaply.
 * The folder and release tests also remember answers per folder while matching, which is why one
 * tree must not be evaluated on two threads at once.
 */
#include "z_search_nodes.h"

#include <database/cloud_item_shared_object.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>

#include <cstring>
#include <limits>
#include <string>

//==============================================================================
ZSearchString::SearchAND::SearchAND (std::unique_ptr<Expression> leftOperand,
                                     std::unique_ptr<Expression> rightOperand)
    : right (std::move (rightOperand)), left (std::move (leftOperand))
{
    jassert (left != nullptr && right != nullptr);
}

bool ZSearchString::SearchAND::matches (const CloudItem& item)
{
    // The right operand is asked first, and the left one only if the right matched. The order
    // affects cost, not the result.
    return right->matches (item) && left->matches (item);
}

ZSearchString::SearchOR::SearchOR (std::unique_ptr<Expression> leftOperand,
                                   std::unique_ptr<Expression> rightOperand)
    : right (std::move (rightOperand)), left (std::move (leftOperand))
{
    jassert (left != nullptr && right != nullptr);
}

bool ZSearchString::SearchOR::matches (const CloudItem& item)
{
    return right->matches (item) || left->matches (item);
}

ZSearchString::SearchNOT::SearchNOT (std::unique_ptr<Expression> operandToNegate)
    : operand (std::move (operandToNegate))
{
    jassert (operand != nullptr);
}

bool ZSearchString::SearchNOT::matches (const CloudItem& item)
{
    return !operand->matches (item);
}

//==============================================================================
namespace
{
/** Prepares the caseless test of a text. */
void compileCaseless (SafeRegex& regex, const juce::String& text)
{
    // As literal text, characters such as "." or "*" in a search word stand for themselves.
    const auto result = regex.compile (text, true, SafeRegex::Syntax::literalText);
    jassert (result.wasOk()); // a literal text always compiles, short of memory
    juce::ignoreUnused (result);
}

/** Whether a text contains (or, whole, equals) the prepared text, ignoring case. */
bool matchesCaseless (const SafeRegex& regex, const juce::String& preparedText, const juce::String& text,
                      SafeRegex::Anchoring anchoring)
{
    // The assertion in compileCaseless() does nothing in a release build, so a regex that failed
    // to compile can get here; JUCE's own caseless comparison then answers instead.
    if (regex.isValid())
        return regex.matches (text, anchoring);

    return anchoring == SafeRegex::Anchoring::wholeText ? text.equalsIgnoreCase (preparedText)
                                                        : text.containsIgnoreCase (preparedText);
}
} // namespace

ZSearchString::SearchFilenameContains::SearchFilenameContains (const juce::String& textToFind)
    : text (textToFind)
{
    compileCaseless (caselessText, text);
}

bool ZSearchString::SearchFilenameContains::matches (const CloudItem& item)
{
    return text.isEmpty() ||
           matchesCaseless (caselessText, text, item.getName(), SafeRegex::Anchoring::anywhere);
}

//==============================================================================
ZSearchString::SearchFolderNameContains::SearchFolderNameContains (const juce::String& textToFind)
    : text (textToFind)
{
    compileCaseless (caselessText, text);
}

namespace
{
/** The uuid of the folder whose path an item's folder test reads. */
juce::Uuid folderOf (const CloudItem& item)
{
    // A directory is tested by its own path and any other item by its parent's, so the files of
    // one folder share one cache entry.
    return item.isDirectory() ? item.getUuid() : item.getParentUuid();
}
} // namespace

bool ZSearchString::SearchFolderNameContains::matches (const CloudItem& item)
{
    if (text.isEmpty())
        return true;

    // Comes after the empty-text test, so an empty "folder:" term accepts even a null item, while
    // a real text needs a database to supply the path.
    if (item.isNull() || item.getDatabase() == nullptr)
        return false;

    const auto folder = folderOf (item);
    auto cached = pathCache.find (folder);

    // The path is looked up with the item but stored under its folder. This holds only as long as
    // every item with the same folder uuid gets the same path. An entry is kept for the life of
    // the node, so a folder renamed during the search keeps its old path here.
    if (cached == pathCache.end())
        cached = pathCache.emplace (folder, item.getDatabase()->getFolderPaths().getFolderPath (item, false))
                     .first;

    return matchesCaseless (caselessText, text, cached->second, SafeRegex::Anchoring::anywhere);
}

//==============================================================================
ZSearchString::SearchExtensionMatches::SearchExtensionMatches (const juce::String& extensionToMatch)
    : text (extensionToMatch)
{
    compileCaseless (caselessText, text);
}

bool ZSearchString::SearchExtensionMatches::matches (const CloudItem& item)
{
    // The whole extension has to be equal, so the term must be written in the form
    // getFileExtension() returns. Unlike the name and folder tests, an empty text gets no early
    // answer and is compared like any other.
    return matchesCaseless (caselessText, text, item.getFileExtension(), SafeRegex::Anchoring::wholeText);
}

//==============================================================================
ZSearchString::SearchFilenameRegex::SearchFilenameRegex (const juce::String& pattern)
{
    // The outcome is not checked here; parseTerm() asks isValid() and drops the node if the
    // pattern is bad.
    regex.compile (pattern, false);
}

bool ZSearchString::SearchFilenameRegex::matches (const CloudItem& item)
{
    // The pattern has to cover the entire name: "regex:kick" does not match "kick 01", but
    // "regex:kick.*" does.
    return regex.matches (item.getName(), SafeRegex::Anchoring::wholeText);
}

//==============================================================================
ZSearchString::SearchFlags::SearchFlags (juce::int32 flagMask) : mask (flagMask) {}

bool ZSearchString::SearchFlags::matches (const CloudItem& item)
{
    // Widening through int64 extends the sign, so a negative mask also asks for the upper 32 flag
    // bits. All wanted bits must be set: mask 5 matches flags 7 but not 4, and mask 0 matches
    // every item.
    const auto wanted = (juce::uint64) (juce::int64)mask;
    return (item.getSyncFlag() & wanted) == wanted;
}

ZSearchString::SearchDownloadStatus::SearchDownloadStatus (int stateToMatch) : state (stateToMatch) {}

bool ZSearchString::SearchDownloadStatus::matches (const CloudItem& item)
{
    return (int)((item.getSyncFlag() >> CloudItemFlags::localFileStateShift) & 7u) == state;
}

//==============================================================================
ZSearchString::SearchContentRootOnline::SearchContentRootOnline (bool shouldBeOnline)
    : wantOnline (shouldBeOnline)
{
}

bool ZSearchString::SearchContentRootOnline::matches (const CloudItem& item)
{
    // Null items and items that are not user content count as online. The return below is the
    // exact opposite of this one, so each item matches one of the two forms.
    if (wantOnline)
        return item.isNull() || !item.isUserContent() || item.isShown();

    return !item.isNull() && item.isUserContent() && !item.isShown();
}

//==============================================================================
ZSearchString::SearchRecent::SearchRecent (int numDays) : days (juce::jmax (1, numDays)) {}

bool ZSearchString::SearchRecent::matches (const CloudItem& item)
{
    const auto now = juce::Time::currentTimeMillis();
    // Read as milliseconds, like the clock. A missing date gives 0, the start of 1970, and so
    // counts as very old.
    const auto added = readLeadingInteger (item.getAttribute ("added_date"), true);

    juce::int64 age = 0;

    // A stored date far outside the clock's range must not overflow: far in the past is old,
    // far in the future is new.
    if (__builtin_sub_overflow (now, added, &age))
        return added > now;

    // The cast keeps the product out of int, which 86400 seconds a day would overflow from 24856
    // days on. With one day, an age of 86399999 ms is 86399 s and matches, while 86400000 ms does
    // not. A date in the future has a negative age and matches.
    return (juce::int64)days * 86400 > age / 1000;
}

//==============================================================================
namespace
{
/** The leading number of a text as juce::String::getDoubleValue() reads it. JUCE's reader adds
    up the exponent in an int, which overflows past nine significant digits; such an exponent
    takes the number beyond a double's range whatever it is, so it is read as nine nines.
*/
double readLeadingNumber (const juce::String& text)
{
    auto bytes = text.toStdString();
    size_t at = 0;

    const auto skip = [&bytes, &at] (const char* characters)
    {
        // strchr() also finds the terminating zero of its list, so a zero byte in the text must be
        // excluded separately.
        while (at < bytes.size() && std::strchr (characters, bytes[at]) != nullptr && bytes[at] != 0)
            ++at;
    };

    // These skips only locate the exponent and need not be strict about the syntax;
    // getDoubleValue() decides the value at the end.
    skip (" \t\n\r\f\v");
    skip ("+-");
    skip ("0123456789.");

    if (at < bytes.size() && (bytes[at] == 'e' || bytes[at] == 'E'))
    {
        ++at;
        skip ("+-");
        // Leading zeros do not count towards the nine digits, so "1e0000000005" is left alone,
        // while "1e12345678901" becomes "1e999999999". A sign before the digits is kept.
        skip ("0");

        const auto digitsStart = at;
        skip ("0123456789");

        if (at - digitsStart > 9)
            bytes.replace (digitsStart, at - digitsStart, "999999999");
    }

    return juce::String::fromUTF8 (bytes.data(), (int)bytes.size()).getDoubleValue();
}
} // namespace

ZSearchString::SearchBpmRange::SearchBpmRange (const juce::String& value)
{
    const auto dash = value.indexOfChar ('-');

    if (dash < 0)
    {
        low = high = readLeadingNumber (value);
        // Written as a negation so that a NaN, which fails every comparison, is invalid too.
        invalid = !(low > 0.0);
    }
    else
    {
        // Either side may be empty and then reads as 0, so "-120" is the range 0 to 120. Ends
        // given in the wrong order are swapped below: "130-120" equals "120-130".
        low = readLeadingNumber (value.substring (0, dash));
        high = readLeadingNumber (value.substring (dash + 1));

        if (high < low)
            std::swap (low, high);

        invalid = (low == 0.0 && high == 0.0);
    }

    if (invalid)
        SV_LOG_EVENT ({}, Criticality::warning, "error in bpm search").post();
}

bool ZSearchString::SearchBpmRange::matches (const CloudItem& item)
{
    // An unreadable range does not fail the compile; the term lets every item through, so joined
    // by AND it narrows nothing.
    if (invalid)
        return true;

    const auto& object = item.getObject();
    // An item without an object has tempo 0 and matches only a range that starts at 0.
    const auto bpm = object != nullptr ? object->getBpm() : 0.0;
    return low <= bpm && bpm <= high;
}

//==============================================================================
namespace
{
/** Seconds as milliseconds, held at the ends of the 64-bit range rather than overflowing. */
juce::int64 secondsToMilliseconds (juce::int64 seconds)
{
    juce::int64 result = 0;

    // An end too large for milliseconds becomes the largest int64 and acts as an open end, instead
    // of wrapping to a negative time.
    if (__builtin_mul_overflow (seconds, (juce::int64)1000, &result))
        return seconds < 0 ? std::numeric_limits<juce::int64>::min()
                           : std::numeric_limits<juce::int64>::max();

    return result;
}
} // namespace

ZSearchString::SearchReleaseDate::SearchReleaseDate (const juce::String& value,
                                                     ProductInformationInterface& productDatabase)
    : products (productDatabase)
{
    // The dash is the separator and empty parts are dropped, so an end cannot be negative: "-5-10"
    // reads as 5 to 10. "1000-2000" gives 1000000 to 2000000 ms. With any other number of parts,
    // from and to keep their initial values.
    auto parts = juce::StringArray::fromTokens (value, "-", {});
    parts.removeEmptyStrings (false);

    if (parts.size() == 2)
    {
        from = secondsToMilliseconds (readLeadingInteger (parts[0], true));
        to = secondsToMilliseconds (readLeadingInteger (parts[1], true));
    }
}

bool ZSearchString::SearchReleaseDate::matches (const CloudItem& item)
{
    if (item.isNull() || item.isUserContent())
        return false;

    const auto parent = item.getParentUuid();

    // A folder that matched once answers for its other items without another product lookup.
    if (matchingFolders.count (parent) > 0)
        return true;

    const auto productId = item.getProductId();

    if (productId == -1)
        return false;

    const auto released = products.getReleaseTime (productId);

    // Both ends belong to the range.
    if (released < from || released > to)
        return false;

    // Only positive answers are remembered: the items of a folder belong to one product.
    matchingFolders.insert (parent);
    return true;
}

//==============================================================================
ZSearchString::MatchesEverything::MatchesEverything (bool resultForEveryItem) : result (resultForEveryItem) {}

bool ZSearchString::MatchesEverything::matches (const CloudItem&)
{
    return result;
}
