/*
 * Turns rule texts into compiled rules, evaluates them against items and passes the resulting
 * edits on to be performed. Texts come from the built-in archives and the user's folder, are
 * merged by name in a map, and are then parsed line by line into a list. Matching walks that list
 * in order under its lock and hands each hit to a visitor, which either gathers a result or
 * records pending items. Parsing takes no lock, so a list has to be filled before any other thread
 * matches against it.
 */
#include "sv_bulk_tagger_rules.h"

#include <database/cloud_item.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <search/z_search.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_data_folders.h>

#include <algorithm>

// The two rule archives, zipped from assets/rules at build time (see this folder's CMakeLists).
namespace SvRuleArchives
{
extern const unsigned char keyRules[];
extern const size_t keyRulesSize;
extern const unsigned char instrumentRules[];
extern const size_t instrumentRulesSize;
} // namespace SvRuleArchives

namespace
{
/** Splits a rule line at the commas outside double quotes. The quotes stay in the fields, since
    the search language reads them, and nothing is trimmed.
*/
juce::StringArray splitRuleFields (const juce::String& line)
{
    // With the line "kick, dry",Drums the quoted comma is kept, which gives two fields: "kick,
    // dry" with its quotes, and Drums.
    juce::StringArray fields;
    juce::String current;
    bool inQuotes = false;

    for (auto t = line.getCharPointer(); !t.isEmpty();)
    {
        const auto c = t.getAndAdvance();

        // An unclosed quote leaves this set to the end of the line, so the remaining commas no
        // longer split.
        if (c == '"')
            inQuotes = !inQuotes;

        if (c == ',' && !inQuotes)
        {
            fields.add (current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }

    // The last field has no comma after it, so it is added here, even when empty: "a," gives two
    // fields and an empty line gives one.
    fields.add (current);
    return fields;
}

/** The value of a tempo field's number, or a negative value when the text is not a plain
    decimal number (digits with at most one point, nothing else).
*/
double readRuleTempo (const juce::String& number)
{
    // Signs, exponents and spaces all fail here: "-90", "1e2" and "1.2.3" are refused, and so is a
    // lone ".", which holds no digit.
    if (number.isEmpty() || !number.containsOnly ("0123456789.") || !number.containsAnyOf ("0123456789") ||
        number.indexOfChar ('.') != number.lastIndexOfChar ('.'))
        return -1.0;

    return number.getDoubleValue();
}
} // namespace

//==============================================================================
BulkTaggerRule::BulkTaggerRule() = default;
// Defined here because the header only forward-declares ZSearchString, and destroying a unique_ptr
// to it needs the complete type.
BulkTaggerRule::~BulkTaggerRule() = default;
BulkTaggerRule::BulkTaggerRule (BulkTaggerRule&&) noexcept = default;
BulkTaggerRule& BulkTaggerRule::operator= (BulkTaggerRule&&) noexcept = default;

//==============================================================================
BulkTaggerRuleList::BulkTaggerRuleList() = default;
BulkTaggerRuleList::~BulkTaggerRuleList() = default;

// Works on one line at a time: cut the comment, split into fields, compile field 0 as the search,
// then read the other fields as tempo, tag id or tag name. Rules are appended, so several texts
// can be parsed into one list.
juce::String BulkTaggerRuleList::parse (const juce::String& text, svsdk::TagManager& tagManager,
                                        LocalSampleDatabase* database)
{
    // Errors are only written to the channel and returned: the caller decides how the user
    // hears of them (the rules loader posts one error entry per faulty text).
    int count = 0;

    // A text read without conversion may still begin with the UTF-8 byte-order mark.
    auto body = text;

    if (body[0] == (juce::juce_wchar)0xfeff)
        body = body.substring (1);

    for (auto line : juce::StringArray::fromLines (body))
    {
        // The cut is made wherever the two slashes stand, inside quotes too, and before the "tag:"
        // test, so a "tag:" in a comment does not drop its line.
        const auto comment = line.indexOf ("//");

        if (comment >= 0)
            line = line.substring (0, comment);

        line = line.trimEnd();

        if (line.isEmpty())
            continue;

        if (database == nullptr && line.contains ("tag:"))
        {
            logger.logWarning (
                "removed line containing tag: parameters: which are not supported in this context " + line);
            continue;
        }

        const auto fields = splitRuleFields (line);

        if (fields.size() < 2)
        {
            const auto error = "Error on line " + juce::String (count + 1) +
                               ". All lines must have a search string and at least one tag.  Stopping bulk "
                               "tag.  No changes were made. Line contained:" +
                               line;
            logger.log (error);
            return error;
        }

        // The rule is built locally and moved into the list only after its last field is accepted,
        // so a failing line leaves no half-filled rule behind.
        BulkTaggerRule rule;
        rule.searchText = fields[0];
        rule.expression = std::make_unique<ZSearchString> (&tagManager, nullptr);
        rule.expression->setText (rule.searchText);

        if (!rule.expression->compile (nullptr, database) || rule.expression->getRoot() == nullptr)
        {
            const auto error = "invalid search string on " + juce::String (count) + ".";
            logger.log (error);
            return error;
        }

        for (int i = 1; i < fields.size(); ++i)
        {
            const auto& field = fields[i];

            // Fields are not trimmed, so "bpm:" must follow its comma directly; with a space
            // before it the field goes to the tag name lookup instead.
            if (field.startsWith ("bpm:"))
            {
                const auto tempo = readRuleTempo (field.substring (4));

                // Accepts 10 up to but not including 1000: "bpm:999.5" passes, "bpm:9.9" and
                // "bpm:1000" do not. The -1 of an unreadable number fails as well, and since 0
                // can't pass, it stays free to mean no tempo.
                if (!(tempo >= 10.0 && tempo < 1000.0))
                {
                    const auto error = "bpm " + field + " invalid. Stopping bulk tag. No changes were made.";
                    logger.log (error);
                    return error;
                }

                rule.tempo = tempo;
            }
            else if (isUuidText (field))
            {
                const juce::Uuid tag (field);

                // An unknown id costs only that tag and a warning, so a rule may end up with no
                // tags; an unknown name below ends the parse.
                if (tagManager.containsTag (tag))
                    rule.tags.push_back (tag);
                else
                    logger.logWarning ("invalid tag id specified in config " + line);
            }
            else
            {
                const auto tag = tagManager.findTagByName (field);

                if (!tagManager.containsTag (tag))
                {
                    const auto error =
                        "Tag " + field + " not found. Stopping bulk tag. No changes were made.";
                    logger.log (error);
                    return error;
                }

                rule.tags.push_back (tag);
            }
        }

        rules.push_back (std::move (rule));
        ++count;
    }

    logger.log ("Load Complete. " + juce::String (count) + " lines loaded");
    return {};
}

//==============================================================================
juce::String BulkTaggerRuleList::load (const juce::String& text, svsdk::TagManager& tagManager,
                                       const CloudItem* contextItem)
{
    return parse (text, tagManager, contextItem != nullptr ? contextItem->getDatabase() : nullptr);
}

//==============================================================================
BulkTaggerRules::BulkTaggerRules (const BulkTaggerRuleList& list, bool flagToUse)
    : ruleList (list), flag (flagToUse)
{
    juce::ignoreUnused (flag);
}

// ruleList is bound to *ownedList, which relies on ownedList being declared first in the class. A
// null list is replaced by an empty one so that the reference has a target.
BulkTaggerRules::BulkTaggerRules (juce::UndoManager* undoManager, std::unique_ptr<BulkTaggerRuleList> list)
    : ownedList (list != nullptr ? std::move (list) : std::make_unique<BulkTaggerRuleList>()),
      ruleList (*ownedList),
      flag (false),
      givenUndoManager (undoManager)
{
}

BulkTaggerRules::BulkTaggerRules (juce::UndoManager* undoManager, const BulkTaggerRuleList& list)
    : ruleList (list), flag (false), givenUndoManager (undoManager)
{
}

BulkTaggerRules::~BulkTaggerRules() = default;

size_t BulkTaggerRules::TagUuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    // Bytes 1 and 2 give 0 * 101 + 1 = 1, then 1 * 101 + 2 = 103. Overflow wraps, which is well
    // defined for size_t.
    size_t h = 0;

    for (size_t i = 0; i < 16; ++i)
        h = h * 101 + uuid.getRawData()[i];

    return h;
}

juce::UndoManager& BulkTaggerRules::getUndoManager()
{
    if (givenUndoManager != nullptr)
        return *givenUndoManager;

    if (ownUndoManager == nullptr)
        ownUndoManager = std::make_unique<juce::UndoManager>();

    return *ownUndoManager;
}

bool BulkTaggerRules::performEdit (std::unique_ptr<juce::UndoableAction> edit)
{
    if (editPerformer)
        return editPerformer (std::move (edit));

    // The undo manager takes ownership of the raw pointer, so it is released rather than lent.
    return getUndoManager().perform (edit.release());
}

int BulkTaggerRules::getNumPendingItems (const juce::Uuid& tag) const
{
    // Uses find() because operator[] would insert an empty entry, and hasPendingItems() would then
    // answer true.
    const auto entry = matches.find (tag);
    return entry != matches.end() ? (int)entry->second.size() : 0;
}

void BulkTaggerRules::forEachRuleMatching (const CloudItem& item,
                                           const std::function<void (const BulkTaggerRule&)>& visit)
{
    // Some search nodes remember what they looked up (folder paths), so two taggers must not
    // evaluate the trees of one list at the same time.
    const std::lock_guard<std::mutex> guard (ruleList.matchLock);

    for (const auto& rule : ruleList.getRules())
    {
        auto* root = rule.expression != nullptr ? rule.expression->getRoot() : nullptr;

        if (root == nullptr || !root->matches (item))
            continue;

        // The lock is still held while visit runs, so a visitor should only collect and leave
        // slower work until this method has returned.
        logger.log ("* " + rule.searchText + " MATCHED " + item.getName());
        visit (rule);
    }
}

BulkTaggerMatch BulkTaggerRules::match (const CloudItem& item)
{
    BulkTaggerMatch result;

    forEachRuleMatching (item,
                         [&result] (const BulkTaggerRule& rule)
                         {
                             // The set drops tags that several matching rules share. Tempos
                             // overwrite each other: matching rules with 120, none and 90 give 90.
                             result.tags.insert (rule.tags.begin(), rule.tags.end());

                             if (rule.tempo != 0.0)
                                 result.tempo = rule.tempo;
                         });

    return result;
}

//==============================================================================
UcRulesLoader::UcRulesLoader (svsdk::TagManager& catalogue) : tagManager (catalogue) {}

UcRulesLoader::~UcRulesLoader() = default;

void UcRulesLoader::loadBuiltInRules()
{
    loadRules (SvRuleArchives::keyRules, SvRuleArchives::keyRulesSize, keyRules, false);
    loadRules (SvRuleArchives::instrumentRules, SvRuleArchives::instrumentRulesSize, instrumentRules, true);
}

// Each text is parsed on its own, so an error in one is posted and the next is still read. No
// database is passed, so lines holding "tag:" are dropped.
void UcRulesLoader::loadRules (const void* zipData, size_t zipSize, BulkTaggerRuleList& list,
                               bool includeUserRules)
{
    auto texts = readZippedRuleTexts (zipData, zipSize);

    if (includeUserRules)
        addUserRuleTexts (texts);

    logger.log ("loaded rules, count = " + juce::String ((int)texts.size()));

    // The map yields texts in name order, which fixes the order of the rules and so which tempo
    // wins in match().
    for (const auto& [name, text] : texts)
    {
        const auto error = list.parse (text, tagManager, nullptr);

        if (error.isNotEmpty())
            LogEvent ({}, Criticality::error, error + " processing " + name, "sv_bulk_tagger", __LINE__)
                .post();
    }
}

UcRulesLoader::RuleTextMap UcRulesLoader::readZippedRuleTexts (const void* zipData, size_t zipSize)
{
    RuleTextMap texts;

    if (zipData == nullptr || zipSize == 0)
        return texts;

    // The stream reads the caller's memory without copying it, and the archive refers to the
    // stream, so the data must stay valid until this method returns.
    juce::MemoryInputStream stream (zipData, zipSize, false);
    juce::ZipFile archive (stream);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry == nullptr || !entry->filename.endsWithIgnoreCase ("txt"))
            continue;

