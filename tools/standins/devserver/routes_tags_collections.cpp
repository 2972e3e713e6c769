// The stand-in's tags and collections.
//
// Per user it keeps:
//   tags         one "tag" per tag: uuid, name, colour (as sent), parent_tag_uuid
//   item_tags    one "item" per tagged item (uuid), holding one "tag" (uuid) per tag it carries
//   collections  one "collection" per collection (see collectionXml for its fields), holding
//                "tag", "keyword" and "item" children, and its cover image as bytes
//   last_request the method, path and parameters (in the order sent) of the last request of
//                these routes that changed something, to see what the application sent
//
// Times are seconds since 1970. Collection pages count from 1.
//
// A demo account is given, once with its other demo figures (seedDemoCollections), its list of
// favourite items, two collections of its own and one it follows of another author, each
// holding catalogue items and a cover the stand-in draws itself: a small JPEG in a colour of
// the collection's own with its title.
//
// Other demo authors' collections live in the tree of demoAuthorsTree (seedDemoAuthorCollections),
// seen by every user in the search (the curated ones always, the public ones with "with_public")
// and the bulk lookup, "owned" false. A user who follows one (POST .../favourite.xml) gets it in
// the collection list too; the user's tree keeps the follow as a "followed" child (uuid,
// followed_at in seconds) of "followed_collections".
//
// A collection's items are "item" children (uuid, added_at in milliseconds since 1970); an item
// taken out leaves a "removed_item" (uuid, removed_at), so that the items route can list it as
// deleted to a client that asks for the changes since a time.
//
// GET /api/collections/curated.xml lists the other authors' curated collections, the store's own
// choice that its home page's "Collections" carousel shows.
//
// GET /api/tags.xml lists the system tags first (read-only, from assets/devserver/system_tags.xml:
// the tag-type roots and their trees), then the user's own tags, each in the form the tag
// catalogue reads: uuid, name, colour, read_only and parent/uuid. A user tag without a parent
// hangs below the user tags root, as on the real service.

#include "dev_server_routes.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <regex>
#include <set>

namespace
{
using namespace DevServerAnswers;

// The pattern holds one capture group, so a route path that begins its variable part with it finds
// the uuid in req.matches[1] and a later group, such as (add|remove), in req.matches[2]. Another
// group placed before it, or inside it, would shift those numbers. It accepts both letter cases,
// which is why the lookups below either ignore case or lower the text first.
const char* const uuidPattern =
    "([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})";

// Decodes the bytes as UTF-8 with their explicit length, so names with accents survive the way
// from httplib to JUCE. A regex match such as req.matches[1] can be passed as well, since it
// converts to std::string by itself.
juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int)s.size());
}

// Asks for a match of the whole string: a uuid with braces, spaces or trailing text fails, and so
// does an empty field. The request checks rely on that to refuse a missing uuid without a separate
// test.
bool isUuid (const std::string& s)
{
    // Compiled at the first call and kept, since building a std::regex costs far more than
    // matching with it, and mass requests test many uuids in a row.
    static const std::regex pattern (uuidPattern);
    return std::regex_match (s, pattern);
}

// Whole seconds, the rest cut off: 1999 milliseconds give 1. The times of a collection's items are
// in milliseconds and take currentTimeMillis directly, so the two must not be mixed without the
// factor 1000.
juce::int64 now()
{
    return juce::Time::currentTimeMillis() / 1000;
}

/** The tree that holds the other demo authors' collections. */
const char* const demoAuthorsTree = "_demo_authors";

//==============================================================================
// Form fields arrive in the query, a form-encoded body or a multipart body; httplib keeps
// the last one apart.

std::string field (const httplib::Request& req, const char* name)
{
    // A query or form-encoded value wins over a multipart part of the same name. An absent field
    // gives the same empty string as one sent empty; callers that must tell the two apart ask
    // hasField first.
    if (req.has_param (name))
        return parameter (req, name);

    if (req.has_file (name))
        return req.get_file_value (name).content;

    return {};
}

// Lets an update leave alone what was not sent and still clear what was sent empty. With field
// alone, a request that changes just a colour would also wipe the name.
bool hasField (const httplib::Request& req, const char* name)
{
    return req.has_param (name) || req.has_file (name);
}

// Collects the repeated fields with names ending in "[]", one value per occurrence: first those of
// the query or form body, then the multipart parts. No occurrence gives an empty list, not an
// error.
std::vector<std::string> fields (const httplib::Request& req, const char* name)
{
    auto values = parameters (req, name);
    // The parts sit in a multimap, so equal_range gives the whole run of parts that share this
    // name, where get_file_value would give a single one.
    const auto range = req.files.equal_range (name);

    for (auto i = range.first; i != range.second; ++i)
        values.push_back (i->second.content);

    return values;
}

/** The parameters in the order they were sent (multipart parts in name order, since httplib
    does not keep theirs).
*/
std::vector<std::pair<std::string, std::string>> orderedParameters (const httplib::Request& req)
{
    // httplib's own parameter map is sorted by name, so the order sent is lost there. This goes
    // back to the raw target and body and splits them again, with helpers from httplib's detail
    // namespace, which are internal to the library and need a look when it is updated.
    std::vector<std::pair<std::string, std::string>> result;

    const auto addPairs = [&result] (const std::string& encoded)
    {
        // Splits at '&' first and decodes afterwards, so an encoded '&' or '=' inside a value does
        // not cut it. "tag%5Bname%5D=a+b" becomes the pair "tag[name]" and "a b"; the true
        // argument turns '+' into a space.
        httplib::detail::split (encoded.data(), encoded.data() + encoded.size(), '&',
                                [&result] (const char* b, const char* e)
                                {
                                    const std::string pair (b, e);
                                    const auto equals = pair.find ('=');

                                    // The first '=' divides name from value, so "q=a=b" gives "q"
                                    // and "a=b". A piece without any '=' is left out of the
                                    // record.
                                    if (equals != std::string::npos)
                                        result.emplace_back (
                                            httplib::detail::decode_url (pair.substr (0, equals), true),
                                            httplib::detail::decode_url (pair.substr (equals + 1), true));
                                });
    };

    // The target is used because it still carries the query text; the path alone no longer does.
    const auto question = req.target.find ('?');

    if (question != std::string::npos)
        addPairs (req.target.substr (question + 1));

    // rfind with position 0 is a "starts with" test, so a content type followed by ";
    // charset=utf-8" is still taken as a form. For other types the body is not split, as a
    // multipart or binary body would yield nonsense pairs.
    if (req.get_header_value ("Content-Type").rfind ("application/x-www-form-urlencoded", 0) == 0)
        addPairs (req.body);

    // An uploaded file is recorded by its file name, as "file:cover.jpg", so that the cover's
    // bytes are not stored a second time in the user's tree. A part without a file name is an
    // ordinary field and keeps its content.
    for (auto& part : req.files)
        result.emplace_back (part.first, part.second.filename.empty() ? part.second.content
                                                                      : "file:" + part.second.filename);

    return result;
}

// Called by the change helper from within the store's modify callback, after the edit has
// succeeded, so the record becomes part of the same change of the tree.
void recordRequest (juce::ValueTree& tree, const httplib::Request& req)
{
    auto record = tree.getOrCreateChildWithName ("last_request", nullptr);
    // Without this the parameters of earlier requests would pile up below the new ones. The
    // properties need no clearing, since setting them replaces the old values.
    record.removeAllChildren (nullptr);
    record.setProperty ("method", text (req.method), nullptr);
    record.setProperty ("path", text (req.path), nullptr);

    for (auto& pair : orderedParameters (req))
    {
        juce::ValueTree parameterTree ("param");
        parameterTree.setProperty ("name", text (pair.first), nullptr);
        parameterTree.setProperty ("value", text (pair.second), nullptr);
        record.appendChild (parameterTree, nullptr);
    }
}

//==============================================================================
juce::ValueTree findByUuid (const juce::ValueTree& list, const juce::String& uuid)
{
    // Compares without regard to case and looks at the children whatever their type. The result is
    // a handle on the same data as the list, so setting a property on it changes the stored
    // record. A list that does not exist has no children and gives an invalid tree, so callers
    // need no test of their own.
    for (auto child : list)
        if (child["uuid"].toString().equalsIgnoreCase (uuid))
            return child;

    return {};
}

/** The record of that uuid in the list; when there is none, answers 404 with the message
    and gives an invalid tree.
*/
juce::ValueTree findOrAnswerNotFound (const juce::ValueTree& list, const std::string& uuid,
                                      const juce::String& message, httplib::Response& res)
{
    auto found = findByUuid (list, text (uuid));

    // The response is complete at this point; the caller has just to stop. Inside a change it does
    // so by returning false, which keeps the failed request out of "last_request".
    if (!found.isValid())
        answerError (res, 404, message);

    return found;
}

/** A new record of that type, uuid (in lower case) and name, added to the list of that name;
    when the list holds the uuid already, answers 422 and gives an invalid tree.
*/
juce::ValueTree addNewRecord (juce::ValueTree& tree, const char* listName, const char* type,
                              const std::string& uuid, const std::string& name, httplib::Response& res)
{
    // Creates the list on first use, so a new user's tree needs no preparation.
    auto list = tree.getOrCreateChildWithName (listName, nullptr);

    // Checked before anything is built, so a refused request adds no record. A deleted collection
    // remains in its list as a marked record, so its uuid still counts as taken and is answered
    // with 422.
    if (findByUuid (list, text (uuid)).isValid())
    {
        answerError (res, 422, "the " + juce::String (type) + " exists already");
        return {};
    }

    juce::ValueTree record (type);
    // Lower case here lets later code compare uuids directly after lowering the request's text, as
    // the mass and tag routes do.
    record.setProperty ("uuid", text (uuid).toLowerCase(), nullptr);
    record.setProperty ("name", text (name), nullptr);
    list.appendChild (record, nullptr);
    // The handle still points into the list after appendChild, so the caller sets the remaining
    // fields on the stored record itself.
    return record;
}

// Built from the Host header the client sent, so links lead back by the address and port it used
// to reach this server, whatever those are.
juce::String baseAddress (const httplib::Request& req)
{
    return "https://" + text (req.get_header_value ("Host"));
}

//==============================================================================
// Tags

/** The top-level tag of every user's own tags. */
const char* const userTagsRoot = "1d98ead0-398b-4b8b-bb36-e183fc45703c";

std::unique_ptr<juce::XmlElement> tagXml (const juce::ValueTree& tag, const juce::ValueTree& itemTags)
{
    // The answer gives the parent twice: parent_tag_uuid repeats what was sent, even when empty,
    // while parent/uuid is the resolved one with the user tags root as its fallback.
    auto xml = std::make_unique<juce::XmlElement> ("tag");
    addTextChild (*xml, "uuid", tag["uuid"]);
    addTextChild (*xml, "name", tag["name"]);
    addTextChild (*xml, "colour", tag["colour"]);
    addTextChild (*xml, "read_only", "false");
    addTextChild (*xml, "parent_tag_uuid", tag["parent_tag_uuid"]);

    const auto parent = tag["parent_tag_uuid"].toString();
    // isUuid comes first so that juce::Uuid is not built from arbitrary text. Malformed text, an
    // empty field and the null uuid all count as "no parent" and put the tag below the user tags
    // root.
    const auto hasParent = isUuid (parent.toStdString()) && !juce::Uuid (parent).isNull();
    addTextChild (*xml->createNewChildElement ("parent"), "uuid",
                  hasParent ? parent.toLowerCase() : juce::String (userTagsRoot));

    auto* items = xml->createNewChildElement ("cloud_item_uuids");

    // The links are stored per item, so the items of one tag are found by going through the whole
    // list. An invalid itemTags, which the delete route passes, leaves the element empty.
    for (auto item : itemTags)
        if (findByUuid (item, tag["uuid"]).isValid())
            addTextChild (*items, "uuid", item["uuid"]);

    return xml;
}

/** The system tags, read once: the repository's file when this server runs from the tree it
    was built from (tests, scripts/run-app.sh), else the copy the build places beside the
    programs. Null when neither can be read; the list then holds the user's tags only.
*/
const juce::XmlElement* systemTags()
{
    // A static set by a lambda runs once, even with requests on several threads. The outcome is
    // kept either way: when no file could be read at the first call, the list stays null until the
    // program is restarted.
    static const std::unique_ptr<juce::XmlElement> tags = []
    {
        // getChildFile takes an absolute __FILE__ as it is and resolves a relative one against the
        // working directory. From tools/standins/devserver the three parents lead up to "tools",
        // and "assets" is looked for beside it.
        const auto inRepository = juce::File::getCurrentWorkingDirectory()
                                      .getChildFile (__FILE__)
                                      .getParentDirectory() // devserver
                                      .getParentDirectory() // standins
                                      .getParentDirectory() // tools
                                      .getSiblingFile ("assets");
        const auto besideProgram =
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("assets");

        for (auto& folder : {inRepository, besideProgram})
        {
            // A missing or malformed file gives null rather than an error, and a file with another
            // root element is passed over too; either way the next folder gets its turn.
            auto xml = juce::parseXML (folder.getChildFile ("devserver").getChildFile ("system_tags.xml"));

            if (xml != nullptr && xml->hasTagName ("tags"))
                return xml;
        }

        // Written with its type because a lambda's deduced return type must be the same at both
        // returns; a bare nullptr would not compile.
        return std::unique_ptr<juce::XmlElement>();
    }();

    // The element stays owned by the static. Callers read it or copy its children, and must not
    // move a child into a tree of their own.
    return tags.get();
}

// Adds or removes one link between an item and a tag, and does nothing when the link is already as
// asked. The tree comes by value, but a ValueTree is a handle on shared data, so the caller's list
// is changed. The uuids are stored as given; the routes that add links lower them beforehand.
void setItemTag (juce::ValueTree itemTags, const juce::String& item, const juce::String& tag, bool add)
{
    auto itemTree = findByUuid (itemTags, item);

    if (!itemTree.isValid())
    {
        // Removing a tag from an item without a record changes nothing and must not leave an empty
        // record behind.
        if (!add)
            return;

        itemTree = juce::ValueTree ("item");
        itemTree.setProperty ("uuid", item, nullptr);
        itemTags.appendChild (itemTree, nullptr);
    }

    auto existing = findByUuid (itemTree, tag);

    // The test for an existing link keeps a tag from being listed twice on an item when a request
    // is repeated, which would also print it twice in the item's answer.
    if (add && !existing.isValid())
    {
        juce::ValueTree tagTree ("tag");
        tagTree.setProperty ("uuid", tag, nullptr);
        itemTree.appendChild (tagTree, nullptr);
    }
    else if (!add && existing.isValid())
    {
        // The item's record stays even when this was its last tag; it then prints as an item with
        // an empty "tags" element, the same as an item without a record.
        itemTree.removeChild (existing, nullptr);
    }
}

std::unique_ptr<juce::XmlElement> itemTagsXml (const juce::ValueTree& itemTags, const juce::String& item)
{
    // An item that was never tagged still gets a full answer, with its uuid and an empty "tags"
    // element, since the search then gives an invalid tree whose loop does not run.
    auto xml = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*xml, "uuid", item);
    auto* tags = xml->createNewChildElement ("tags");

    for (auto tag : findByUuid (itemTags, item))
        addTextChild (*tags->createNewChildElement ("tag"), "uuid", tag["uuid"]);

    return xml;
}

//==============================================================================
// Collections

/** The fields a collection starts with besides its uuid, name and description. */
void setNewCollectionFields (juce::ValueTree& c, int position, const juce::String& acl, bool userFavourites,
                             const std::string& author)
{
    // Shared by the create routes and both seeders, so that a collection has the same basic fields
    // however it came about. The seeders call it first and then overwrite some of them, such as
    // the times and the version, so it must not move below those lines.
    c.setProperty ("position", position, nullptr);
    c.setProperty ("acl", acl, nullptr);
    c.setProperty ("user_favourites", userFavourites, nullptr);
    c.setProperty ("author", text (author), nullptr);
    c.setProperty ("created_at", now(), nullptr);
    c.setProperty ("updated_at", now(), nullptr);
    // Counting starts at 1, and touch raises it by one for a change.
    c.setProperty ("version", 1, nullptr);
}

// The one place that turns a stored collection into the XML a client reads, used by the lists, the
// single answers and the search. The request serves just to build absolute links to this server.
// The record may be a live one or a copy, as nothing is written to it.
std::unique_ptr<juce::XmlElement> collectionXml (const juce::ValueTree& c, const httplib::Request& req)
{
    auto xml = std::make_unique<juce::XmlElement> ("collection");
    const auto uuid = c["uuid"].toString();

    addTextChild (*xml, "uuid", uuid);
    addTextChild (*xml, "version", c["version"]);
    addTextChild (*xml, "name", c["name"]);
    addTextChild (*xml, "description", c["description"]);
    addTextChild (*xml, "author", c["author"]);
    // An author marked with "author_picture" gets a link to the picture route, which draws the
    // picture from the name in the address. Otherwise the stored address is given, and an absent
    // one prints as empty text.
    addTextChild (*xml, "author_image_url",
                  (bool)c["author_picture"] ? baseAddress (req) + "/api/collection_authors/" +
                                                  c["author"].toString() + "/picture.png"
                                            : c["author_image_url"].toString());
    addTextChild (*xml, "created_at", c["created_at"]);
    addTextChild (*xml, "updated_at", c["updated_at"]);

    // Bound to the flag, not to the presence of the time: a collection that was deleted and then
    // restored still holds its old deleted_at, and that must not be shown.
    if ((bool)c["deleted"])
        addTextChild (*xml, "deleted_at", c["deleted_at"]);

    // Both containers are made before the loop, so they appear even when empty. The tags,
    // keywords, items and removals of a collection share one list of children, so each child is
    // sorted by its type.
    auto* tags = xml->createNewChildElement ("tags");
    auto* keywords = xml->createNewChildElement ("keywords");

    for (auto child : c)
    {
        if (child.hasType ("tag"))
            addTextChild (*tags->createNewChildElement ("tag"), "uuid", child["uuid"]);
        else if (child.hasType ("keyword"))
            addTextChild (*keywords, "keyword", child["text"]);
    }

    addTextChild (*xml, "user_image", (bool)c["user_image"] ? "true" : "false");
    // The default is true because a user's own collections do not store the property; it is set to
    // false just on those of other authors, by the seeders or by asSeenBy.
    addTextChild (*xml, "owned", (bool)c.getProperty ("owned", true) ? "true" : "false");
    addTextChild (*xml, "favourited", (bool)c["favourited"] ? "true" : "false");
    addTextChild (*xml, "position", c["position"]);
    addTextChild (*xml, "acl", c["acl"]);
    addTextChild (*xml, "user_favourites", (bool)c["user_favourites"] ? "true" : "false");

    // A private cover is handed out through a link that needs the token: a private collection's
    // only to its owner, another author's private cover to every signed-in user.
    if (c.hasProperty ("image"))
    {
        if (c["acl"].toString() == "private" || (bool)c["private_cover"])
            addTextChild (*xml, "private_image_url",
                          baseAddress (req) + "/api/collections/" + uuid + "/image_link");
        else
            addTextChild (*xml, "public_image_url",
                          baseAddress (req) + "/api/collections/" + uuid + "/image.jpg");
    }

    int items = 0;

    // Counts the items present; a "removed_item" left behind by a removal is a child too but does
    // not count.
    for (auto child : c)
        items += child.hasType ("item") ? 1 : 0;

    addTextChild (*xml, "items_count", juce::String (items));
    return xml;
}