        // The key is the entry's whole path in the archive, while user files are keyed by bare
        // name, so a user file replaces only an entry at the archive's top level.
        if (std::unique_ptr<juce::InputStream> entryStream{archive.createStreamForEntry (i)})
            texts[entry->filename.toLowerCase()] = entryStream->readEntireStreamAsString();
    }

    return texts;
}

void UcRulesLoader::addUserRuleTexts (RuleTextMap& texts)
{
    const auto folder = getUserRulesFolder();
    juce::Array<juce::File> found;

    if (folder.isDirectory())
        found = folder.findChildFiles (juce::File::findFiles, true, "*.txt", juce::File::FollowSymlinks::noCycles);

    if (found.isEmpty())
    {
        logger.log ("no user rules");
        return;
    }

    // Directory order is arbitrary; files of the same name in different folders replace each
    // other in the order of their paths.
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });

    for (const auto& file : found)
    {
        if (!file.getFileName().endsWithIgnoreCase ("txt"))
            continue;

        // Assignment replaces an earlier text of the same lower-cased name, built-in ones
        // included: of a/Drums.txt and b/drums.TXT, the second is kept.
        texts[file.getFileName().toLowerCase()] = file.loadFileAsString();
        logger.log ("loaded rules: " + file.getFullPathName());
    }
}

juce::File UcRulesLoader::getUserRulesFolder()
{
    // Only names the folder and does not create it; addUserRuleTexts() treats a missing one as
    // holding no rules.
    return zel::getUserAppDataFolder().getChildFile ("rules");
}