/** One page (counted from 1) of a list of collections, with its paging block. */
juce::XmlElement collectionPage (const std::vector<juce::ValueTree>& list, const httplib::Request& req,
                                 int defaultPageSize)
{
    // A missing page means 1, and 0, a negative number or text that is no number is raised to 1 as
    // well. The page size is held to 1 to 1000, which also keeps the division below from dividing
    // by zero.
    const auto pageText = parameter (req, "page");
    const auto sizeText = parameter (req, "per_page");
    const auto page = juce::jmax (1, pageText.empty() ? 1 : text (pageText).getIntValue());
    const auto pageSize =
        juce::jlimit (1, 1000, sizeText.empty() ? defaultPageSize : text (sizeText).getIntValue());
    const auto total = (int)list.size();
    // Rounds up: 120 collections in pages of 50 give (120 + 49) / 50 = 3 pages, and an empty list
    // gives 0.
    const auto pages = (total + pageSize - 1) / pageSize;

    juce::XmlElement root ("collections");
    int onPage = 0;

    // With 120 collections and pages of 50, page 3 runs from index 100 to 119 and onPage ends at
    // 20. A page past the end starts at or beyond total, so the loop does not run and the answer
    // is an empty page with the true totals.
    for (int i = (page - 1) * pageSize; i < juce::jmin (total, page * pageSize); ++i, ++onPage)
        root.addChildElement (collectionXml (list[(size_t)i], req).release());

    auto* paging = root.createNewChildElement ("paging_meta");
    addTextChild (*paging, "pages_count", juce::String (pages));
    addTextChild (*paging, "total_count", juce::String (total));
    addTextChild (*paging, "total_items_on_page", juce::String (onPage));
    return root;
}

// The trees handed back are handles on the user's live data, meant for use inside the store
// callback that supplied the tree. Routes that need them afterwards copy them there.
std::vector<juce::ValueTree> collectionsOf (const juce::ValueTree& user,
                                            const std::function<bool (const juce::ValueTree&)>& keep)
{
    std::vector<juce::ValueTree> list;

    for (auto c : user.getChildWithName ("collections"))
        if (keep (c))
            list.push_back (c);

    // A stable sort keeps collections of equal position in the order they were created. Without
    // that, equal ones could change places between two requests, and one could show up on two
    // pages or on none.
    std::stable_sort (list.begin(), list.end(),
                      [] (const juce::ValueTree& a, const juce::ValueTree& b)
                      { return (int)a["position"] < (int)b["position"]; });

    return list;
}

// Replaces the children of one type and leaves the others, such as a collection's items, where
// they are. An empty list of values therefore removes them all, which is how a client clears its
// tags or keywords.
void replaceChildren (juce::ValueTree& c, const char* type, const char* property,
                      const std::vector<std::string>& values)
{
    // Runs from the end because a removal shifts the later children down by one; counting upwards
    // would skip the child after a removed one.
    for (int i = c.getNumChildren(); --i >= 0;)
        if (c.getChild (i).hasType (type))
            c.removeChild (i, nullptr);

    for (auto& value : values)
    {
        juce::ValueTree child (type);
        child.setProperty (property, text (value), nullptr);
        c.appendChild (child, nullptr);
    }
}

/** Copies of the collections of one tree that pass the test, in no particular order. */
std::vector<juce::ValueTree> copiesOf (DevServerStore& store, const std::string& treeName,
                                       const std::function<bool (const juce::ValueTree&)>& keep)
{
    // The copies are detached from the store, so callers may keep them after the read has ended
    // and write to them without changing what is stored. asSeenBy depends on the latter.
    std::vector<juce::ValueTree> list;

    store.read (treeName,
                [&] (const juce::ValueTree& tree)
                {
                    // Nothing is sorted here: the copies follow the order of the tree's children,
                    // which for the demo authors is the order of seeding.
                    for (auto c : tree.getChildWithName ("collections"))
                        if (keep (c))
                            list.push_back (c.createCopy());
                });

    return list;
}

/** What a user follows of the other authors' collections: uuid to the time of the follow. */
std::map<juce::String, juce::int64> followsOf (DevServerStore& store, const std::string& user)
{
    // The keys are lowered, so a lookup must lower its uuid as well. A user who follows nothing
    // has no such list, and the map stays empty.
    std::map<juce::String, juce::int64> follows;

    store.read (user,
                [&] (const juce::ValueTree& tree)
                {
                    for (auto f : tree.getChildWithName ("followed_collections"))
                        follows[f["uuid"].toString().toLowerCase()] = (juce::int64)f["followed_at"];
                });

    return follows;
}

/** Another author's collection as one user sees it: not owned, favourited when followed. */
juce::ValueTree asSeenBy (juce::ValueTree c, const std::map<juce::String, juce::int64>& follows)
{
    // Writes into the tree it is given, by-value argument or not, since a ValueTree shares its
    // data. It must therefore get a copy: on the stored record it would change the "favourited" of
    // one author's collection for all users at once.
    c.setProperty ("owned", false, nullptr);
    c.setProperty ("favourited", follows.count (c["uuid"].toString().toLowerCase()) > 0, nullptr);
    return c;
}

/** A copy of the collection of that uuid the user can see: the user's own (or followed) one,
    else another author's; invalid when neither. Covers and items come along.
*/
juce::ValueTree visibleCollection (DevServerStore& store, const std::string& user, const juce::String& uuid)
{
    // The user's own tree is searched first, so a collection kept there wins over one of the same
    // uuid from the other authors. A deleted one is found too: this does not look at "deleted",
    // and collectionXml then prints its deleted_at.
    const auto matches = [&uuid] (const juce::ValueTree& c)
    { return c["uuid"].toString().equalsIgnoreCase (uuid); };

    if (auto own = copiesOf (store, user, matches); !own.empty())
        return own.front();

    if (auto other = copiesOf (store, demoAuthorsTree, matches); !other.empty())
        return asSeenBy (other.front(), followsOf (store, user));

    return {};
}

// Marks a collection as changed. The list route with "since" compares updated_at, so an edit that
// skips this would not reach a client that asks for changes alone.
void touch (juce::ValueTree& c)
{
    c.setProperty ("version", (juce::int64)c["version"] + 1, nullptr);
    c.setProperty ("updated_at", now(), nullptr);
}

bool isVisibilityWord (const std::string& word)
{
    // The words must match exactly, in lower case; an empty one is refused.
    return word == "private" || word == "public" || word == "curated";
}

/** An author's picture: a circle in a colour of the author's own holding the initial. */
juce::MemoryBlock makeAuthorPicture (const juce::String& author)
{
    // The colour comes from the name's hash, so an author has the same one in every run. The OR
    // sets the alpha byte to opaque, and the fixed saturation and brightness keep the white
    // initial readable on whatever hue results.
    const auto colour = juce::Colour ((juce::uint32)author.hashCode() | 0xff000000u)
                            .withSaturation (0.5f)
                            .withBrightness (0.6f);
    // The image starts cleared to transparent, so the corners outside the circle stay see-through
    // in the PNG. The software type draws in memory without the platform's graphics.
    juce::Image image (juce::Image::ARGB, 48, 48, true, juce::SoftwareImageType());

    {
        // The inner block ends the Graphics object before the image is encoded, so the drawing is
        // complete by then.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillEllipse (image.getBounds().toFloat());
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (26.0f, juce::Font::bold));
        g.drawText (author.substring (0, 1).toUpperCase(), image.getBounds(), juce::Justification::centred);
    }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}
} // namespace

//==============================================================================
void addTagAndCollectionRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    // The handlers keep this pointer and run long after this function has returned, so the context
    // must live as long as the server does.
    auto* ctx = &context;

    // Wraps a handler so that it is given the user's name along with request and response. The few
    // addresses that must also answer without a user are registered through withFaults instead.
    const auto route = [ctx] (UserHandler handler) { return userRoute (*ctx, std::move (handler)); };

    // Runs a change of the user's state; the request is recorded when the change answers true.
    const auto change = [ctx] (const std::string& user, const httplib::Request& req,
                               const std::function<bool (juce::ValueTree&)>& edit)
    {
        // The callbacks capture by reference, so the edit runs during this call and writes the
        // response itself. The handlers copy this helper into their captures, since the local is
        // gone by the time a request comes in.
        ctx->store.modify (user,
                           [&] (juce::ValueTree& tree)
                           {
                               // An edit answers false when it refused the request or had nothing
                               // to change; leaving here keeps "last_request" at the last request
                               // that did change something.
                               if (!edit (tree))
                                   return false;

                               recordRequest (tree, req);
                               return true;
                           });
    };

    //==============================================================================
    server.Get ("/api/tags.xml",
                route (
                    [ctx] (const std::string& user, const httplib::Request&, httplib::Response& res)
                    {
                        juce::XmlElement root ("tags");

                        // When the system list could not be read the loop is skipped and the
                        // user's tags are still answered.
                        if (auto* system = systemTags())
                            for (auto* tag : system->getChildWithTagNameIterator ("tag"))
                                root.addChildElement (new juce::XmlElement (*tag)); // root takes ownership

                        ctx->store.read (
                            user,
                            [&root] (const juce::ValueTree& tree)
                            {
                                // The tags are turned into XML while the read is under way, as
                                // they are live handles; only the finished elements leave the
                                // callback.
                                for (auto tag : tree.getChildWithName ("tags"))
                                    root.addChildElement (
                                        tagXml (tag, tree.getChildWithName ("item_tags")).release());
                            });

                        answerXml (res, root);
                    }));

    server.Post ("/api/tags.xml",
                 route (
                     [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                     {
                         const auto uuid = field (req, "tag[uuid]");
                         const auto name = field (req, "tag[name]");

                         // Checked before the store is entered, so a bad request leaves the user's
                         // tree untouched and does not even create the list.
                         if (!isUuid (uuid) || name.empty())
                             return answerError (res, 422, "a tag needs a uuid and a name");

                         change (user, req,
                                 [&] (juce::ValueTree& tree)
                                 {
                                     // On a duplicate addNewRecord has already answered 422, so
                                     // nothing may be written to the response afterwards.
                                     auto tag = addNewRecord (tree, "tags", "tag", uuid, name, res);

                                     if (!tag.isValid())
                                         return false;

                                     tag.setProperty ("colour", text (field (req, "tag[colour]")), nullptr);
                                     tag.setProperty ("parent_tag_uuid",
                                                      text (field (req, "tag[parent_tag_uuid]")), nullptr);
                                     answerXml (res, *tagXml (tag, tree.getChildWithName ("item_tags")));
                                     return true;
                                 });
                     }));

    // Shared by the update and the removal. The rest of the path is part of the regular
    // expression, so its dot is escaped; otherwise any character would pass for it.
    const auto tagPath = std::string ("/api/tags/") + uuidPattern + "\\.xml";

    server.Patch (
        tagPath, route (
                     [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                     {
                         change (user, req,
                                 [&] (juce::ValueTree& tree)
                                 {
                                     auto tag = findOrAnswerNotFound (tree.getChildWithName ("tags"),
                                                                      req.matches[1], "no such tag", res);

                                     if (!tag.isValid())
                                         return false;

                                     // The property names in the tree are the same words as in the
                                     // form, so "colour" is read from "tag[colour]". A field not
                                     // sent keeps its value, one sent empty becomes empty.
                                     for (auto* name : {"name", "colour", "parent_tag_uuid"})
                                     {
                                         const auto key = std::string ("tag[") + name + "]";

                                         if (hasField (req, key.c_str()))
                                             tag.setProperty (name, text (field (req, key.c_str())), nullptr);
                                     }

                                     answerXml (res, *tagXml (tag, tree.getChildWithName ("item_tags")));
                                     return true;
                                 });
                     }));

    server.Delete (tagPath,
                   route (
                       [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                       {
                           change (user, req,
                                   [&] (juce::ValueTree& tree)
                                   {
                                       auto tags = tree.getChildWithName ("tags");
                                       auto tag =
                                           findOrAnswerNotFound (tags, req.matches[1], "no such tag", res);

                                       if (!tag.isValid())
                                           return false;

                                       // Takes the tag off the items first, so that no item keeps
                                       // a link to a tag that is gone. The loop goes over the item
                                       // records while setItemTag removes children of those
                                       // records, never the records themselves, so the iteration
                                       // is not disturbed.
                                       for (auto item : tree.getChildWithName ("item_tags"))
                                           setItemTag (tree.getChildWithName ("item_tags"), item["uuid"],
                                                       tag["uuid"], false);

                                       // The links were just removed, so an empty tree in place of
                                       // the item list gives the same result without another
                                       // search.
                                       answerXml (res, *tagXml (tag, {}));
                                       tags.removeChild (tag, nullptr);
                                       return true;
                                   });
                       }));

    server.Patch (std::string ("/api/tags/") + uuidPattern + "/mass_(add|remove)\\.xml",
                  route (
                      [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                      {
                          // The second group of the path decides the direction; it can be just
                          // "add" or "remove", so anything but "add" means removal.
                          const auto add = req.matches[2] == "add";
                          const auto items = fields (req, "tag[cloud_item_uuids][]");

                          // One malformed uuid refuses the whole request, before any item is
                          // changed. An empty list passes, and the answer is then simply the tag
                          // as it stands.
                          if (!std::all_of (items.begin(), items.end(), isUuid))
                              return answerError (res, 422, "item uuids must be uuids");

                          change (user, req,
                                  [&] (juce::ValueTree& tree)
                                  {
                                      auto tag = findOrAnswerNotFound (tree.getChildWithName ("tags"),
                                                                       req.matches[1], "no such tag", res);

                                      if (!tag.isValid())
                                          return false;

                                      auto itemTags = tree.getOrCreateChildWithName ("item_tags", nullptr);

                                      // The items are stored in lower case, so the same item sent
                                      // in capitals does not get a second record. They are not
                                      // checked against a catalogue, so an unknown uuid is tagged
                                      // like any other.
                                      for (auto& item : items)
                                          setItemTag (itemTags, text (item).toLowerCase(), tag["uuid"], add);

                                      answerXml (res, *tagXml (tag, itemTags));
                                      return true;
                                  });
                      }));

    server.Patch (std::string ("/api/cloud_items/") + uuidPattern + "/(add|remove)_tag\\.xml",
                  route (
                      [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                      {
                          const auto add = req.matches[2] == "add";
                          const auto item = text (req.matches[1]).toLowerCase();
                          const auto tagUuids = fields (req, "cloud_item[tag_uuids][]");

                          change (user, req,
                                  [&] (juce::ValueTree& tree)
                                  {
                                      const auto tags = tree.getChildWithName ("tags");

                                      // Checks every uuid before the first change: with two tags
                                      // of which the second is unknown, the first is not set
                                      // either. The list holds the user's own tags, so the uuid of
                                      // a system tag is answered with 422 as well.
                                      for (auto& tag : tagUuids)
                                      {
                                          if (!findByUuid (tags, text (tag)).isValid())
                                          {
                                              answerError (res, 422, "no such tag: " + text (tag));
                                              return false;
                                          }
                                      }

                                      auto itemTags = tree.getOrCreateChildWithName ("item_tags", nullptr);

                                      // Reached once all tags are known to exist, so from here on
                                      // the request cannot fail halfway.
                                      for (auto& tag : tagUuids)
                                          setItemTag (itemTags, item, text (tag).toLowerCase(), add);

                                      answerXml (res, *itemTagsXml (itemTags, item));
                                      return true;
                                  });
                      }));

    //==============================================================================
    server.Get ("/api/collections.xml",
                route (
                    [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                    {
                        // With "since" the list is the changes, deletions included; without it the live ones.
                        const auto hasSince = req.has_param ("since");
                        // Read as a 64-bit number. A "since" without a value gives 0, so the whole
                        // list with its deletions is answered, unlike a request without "since".
                        const auto since = text (parameter (req, "since")).getLargeIntValue();

                        std::vector<juce::ValueTree> list;

                        ctx->store.read (user,
                                         [&] (const juce::ValueTree& tree)
                                         {
                                             for (auto& c : collectionsOf (
                                                      tree,
                                                      [&] (const juce::ValueTree& c) {
                                                          // ">=" and not ">": times are whole seconds, and a
                                                          // change later in the same second as the client's
                                                          // last request would otherwise be missed. The price
                                                          // is that a collection may be listed twice.
                                                          return hasSince
                                                                     ? (juce::int64)c["updated_at"] >= since
                                                                     : !(bool)c["deleted"];
                                                      }))
                                                 list.push_back (c.createCopy());
                                         });

                        // The other authors' collections the user follows, after the user's own: a
                        // follow is a change of the user's list, an edit by the author one of the
                        // collection.
                        const auto follows = followsOf (ctx->store, user);

                        for (auto& c :
                             copiesOf (ctx->store, demoAuthorsTree,
                                       [&] (const juce::ValueTree& c)
                                       {
                                           const auto f = follows.find (c["uuid"].toString().toLowerCase());
                                           // The later of the two times counts. A collection last
                                           // edited at 300 and followed at 500 is listed for since
                                           // = 400, although its author did not change it after
                                           // that time.
                                           return f != follows.end() &&
                                                  (hasSince ? juce::jmax ((juce::int64)c["updated_at"],
                                                                          f->second) >= since
                                                            : !(bool)c["deleted"]);
                                       }))
                            list.push_back (asSeenBy (c, follows));

                        // Pages are cut from the joined list, so a page may hold the last of the
                        // user's own collections and the first of the followed ones.
                        answerXml (res, collectionPage (list, req, 50));
                    }));

    // The store's choice of collections, which its home page shows: the other authors' curated
    // ones in the order they were seeded, as the user sees them.
    server.Get (curatedCollectionsPath,
                route (
                    [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                    {
                        // Needed just to mark the ones this user follows; unlike in the user's own
                        // list, a collection appears here without being followed.
                        const auto follows = followsOf (ctx->store, user);
                        std::vector<juce::ValueTree> list;

                        for (auto& c :
                             copiesOf (ctx->store, demoAuthorsTree,
                                       [] (const juce::ValueTree& c)
                                       { return c["acl"].toString() == "curated" && !(bool)c["deleted"]; }))
                            list.push_back (asSeenBy (c, follows));

                        answerXml (res, collectionPage (list, req, 30));
                    }));

    server.Post (
        "/api/collections",
        route (
            [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto uuid = field (req, "collection[uuid]");
                const auto name = field (req, "collection[name]");
                // Only an absent acl falls back to "private". One sent empty stays empty, and the
                // check below refuses it.
                const auto acl = hasField (req, "collection[acl]") ? field (req, "collection[acl]")
                                                                   : std::string ("private");

                if (!isUuid (uuid) || name.empty() || !isVisibilityWord (acl))
                    return answerError (res, 422, "a collection needs a uuid, a name and a valid acl");

                change (
                    user, req,
                    [&] (juce::ValueTree& tree)
                    {
                        // A collection of the same uuid, even a deleted one, is answered with 422;
                        // bringing a deleted one back goes through the PUT route.
                        auto c = addNewRecord (tree, "collections", "collection", uuid, name, res);

                        if (!c.isValid())
                            return false;

                        c.setProperty ("description", text (field (req, "collection[description]")), nullptr);
                        // A missing or unreadable position counts as 0. The favourites flag needs
                        // the exact word "true"; anything else, "1" included, means false.
                        setNewCollectionFields (c, text (field (req, "collection[position]")).getIntValue(),
                                                text (acl),
                                                field (req, "collection[user_favourites]") == "true", user);
                        answerXml (res, *collectionXml (c, req));
                        return true;
                    });
            }));

    server.Post ("/api/collections/user_favourites.xml",
                 route (
                     [change] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                     {
                         change (user, req,
                                 [&] (juce::ValueTree& tree)
                                 {
                                     auto collections =
                                         tree.getOrCreateChildWithName ("collections", nullptr);

                                     for (auto c : collections)
                                     {
                                         // Makes the route repeatable: the first call creates the
                                         // list, later ones hand back the same one. A deleted
                                         // favourites list does not count, so after its deletion
                                         // the next call creates a new one.
                                         if ((bool)c["user_favourites"] && !(bool)c["deleted"])
                                         {
                                             answerXml (res, *collectionXml (c, req));
                                             // Answers with the existing collection but reports no
                                             // change, so this request does not replace
                                             // "last_request".
                                             return false;
                                         }
                                     }

                                     // The server picks a random uuid here, where the ordinary
                                     // create route takes the client's.
                                     auto c = addNewRecord (tree, "collections", "collection",
                                                            juce::Uuid().toDashedString().toStdString(),
                                                            "Favourites", res);
                                     setNewCollectionFields (c, 1, "private", true, user);
                                     answerXml (res, *collectionXml (c, req));
                                     return true;
                                 });
                     }));

    // Every change of one collection: not found gives 404 with an XML error body.
    const auto collectionChange =
        [change] (
            const std::function<void (juce::ValueTree&, const httplib::Request&, httplib::Response&)>& edit)
    {
        // Gives back a handler that copies both functions, because it is called long after
        // collectionChange has returned; references would point at locals that are gone.
        return [change, edit] (const std::string& user, const httplib::Request& req, httplib::Response& res)
        {
            change (user, req,
                    [&] (juce::ValueTree& tree)
                    {
                        // Looks in the user's own tree alone, so another author's collection is
                        // answered with 404 here. A deleted one is still found, which the
                        // restoring PUT needs.
                        auto c = findOrAnswerNotFound (tree.getChildWithName ("collections"), req.matches[1],
                                                       "Collection not found", res);

                        if (!c.isValid())
                            return false;

                        edit (c, req, res);

                        // httplib starts a response with status -1, so -1 or 0 means that the edit
                        // wrote no answer and the changed collection is sent. An edit that answers
                        // for itself, as the share route does, is left as it is.
                        if (res.status == -1 || res.status == 0)
                            answerXml (res, *collectionXml (c, req));

                        // Read after the answer has been written. An edit that sets an error
                        // status is thereby reported as no change and not recorded.
                        return res.status == 200;
                    });
        };
    };

    // The rest is appended to a regular expression, so callers escape their dots. The uuid is
    // found in req.matches[1] on each of these routes.
    const auto collectionPath = [] (const char* rest)
    { return std::string ("/api/collections/") + uuidPattern + rest; };

    server.Put (
        collectionPath ("\\.xml"),
        route (collectionChange (
            [] (juce::ValueTree& c, const httplib::Request& req, httplib::Response&)
            {
                // These three are stored as sent, and those left out of the request keep their
                // value.
                for (auto* name : {"name", "description", "acl"})
                {
                    const auto key = std::string ("collection[") + name + "]";

                    if (hasField (req, key.c_str()))
                        c.setProperty (name, text (field (req, key.c_str())), nullptr);
                }

                // Kept as a number, as at creation; text that is no number becomes 0 and moves the
                // collection to the front.
                if (hasField (req, "collection[position]"))
                    c.setProperty ("position", text (field (req, "collection[position]")).getIntValue(),
                                   nullptr);

                // Works in one direction: "false" restores a deleted collection, while "true" does
                // nothing, since deleting is the DELETE route's task.
                if (field (req, "collection[deleted]") == "false")
                    c.setProperty ("deleted", false, nullptr);

                // The client sends the whole lists every time.
                replaceChildren (c, "tag", "uuid", fields (req, "collection[tags][]"));
                // Because lists are replaced whole, a request without any keyword field removes
                // the stored keywords, unlike the plain fields above, where leaving one out keeps
                // it.
                replaceChildren (c, "keyword", "text", fields (req, "collection[keywords][]"));

                // A cover is accepted just as a multipart part. Without one the stored cover and
                // its user_image flag both stay.
                if (req.has_file ("collection[image]"))
                {
                    const auto image = req.get_file_value ("collection[image]");
                    // Stored as binary data inside a var, the form that the image route gets back
                    // with getBinaryData. The block takes its own copy, as the request's content
                    // does not outlive the call.
                    c.setProperty ("image",
                                   juce::var (juce::MemoryBlock (image.content.data(), image.content.size())),
                                   nullptr);
                    c.setProperty ("image_type", text (image.content_type), nullptr);
                    c.setProperty ("user_image", field (req, "collection[user_image]") == "true", nullptr);
                }

                // Comes last, once for the whole request, so the version rises by one however many
                // fields were sent. The answer is built after it and shows the new number.
                touch (c);
            })));

    server.Delete (collectionPath ("\\.xml"),
                   route (collectionChange (
                       [] (juce::ValueTree& c, const httplib::Request&, httplib::Response&)
                       {
                           // The record is marked and kept, not removed. Taken out of the tree, it
                           // could no longer be listed as deleted for a client that asks for
                           // changes, nor be restored later.
                           c.setProperty ("deleted", true, nullptr);
                           c.setProperty ("deleted_at", now(), nullptr);
                           // Moves updated_at to the present, which brings the deletion into the
                           // next "since" list.
                           touch (c);
                       })));

    for (auto* word : {"favourite", "unfavourite"})
    {
        // Taken into the handlers by value, as the loop variable is gone when they run.
        const bool favourite = std::string (word) == "favourite";
        // The version for a collection in the user's own tree, where the mark is kept on the
        // collection itself and not in the list of follows.
        const auto own =
            collectionChange ([favourite] (juce::ValueTree& c, const httplib::Request&, httplib::Response&)
                              { c.setProperty ("favourited", favourite, nullptr); });

        // Another author's collection is followed by the user, not changed.
        server.Post (
            collectionPath ((std::string ("/") + word + "\\.xml").c_str()),
            route (
                [ctx, own, change, favourite] (const std::string& user, const httplib::Request& req,
                                               httplib::Response& res)
                {
                    const auto uuid = text (req.matches[1]).toLowerCase();
                    // A plain comparison is enough: the request's uuid was just lowered, and the
                    // seeded ones are made in lower case. The copy is taken before the change of
                    // the user's tree begins.
                    const auto other = copiesOf (ctx->store, demoAuthorsTree,
                                                 [&uuid] (const juce::ValueTree& c)
                                                 { return c["uuid"].toString() == uuid; });

                    // Not one of the other authors' collections, so the user's own are tried; if
                    // it is not there either, that handler answers 404.
                    if (other.empty())
                        return own (user, req, res);

                    change (user, req,
                            [&] (juce::ValueTree& tree)
                            {
                                auto follows =
                                    tree.getOrCreateChildWithName ("followed_collections", nullptr);
                                auto existing = findByUuid (follows, uuid);

                                // Following twice keeps the first entry and its time, so a
                                // repeated request does not bring the collection up again as a new
                                // change. Unfollowing something not followed does nothing.
                                if (favourite && !existing.isValid())
                                    follows.appendChild (juce::ValueTree ("followed")
                                                             .setProperty ("uuid", uuid, nullptr)
                                                             .setProperty ("followed_at", now(), nullptr),
                                                         nullptr);
                                else if (!favourite && existing.isValid())
                                    follows.removeChild (existing, nullptr);

                                // A small stand-alone map for the answer: with the uuid in it
                                // asSeenBy marks the collection as favourited, and empty, after an
                                // unfollow, as not. It spares reading the store from inside the
                                // change.
                                std::map<juce::String, juce::int64> seen;

                                if (favourite)
                                    seen[uuid] = now();

                                answerXml (res, *collectionXml (asSeenBy (other.front(), seen), req));
                                return true;
                            });
                }));
    }

    for (auto* word : {"mass_add", "mass_remove"})
    {
        const bool add = std::string (word) == "mass_add";

        server.Post (collectionPath ((std::string ("/") + word + "\\.xml").c_str()),
                     route (collectionChange (
                         [add] (juce::ValueTree& c, const httplib::Request& req, httplib::Response&)
                         {
                             for (auto& item : fields (req, "uuid[]"))
                             {
                                 const auto uuid = text (item).toLowerCase();
                                 // Stays invalid when the item is not found. findByUuid would not
                                 // do here, as it ignores the type and could hit the
                                 // "removed_item" of the same uuid.
                                 juce::ValueTree existing;

                                 for (auto child : c)
                                     if (child.hasType ("item") && child["uuid"] == uuid)
                                         existing = child;

                                 // A repeated request finds nothing to change and leaves the
                                 // collection as it is, its listed removals included.
                                 if (add == existing.isValid())
                                     continue;

                                 if (add)
                                 {
                                     juce::ValueTree itemTree ("item");
                                     itemTree.setProperty ("uuid", uuid, nullptr);
                                     // Milliseconds, unlike the collection's own times; the items
                                     // route scales "since" to match.
                                     itemTree.setProperty ("added_at", juce::Time::currentTimeMillis(),
                                                           nullptr);
                                     c.appendChild (itemTree, nullptr);
                                 }
                                 else
                                 {
                                     // Takes away the item itself; the record of its removal
                                     // follows below, so that the items route can still tell a
                                     // client about it.
                                     c.removeChild (existing, nullptr);
                                 }

                                 // The latest of an item's additions and removals is the one listed.
                                 for (int i = c.getNumChildren(); --i >= 0;)
                                     if (c.getChild (i).hasType ("removed_item") &&
                                         c.getChild (i)["uuid"] == uuid)
                                         c.removeChild (i, nullptr);

                                 // Comes after the clean-up above, which would otherwise delete
                                 // the record just made. Adding, removing and adding an item again
                                 // thus ends with one "item" and no "removed_item"; after one more
                                 // removal it is the other way round.
                                 if (!add)
                                     c.appendChild (juce::ValueTree ("removed_item")
                                                        .setProperty ("uuid", uuid, nullptr)
                                                        .setProperty ("removed_at",
                                                                      juce::Time::currentTimeMillis(),
                                                                      nullptr),
                                                    nullptr);
                             }

                             // One step of the version for the whole request, however many items
                             // it names.
                             touch (c);
                         })));
    }

    server.Post (collectionPath ("/share\\.xml"),
                 route (collectionChange (
                     [] (juce::ValueTree& c, const httplib::Request& req, httplib::Response& res)
                     {
                         // Made from the uuid, so sharing the same collection again gives the same
                         // link as long as the client uses the same host.
                         const auto link = baseAddress (req) + "/shared_collections/" + c["uuid"].toString();
                         c.setProperty ("share_link", link, nullptr);

                         juce::XmlElement answer ("collection");
                         auto* anchor =
                             answer.createNewChildElement ("share_link")->createNewChildElement ("a");
                         anchor->setAttribute ("href", link);
                         anchor->addTextElement (link);
                         // Setting the response here keeps collectionChange from sending the
                         // collection itself, since it steps in only when no status has been set.
                         answerXml (res, answer);
                     })));

    server.Get ("/api/collections/bulk_show.xml",
                route (
                    [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                    {
                        // Ids that match nothing are passed over, so a request with one known and
                        // one unknown id gets the known collection. Just when none matches is the
                        // answer 404. The collections come in the order of the ids.
                        juce::XmlElement root ("collections");

                        for (auto& id : parameters (req, "ids[]"))
                            if (auto c = visibleCollection (ctx->store, user, text (id)); c.isValid())
                                root.addChildElement (collectionXml (c, req).release());

                        if (root.getNumChildElements() == 0)
                            answerError (res, 404, "Collection not found");
                        else
                            answerXml (res, root);
                    }));

    server.Get (
        "/api/collections/search.xml",
        route (
            [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto query = text (parameter (req, "q"));
                const auto genre = text (parameter (req, "genre"));
                const auto withPublic = parameter (req, "with_public") == "true";
                auto order = text (parameter (req, "order"));
                // "name desc" splits into the field "name" and the descending flag; "name" or
                // "name asc" sorts upwards.
                const auto descending = order.endsWith (" desc");
                order = order.upToFirstOccurrenceOf (" ", false, false);

                // The conditions are joined: a collection must contain the query, if there is one,
                // and carry the genre, if there is one. With neither, whatever is not deleted
                // matches. The same test serves the user's own and the other authors' collections.
                const auto matches = [&] (const juce::ValueTree& c)
                {
                    if ((bool)c["deleted"])
                        return false;

                    // The description is searched as stored, so for the demo authors its markup
                    // and entities are part of the searched text.
                    if (query.isNotEmpty() && !c["name"].toString().containsIgnoreCase (query) &&
                        !c["description"].toString().containsIgnoreCase (query))
                        return false;

                    if (genre.isNotEmpty())
                    {
                        // The genre's uuid itself must be among the collection's tags; a tag
                        // further down the genre's tree does not count as a match.
                        for (auto child : c)
                            if (child.hasType ("tag") && child["uuid"].toString().equalsIgnoreCase (genre))
                                return true;

                        return false;
                    }

                    return true;
                };

                std::vector<juce::ValueTree> list;

                // The user's own collections are searched whatever their acl, as privacy concerns
                // the other users. They come in order of position.
                ctx->store.read (user,
                                 [&] (const juce::ValueTree& tree)
                                 {
                                     for (auto& c : collectionsOf (tree, matches))
                                         list.push_back (c.createCopy());
                                 });

                // Of other users' collections only those they share: the curated ones always (the
                // store's own choice, which the store's collection search shows), the public ones
                // only when asked for.
                {
                    const auto follows = followsOf (ctx->store, user);

                    for (auto& c : copiesOf (
                             ctx->store, demoAuthorsTree,
                             [&] (const juce::ValueTree& c)
                             {
                                 const auto acl = c["acl"].toString();
                                 return (acl == "curated" || (withPublic && acl == "public")) && matches (c);
                             }))
                        list.push_back (asSeenBy (c, follows));
                }

                // Other values leave the list as built: the user's own by position, then the other
                // authors' in the order of seeding. Just these three names are used to read a
                // property, so free text from the request does not get that far.
                if (order == "name" || order == "created_at" || order == "updated_at")
                {
                    std::stable_sort (
                        list.begin(), list.end(),
                        [&] (const juce::ValueTree& a, const juce::ValueTree& b)
                        {
                            // Names are compared naturally, so "Kit 2" comes before "Kit 10";
                            // times are compared as 64-bit numbers.
                            const auto less =
                                order == "name"
                                    ? a["name"].toString().compareNatural (b["name"].toString()) < 0
                                    : (juce::int64)a[order.toRawUTF8()] < (juce::int64)b[order.toRawUTF8()];
                            // Compares with the sides exchanged instead of negating "less". A
                            // negation would also be true for two equal entries, which
                            // std::stable_sort does not allow, as it needs a strict order.
                            const auto greater =
                                order == "name"
                                    ? b["name"].toString().compareNatural (a["name"].toString()) < 0
                                    : (juce::int64)b[order.toRawUTF8()] < (juce::int64)a[order.toRawUTF8()];
                            return descending ? greater : less;
                        });
                }

                answerXml (res, collectionPage (list, req, 50));
            }));

    // A collection's items changed since a time (seconds; without it, or below 0, all of them and
    // every removal), page by page from 1, in the form of the library listing: an item taken out
    // comes with "deleted".
    server.Get (collectionPath ("/items\\.xml"),
                route (
                    [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                    {
                        // A copy, so the rest of the handler works on a fixed state while other
                        // requests may change the collection.
                        const auto c = visibleCollection (ctx->store, user, text (req.matches[1]));

                        // Plain text, as the library listing's failures: the client reads any XML answer
                        // as a page of items.
                        if (!c.isValid())
                        {
                            res.status = 404;
                            res.set_content ("Collection not found", "text/plain; charset=utf-8");
                            return;
                        }

                        const auto sinceText = parameter (req, "since");
                        // Missing stands for -1, which switches the time filter off. A sent 0
                        // keeps the filter on, but lets through everything dated from 1970
                        // onwards.
                        const auto since =
                            sinceText.empty() ? (juce::int64)-1 : text (sinceText).getLargeIntValue();
                        const auto page = juce::jmax (1, text (parameter (req, "page")).getIntValue());
                        const auto perPageText = parameter (req, "per_page");
                        const auto perPage = juce::jlimit (
                            1, 1000, perPageText.empty() ? 200 : text (perPageText).getIntValue());

                        // An addition and a removal brought into one form, so that paging and
                        // output treat them alike. The time is in milliseconds.
                        struct Entry
                        {
                            juce::String uuid;
                            juce::int64 time;
                            bool removed;
                        };

                        std::vector<Entry> changed;

                        for (auto child : c)
                        {
                            const auto removed = child.hasType ("removed_item");

                            // The tags and keywords among the children are no items and are passed
                            // over.
                            if (!removed && !child.hasType ("item"))
                                continue;

                            const auto time = (juce::int64)child[removed ? "removed_at" : "added_at"];

                            // A change in the same second as "since" is listed again rather than missed.
                            if (since >= 0 && time < since * 1000)
                                continue;

                            // The entries keep the order of the children, which is the order in
                            // which they were added or removed, as new ones go to the end. Pages
                            // therefore fit together as long as nothing changes between the
                            // requests.
                            changed.push_back ({child["uuid"].toString(), time, removed});
                        }

                        juce::XmlElement root ("cloud_items");
                        auto* meta = root.createNewChildElement ("paging_meta");
                        const auto total = (juce::int64)changed.size();
                        // Rounded up: 401 entries in pages of 200 give (401 + 199) / 200 = 3.
                        addTextChild (*meta, "pages_count", juce::String ((total + perPage - 1) / perPage));
                        addTextChild (*meta, "total_count", juce::String (total));
                        // Created before the items so that it stands ahead of them in the XML, and
                        // filled after the loop, when the number of described items is known.
                        auto* onPage = root.createNewChildElement ("total_items_on_page");
                        int described = 0;

                        // Widened to 64 bits before multiplying, so a very large page number gives
                        // an index past the end and an empty page instead of an overflow.
                        for (auto i = (juce::int64) (page - 1) * perPage;
                             i < juce::jmin (total, (juce::int64)page * perPage); ++i)
                        {
                            const auto& entry = changed[(size_t)i];
                            // The description comes from a function in the context that may be
                            // unset. That is treated like an item it does not know: null, handled
                            // below.
                            auto item = ctx->describeCollectionItem != nullptr
                                            ? ctx->describeCollectionItem (user, req, entry.uuid, entry.time)
                                            : nullptr;

                            // A removal names the item even when the service no longer knows it: the
                            // client drops nameless records.
                            if (item == nullptr && entry.removed)
                            {
                                item = std::make_unique<juce::XmlElement> ("cloud_item");
                                addTextChild (*item, "uuid", entry.uuid);
                                addTextChild (*item, "parent_uuid", "00000000-7001-0000-f17e-88123cbdb46b");
                                addTextChild (*item, "name", "removed item");
                                addTextChild (*item, "directory", "false");
                            }

                            // An item that is present in the collection but cannot be described is
                            // left out. It still counts in total_count, so total_items_on_page can
                            // be lower than the size of the page.
                            if (item == nullptr)
                                continue;

                            // Added to described items as well, since the description itself says
                            // nothing about this collection.
                            if (entry.removed)
                                addTextChild (*item, "deleted", "true");

                            root.addChildElement (item.release());
                            ++described;
                        }

                        onPage->addTextElement (juce::String (described));
                        answerXml (res, root);
                    }));

    // The other authors' pictures: a circle in a colour of the author's own with the initial.
    // Anyone may fetch them.
    server.Get ("/api/collection_authors/([a-z0-9_]+)/picture\\.png",
                ctx->withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        // Drawn from the name in the address without looking it up, so any name
                        // that fits the pattern gets a picture, and the same one each time.
                        const auto png = makeAuthorPicture (text (req.matches[1]));
                        res.set_content (static_cast<const char*> (png.getData()), png.getSize(),
                                         "image/png");
                    }));

    // The covers of the collections the user can see: a private one through a link, which points
    // at the image.
    server.Get (collectionPath ("/image_link"),
                route (
                    [ctx] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                    {
                        const auto c = visibleCollection (ctx->store, user, text (req.matches[1]));

                        // One answer for a collection that is not visible and for one without a
                        // cover.
                        if (!c.isValid() || !c.hasProperty ("image"))
                            return answerError (res, 404, "no image");

                        // The body is the bare address as text, not a redirect. The image route it
                        // names makes its own check of who is asking.
                        res.set_content (
                            (baseAddress (req) + "/api/collections/" + c["uuid"].toString() + "/image.jpg")
                                .toStdString(),
                            "text/plain; charset=utf-8");
                    }));

    // A public cover of another author is a public address, as on the service: it is answered
    // without a token too. Every other cover needs the token.
    server.Get (collectionPath ("/image\\.jpg"),
                ctx->withFaults (
                    [ctx] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto uuid = text (req.matches[1]);
                        juce::ValueTree c;

                        // With a user the search covers the user's own collections and the other
                        // authors', private covers included.
                        if (const auto user = ctx->authenticatedUser (req))
                        {
                            c = visibleCollection (ctx->store, *user, uuid);
                        }
                        else
                        {
                            // Without a user just the other authors' tree is searched. A user's
                            // own collection is not found there, so its cover needs a token even
                            // when the collection is public.
                            const auto others = copiesOf (ctx->store, demoAuthorsTree,
                                                          [&uuid] (const juce::ValueTree& other)
                                                          { return other["uuid"].toString().equalsIgnoreCase (uuid); });

                            // An unknown uuid, a private collection and a private cover get the
                            // same 401. The test for emptiness must stay first, as front() on an
                            // empty list is undefined.
                            if (others.empty() || others.front()["acl"].toString() == "private" ||
                                (bool)others.front()["private_cover"])
                                return answerError (res, 401, "sign in first");

                            c = others.front();
                        }

                        if (!c.isValid() || !c.hasProperty ("image"))
                            return answerError (res, 404, "no image");

                        // getBinaryData gives null when the property holds something other than
                        // bytes. The block belongs to c, which stays alive until set_content has
                        // copied it.
                        if (auto* block = c["image"].getBinaryData())
                            res.set_content (static_cast<const char*> (block->getData()), block->getSize(),
                                             "image/jpeg");
                    }));
}

//==============================================================================
namespace
{
/** A cover of the stand-in's own: a square in one colour with the title in white. */
juce::MemoryBlock makeDemoCover (const juce::String& title, juce::Colour colour)
{
    // Drawn in memory by the software renderer. RGB without alpha is enough, as a JPEG has no
    // transparency.
    juce::Image image (juce::Image::RGB, demoCoverSize, demoCoverSize, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);

    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        // Long titles are wrapped to at most three lines and squeezed to fit, with a margin of 12
        // pixels on each side.
        g.drawFittedText (title, image.getBounds().reduced (12), juce::Justification::centred, 3);
    }

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);
    return jpeg.getMemoryBlock();
}

/** The first catalogue items of these kinds, at most `count`. */
std::vector<juce::String> demoItems (std::initializer_list<DemoCatalogue::Instrument> kinds, size_t count)
{
    // Follows the order of the catalogue, so the same catalogue gives the same items in each run.
    // A catalogue with fewer matches than count gives a shorter list, not an error.
    std::vector<juce::String> uuids;

    for (const auto& item : DemoCatalogue::items())
        if (uuids.size() < count && std::find (kinds.begin(), kinds.end(), item.instrument) != kinds.end())
            uuids.push_back (item.uuid.toLowerCase());

    return uuids;
}

// One line of the demo table below; the seeder turns it into a stored collection.
struct DemoCollection
{
    const char* uuid;
    const char* name;
    const char* description;
    const char* acl;
    // "followed" marks a collection of the guest author that is nevertheless kept in the user's
    // own tree, with "owned" false; it does not use the list of follows.
    bool userFavourites, followed;
    juce::uint32 colour; // 0: no cover
    std::vector<juce::String> items;
};
} // namespace

void seedDemoCollections (juce::ValueTree& userTree, const std::string& user)
{
    using DemoCatalogue::Instrument;

    // Fixed uuids: the followed collection is the other author's one collection, and the
    // program's files are named after them, so runs on a fresh state find the same ones.
    const DemoCollection demo[] = {
        {"3f6d2b1e-9a4c-4e57-8b21-6c0d4a9e7f13", "Favourites", "", "private", true, false, 0,
         demoItems ({Instrument::kick, Instrument::pad}, 3)},
        {"b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25", "Demo Drums", "Kicks and snares for a start", "private",
         false, false, 0xffb0413e, demoItems ({Instrument::kick, Instrument::snare}, 6)},
        {"c2a95f38-7e16-4b0d-9c43-8f5e21a6d047", "Low End", "Basses that sit under everything", "public",
         false, false, 0xff2f6f8f, demoItems ({Instrument::bass, Instrument::synthBass}, 5)},
        {"d71c0a94-3b28-4e6f-b5d9-2a4e63c18f59", "Evening Pads", "Slow pads from a guest author", "public",
         false, true, 0xff6b4f9e, demoItems ({Instrument::pad}, 4)},
    };

    // Works on the tree it is given and leaves saving to the caller.
    auto collections = userTree.getOrCreateChildWithName ("collections", nullptr);
    int position = 0;

    for (const auto& d : demo)
    {
        // Collections already there are left as they are, with the user's changes; one that was
        // deleted is still present as a record and does not come back. A skipped one does not use
        // up a position either.
        if (findByUuid (collections, d.uuid).isValid())
            continue;

        juce::ValueTree c ("collection");
        c.setProperty ("uuid", d.uuid, nullptr);
        c.setProperty ("name", d.name, nullptr);
        c.setProperty ("description", d.description, nullptr);
        // On a fresh tree the positions run from 0 to 3 in the order of the table, which is then
        // the order of the user's list.
        setNewCollectionFields (c, position++, d.acl, d.userFavourites,
                                d.followed ? std::string (demoGuestAuthor) : user);

        if (d.followed)
        {
            // Must be stored explicitly, since collectionXml takes a collection without this
            // property for the user's own.
            c.setProperty ("owned", false, nullptr);
            c.setProperty ("favourited", true, nullptr);
        }

        if (d.colour != 0)
        {
            c.setProperty ("image", makeDemoCover (d.name, juce::Colour (d.colour)), nullptr);
            c.setProperty ("image_type", "image/jpeg", nullptr);
            c.setProperty ("user_image", false, nullptr);
        }

        // A copy, because the table is constant and the list may grow below.
        auto items = d.items;

        // The shared demo collection also gets the items named by demoOwnCollectionItemUuids,
        // after its catalogue items.
        if (juce::String (d.uuid) == demoSharedCollectionUuid)
            for (const auto& own : demoOwnCollectionItemUuids())
                items.push_back (own);

        for (const auto& item : items)
        {
            juce::ValueTree itemTree ("item");
            itemTree.setProperty ("uuid", item, nullptr);
            itemTree.setProperty ("added_at", juce::Time::currentTimeMillis(), nullptr);
            c.appendChild (itemTree, nullptr);
        }

        // Added to the list when it is complete with its cover and items.
        collections.appendChild (c, nullptr);
    }
}

//==============================================================================
namespace
{
/** The genres of the system tag list (the children, at any depth, of its "GENRE" tag): uuid and
    name. Empty when the list cannot be read.
*/
std::vector<std::pair<juce::String, juce::String>> systemGenres()
{
    std::vector<std::pair<juce::String, juce::String>> genres;
    auto* tags = systemTags();

    if (tags == nullptr)
        return genres;

    // Holds the "GENRE" tag and what was found below it so far. A single pass is enough: a genre
    // enters the set when its parent is in it, and its own children, which come later, then find
    // it there.
    std::set<juce::String> inGenre;

    for (auto* tag : tags->getChildWithTagNameIterator ("tag"))
    {
        const auto uuid = tag->getChildElementAllSubText ("uuid", {}).toLowerCase();
        // A tag without a parent element gets an empty text, which is not in the set, so it is not
        // taken for a genre.
        const auto parent =
            tag->getChildByName ("parent") != nullptr
                ? tag->getChildByName ("parent")->getChildElementAllSubText ("uuid", {}).toLowerCase()
                : juce::String();

        // Parents come before their children in the list.
        if (tag->getChildElementAllSubText ("name", {}) == "GENRE")
            inGenre.insert (uuid);
        else if (inGenre.count (parent) > 0)
        {
            inGenre.insert (uuid);
            // The "GENRE" tag itself is put in the set but not in this list, as it is the heading
            // and not a genre.
            genres.emplace_back (uuid, tag->getChildElementAllSubText ("name", {}));
        }
    }

    return genres;
}

/** The uuid of the n-th other author's collection; the same in every run. */
juce::String demoAuthorCollectionUuid (int n)
{
    // The number goes into the last twelve digits as lower-case hex: n = 0 ends in 000000000001, n
    // = 15 in 000000000010. The lower case matters, as the follow route compares these uuids
    // directly with lowered text.
    return "c011ec70-0000-4000-8000-" + juce::String::toHexString (n + 1).paddedLeft ('0', 12);
}
} // namespace

void seedDemoAuthorCollections (juce::ValueTree& sharedTree)
{
    static const char* const authors[] = {demoGuestAuthor, "mira_beats",  "lowend_lab",
                                          "tape_and_tone", "nordic_keys", "studio_sixty"};
    static const char* const adjectives[] = {"Dusty",  "Bright", "Warm", "Late Night", "Crisp",   "Deep",
                                             "Analog", "Gritty", "Airy", "Heavy",      "Vintage", "Neon"};
    static const char* const kinds[] = {"Essentials", "Toolkit", "Sketches", "Selects"};

    auto collections = sharedTree.getOrCreateChildWithName ("collections", nullptr);

    // Seeds an empty list alone, so later edits of these collections survive a restart. It also
    // means that a changed table takes effect just on a fresh state.
    if (collections.getNumChildren() > 0)
        return;

    const auto genres = systemGenres();
    const auto& items = DemoCatalogue::items();
    // Taken once, so that the times below keep exact distances from each other however long the
    // drawing of the covers takes.
    const auto seededAt = now();

    for (int n = 0; n < demoAuthorCollectionCount; ++n)
    {
        const auto* author = authors[n % juce::numElementsInArray (authors)];
        // The genres are used in turn and start over at the end of the list. Without a readable
        // tag list the word "Mixed" takes their place in the name, and no tag is set further down.
        const juce::String genre =
            genres.empty() ? juce::String ("Mixed") : genres[(size_t)n % genres.size()].second;
        // The adjective changes with every collection and the last word after each twelve. n = 13
        // gives 13 % 12 = 1, "Bright", and 13 / 12 % 4 = 1, "Toolkit", with the genre between
        // them.
        const auto name = juce::String (adjectives[n % 12]) + " " + genre + " " + kinds[n / 12 % 4];

        juce::ValueTree c ("collection");
        c.setProperty ("uuid", demoAuthorCollectionUuid (n), nullptr);
        c.setProperty ("name", name, nullptr);

        // Descriptions as authors write them on the web site: markup and entities, which the
        // program strips or decodes before showing them.
        auto description = "<p>Hand-picked <b>" + genre.replace ("&", "&amp;") +
                           "</b> sounds &amp; loops by <i>" + author + "</i>.</p>";

        // Every third collection, beginning with the first, gets a second line with a dash, a
        // bullet and quotes as entities, both named and numeric.
        if (n % 3 == 0)
            description << "<br/>Tempo range 80&ndash;140 BPM &#8226; &quot;ready to drop in&quot;";

        c.setProperty ("description", description, nullptr);
        // One in four is curated: n = 1, 5, 9 and so on. Number 5, whose cover is private, is
        // among them, so it appears in the curated list with a link that needs the token.
        setNewCollectionFields (c, n, n % 4 == 1 ? "curated" : "public", false, author);
        c.setProperty ("owned", false, nullptr);
        c.setProperty ("author_picture", true, nullptr);

        // Older collections first, each edited a few times since it was made.
        c.setProperty ("created_at", seededAt - (demoAuthorCollectionCount - n) * 86400, nullptr);
        // Overwrites what setNewCollectionFields set. The last collection was made one day and
        // changed one hour before the seeding, the one before it two days and two hours, so both
        // orders sort the same way.
        c.setProperty ("updated_at", seededAt - (demoAuthorCollectionCount - n) * 3600, nullptr);
        // Spreads the versions over 1 to 7 without chance: n = 0, 1, 2 give 1, 6, 4.
        c.setProperty ("version", 1 + (n * 5) % 7, nullptr);

        // The hue goes once around the colour circle over all collections, so neighbours differ
        // slightly and no two share a colour by design; the fixed brightness keeps the white title
        // readable.
        c.setProperty ("image",
                       makeDemoCover (name, juce::Colour::fromHSV ((float)n / demoAuthorCollectionCount,
                                                                   0.55f, 0.6f, 1.0f)),
                       nullptr);
        c.setProperty ("image_type", "image/jpeg", nullptr);
        c.setProperty ("user_image", true, nullptr);

        // One cover is only handed out through the link a signed-in user asks for.
        if (n == 5)
            c.setProperty ("private_cover", true, nullptr);

        // Uses the same index as the name above, so a collection called after a genre also carries
        // that genre's tag and is found by a search for it.
        if (!genres.empty())
            c.appendChild (juce::ValueTree ("tag").setProperty (
                               "uuid", genres[(size_t)n % genres.size()].first, nullptr),
                           nullptr);

        // Between 3 and 8 items: n = 0 gets 3, n = 5 gets 8. The test for an empty catalogue is
        // part of the loop's condition because the index below divides by its size.
        for (int k = 0; k < 3 + n % 6 && !items.empty(); ++k)
        {
            juce::ValueTree itemTree ("item");
            // Steps through the catalogue by 11 from a start that moves by 7 per collection,
            // wrapping at the end. For n = 1 the four numbers before wrapping are 7, 18, 29 and
            // 40.
            itemTree.setProperty ("uuid", items[(size_t)(n * 7 + k * 11) % items.size()].uuid.toLowerCase(),
                                  nullptr);
            // The same moment as updated_at, times 1000 for milliseconds.
            itemTree.setProperty ("added_at", (seededAt - (demoAuthorCollectionCount - n) * 3600) * 1000,
                                  nullptr);
            c.appendChild (itemTree, nullptr);
        }

        collections.appendChild (c, nullptr);
    }
}

std::vector<juce::String> publicCollectionsHolding (DevServerStore& store, const std::set<juce::String>& itemUuids,
                                                    size_t maxCount)
{
    // The uuids of items are lowered before the lookup, so the set passed in must hold them in
    // lower case too; others would not be found.
    std::vector<juce::String> found;

    store.read (demoAuthorsTree,
                [&] (const juce::ValueTree& tree)
                {
                    for (const auto c : tree.getChildWithName ("collections"))
                    {
                        // Tested before each collection, so a maxCount of 0 gives an empty list.
                        // The return ends just the callback; the result is handed back below.
                        if (found.size() >= maxCount)
                            return;

                        // Leaves the public and the curated ones, both of which other users can
                        // see.
                        if (c["acl"].toString() == "private")
                            continue;

                        for (const auto child : c)
                            if (child.hasType ("item") && itemUuids.count (child["uuid"].toString().toLowerCase()) > 0)
                            {
                                found.push_back (c["uuid"].toString());
                                // One matching item is enough; going on would list the collection
                                // once per item.
                                break;
                            }
                    }
                });

    return found;
}

bool changeDemoAuthorCollection (DevServerStore& store, const juce::String& uuid, const juce::String& name,
                                 const juce::String& description)
{
    // The callback answers false for an unknown uuid, and the store's own result is passed on to
    // the caller.
    return store.modify (demoAuthorsTree,
                         [&] (juce::ValueTree& tree)
                         {
                             auto c = findByUuid (tree.getChildWithName ("collections"), uuid);

                             if (!c.isValid())
                                 return false;

                             // An empty text means "leave as it is", so this function can change
                             // one of the two alone but cannot clear either.
                             if (name.isNotEmpty())
                                 c.setProperty ("name", name, nullptr);

                             if (description.isNotEmpty())
                                 c.setProperty ("description", description, nullptr);

                             // Raises version and time, so a user who follows the collection gets
                             // the edit with the next request for changes.
                             touch (c);
                             return true;
                         });
}

void seedDemoAuthorCollections (DevServerStore& store)
{
    store.modify (demoAuthorsTree,
                  [] (juce::ValueTree& tree)
                  {
                      // The seeder does not say whether it did anything, so the number of
                      // collections before and after tells. A missing list counts as 0 children.
                      const auto before = tree.getChildWithName ("collections").getNumChildren();
                      seedDemoAuthorCollections (tree);
                      // True just when collections were added; on a tree that was seeded before,
                      // the callback reports no change.
                      return tree.getChildWithName ("collections").getNumChildren() != before;
                  });
}
