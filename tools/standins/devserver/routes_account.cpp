#include "dev_server_routes.h"

#include <algorithm>

// The account record, the page and sidebar layouts and the server clock (API port), and the news
// of the web site (token / web-site port).
//
// Stored state:
// - A demo account (DevServer::Options::demoAccounts) is given demo figures and its demo
//   collections (seedDemoCollections) and favourite packs (seedDemoFavouritePacks) once, marked
//   by the account properties "_demo_seeded", "_demo_collections_seeded" and
//   "_demo_favourite_packs_seeded".
// - Each user's tree has a child "account" whose properties are the fields of /api/me.xml, one
//   element each, in the order of the defaults below and then any other field in the order it
//   was added. A missing field gets its default when the record is read, so another route may
//   create the child with only the figure it keeps (e.g. "storage_used") and leave the rest.
// - The "_shared" tree has a child "news" with one "item" per news item (id, name, image file
//   name, width, height); the defaults below are stored on first use. The image address is
//   made from the file name and points at the plain web page port.
// - Each user's tree has a child "news_read" with one "item" (id) per news item the user asked
//   not to be shown again.
//
// The service's clock (/api/timestamp.xml) answers seconds since 1970, the unit of every
// "since" the client sends back.

namespace
{
using namespace DevServerAnswers;

const char* const sharedUser = "_shared";

/** A route as every route of this group is wrapped. */
httplib::Server::Handler route (DevServerContext& context, httplib::Server::Handler handler)
{
    return context.withFaults (std::move (handler));
}

/** A freshly created account, under the element names the program reads: the free plan
    (named, as the service names its plans), no points, ten free sounds, limited store
    previews, its own content allowed and an empty 5 Gb of cloud storage. The update feed
    addresses are left out: the program would take them as its update source.
*/
std::vector<std::pair<juce::String, juce::String>> defaultAccountFields (const std::string& user)
{
    return {{"user_name", juce::String (user)},
            {"email", juce::String (user) + "@example.com"},
            {"points_balance", "0"},
            {"subscription_level", "free"},
            {"preview_limit", "daily"},
            {"free_content_limit", "10"},
            {"current_free_content_limit", "10"},
            {"storage_used", "0"},
            {"storage_limit", juce::String ((juce::int64)5 * 1024 * 1024 * 1024)},
            {"svdrum_user", "false"},
            {"svplay_user", "false"},
            {"can_add_usercontent", "true"}};
}

/** Field names become element names: lower-case letters, digits and "_", starting with a
    letter.
*/
bool isFieldName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= 64 && juce::CharacterFunctions::isLetter (name[0]) &&
           name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_");
}

/** Adds every default field the record lacks; answers whether it added any. */
bool fillAccountDefaults (juce::ValueTree& userTree, const std::string& user)
{
    auto account = userTree.getOrCreateChildWithName ("account", nullptr);
    bool changed = false;

    for (auto& field : defaultAccountFields (user))
    {
        if (!account.hasProperty (field.first))
        {
            account.setProperty (field.first, field.second, nullptr);
            changed = true;
        }
    }

    return changed;
}

std::unique_ptr<juce::XmlElement> accountXml (const juce::ValueTree& userTree, const std::string& user)
{
    auto root = std::make_unique<juce::XmlElement> ("user");
    const auto account = userTree.getChildWithName ("account");
    juce::StringArray written;

    for (auto& field : defaultAccountFields (user))
    {
        root->createNewChildElement (field.first)
            ->addTextElement (account.getProperty (field.first, field.second).toString());
        written.add (field.first);
    }

    for (int i = 0; i < account.getNumProperties(); ++i)
    {
        const auto name = account.getPropertyName (i).toString();

        if (!written.contains (name) && isFieldName (name))
            root->createNewChildElement (name)->addTextElement (account.getProperty (name).toString());
    }

    return root;
}

void answerAccount (DevServerContext& context, const std::string& user, httplib::Response& res)
{
    std::unique_ptr<juce::XmlElement> xml;
    context.store.read (user, [&] (const juce::ValueTree& tree) { xml = accountXml (tree, user); });
    answerXml (res, *xml);
}

/** Sets or adds the fields given as "user[field]" parameters; false (with a 400 answer) when
    a name is not a field name or a parameter belongs to nothing.
*/
bool updateAccount (DevServerContext& context, const std::string& user, const httplib::Request& req,
                    httplib::Response& res)
{
    std::vector<std::pair<juce::String, juce::String>> changes;

    for (auto& param : req.params)
    {
        const auto name = juce::String (param.first);

        if (!name.startsWith ("user["))
            continue; // the client identification travels beside the fields

        const auto field =
            name.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);

        if (!name.endsWith ("]") || !isFieldName (field))
        {
            res.status = 400;
            res.set_content ("not a field name", "text/plain; charset=utf-8");
            return false;
        }

        changes.emplace_back (field, juce::String::fromUTF8 (param.second.data(), (int)param.second.size()));
    }

    context.store.modify (user,
                          [&] (juce::ValueTree& tree)
                          {
                              fillAccountDefaults (tree, user);
                              auto account = tree.getChildWithName ("account");

                              for (auto& change : changes)
                                  account.setProperty (change.first, change.second, nullptr);

                              return true;
                          });

    return true;
}

//==============================================================================
/** A sidebar of a name the stand-in has no layout for: a placeholder that echoes the name as
    it arrived.
*/
void answerLayout (httplib::Response& res, const juce::String& kind, const juce::String& name)
{
    juce::XmlElement root ("layout");
    root.setAttribute ("kind", kind);
    root.setAttribute ("name", name);
    root.createNewChildElement ("title")->addTextElement (name.upToLastOccurrenceOf (".xml", false, false));
    answerXml (res, root);
}

/** A store page (store_layouts.cpp), its pictures on the web site port of the host the request
    came to; 404 for a page the stand-in has none of.
*/
/** The web site port of the host a request came to, where the pages' pictures are drawn. */
juce::String webSiteOrigin (const DevServerContext& context, const httplib::Request& req)
{
    const auto host = juce::String (req.get_header_value ("Host")).upToLastOccurrenceOf (":", false, false);
    return "https://" + (host.isNotEmpty() ? host : juce::String ("127.0.0.1")) + ":" +
           juce::String (context.webSitePort);
}

void answerStorePage (const DevServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto name = juce::String::fromUTF8 (req.matches[1].str().c_str());

    if (const auto layout = storePageLayout (name, webSiteOrigin (context, req)))
        answerXml (res, *layout);
    else
    {
        // Plain text, as for a missing name: nothing the program could take for a layout.
        res.status = 404;
        res.set_content ("not found", "text/plain; charset=utf-8");
    }
}

/** The support sidebar's layout, in the form the sidebar reads: a title that its "meta" element
    replaces, and one "sidebar" column with a heading and a list of the stand-in's help links.
    Like every route, it can be switched off for a test with a fault on its path.
*/
void answerSupportLayout (httplib::Response& res, const juce::String& name)
{
    juce::XmlElement root ("layout");
    root.setAttribute ("kind", "sidebar");
    root.setAttribute ("name", name);
    root.setAttribute ("title", "support");
    root.createNewChildElement ("meta")->setAttribute ("title", "Local service help");

    auto* column = root.createNewChildElement ("column");
    column->setAttribute ("id", "sidebar");
    column->setAttribute ("version", 1);

    auto* heading = column->createNewChildElement ("row")->createNewChildElement ("widget");
    heading->setAttribute ("id", "SidebarHeading");
    heading->setAttribute ("text", "Help from the local service");

    auto* list = column->createNewChildElement ("row")->createNewChildElement ("widget");
    list->setAttribute ("id", "SidebarTextList");
    auto* items = list->createNewChildElement ("items");

    struct SupportLink
    {
        const char *text, *url, *subtitle;
    };

    for (auto link : {SupportLink{"Getting started", "sonivault://firstSteps", nullptr},
                      SupportLink{"Browse the store", "sonivault://products", nullptr},
                      SupportLink{"Forum", "https://www.quillhaven.invalid/sonivault-forum", "Questions from other users"}})
    {
        auto* item = items->createNewChildElement ("item");
        item->setAttribute ("text", link.text);
        item->setAttribute ("url", link.url);

        if (link.subtitle != nullptr)
            item->setAttribute ("subtitle", link.subtitle);
    }

    answerXml (res, root);
}

//==============================================================================
struct NewsItem
{
    int id;
    const char* name;
    const char* image;
    int width, height;
};

const NewsItem defaultNews[] = {{1, "Welcome to Sonivault", "welcome.png", 600, 200},
                                {2, "Spring sale", "spring_sale.png", 600, 200}};

/** The stored news items, created with their defaults on first use. */
juce::ValueTree sharedNews (juce::ValueTree& shared, bool& created)
{
    created = false;
    auto news = shared.getChildWithName ("news");

    if (news.isValid())
        return news;

    news = juce::ValueTree ("news");

    for (auto& item : defaultNews)
    {
        juce::ValueTree entry ("item");
        entry.setProperty ("id", item.id, nullptr);
        entry.setProperty ("name", item.name, nullptr);
        entry.setProperty ("image", item.image, nullptr);
        entry.setProperty ("width", item.width, nullptr);
        entry.setProperty ("height", item.height, nullptr);
        news.appendChild (entry, nullptr);
    }

    shared.appendChild (news, nullptr);
    created = true;
    return news;
}

/** Copies of the stored news items. */
std::vector<juce::ValueTree> readNews (DevServerContext& context)
{
    std::vector<juce::ValueTree> items;

    context.store.modify (sharedUser,
                          [&items] (juce::ValueTree& shared)
                          {
                              bool created = false;
                              const auto news = sharedNews (shared, created);

                              for (const auto& item : news)
                                  items.push_back (item.createCopy());

                              return created;
                          });

    return items;
}

/** A news item's page address: the plain web page port on this machine, which the news
    window's web view can load without trusting the stand-in's test certificate.
*/
juce::String newsImageUrl (const DevServerContext& context, const juce::String& image)
{
    return "http://127.0.0.1:" + juce::String (context.webPagePort) + "/images/news/"
           + juce::URL::addEscapeChars (image, false);
}

bool hasRead (const juce::ValueTree& userTree, int id)
{
    for (const auto& item : userTree.getChildWithName ("news_read"))
        if ((int)item.getProperty ("id") == id)
            return true;

    return false;
}
} // namespace

//==============================================================================
void seedDemoAccount (DevServerStore& store, const std::string& user)
{
    // A studio plan with points to spend, a share of the storage in use and some free sounds
    // taken. The mark is not a field name, so the record never shows it.
    const std::pair<const char*, juce::String> demoFields[] = {
        {"points_balance", "1250"},
        {"subscription_level", "studio"},
        {"storage_used", juce::String ((juce::int64)1288490189)}, // 1.2 Gb of the 5 Gb
        {"current_free_content_limit", "7"}};

    store.modify (user,
                  [&user, &demoFields] (juce::ValueTree& tree)
                  {
                      fillAccountDefaults (tree, user);
                      auto account = tree.getChildWithName ("account");

                      bool changed = false;

                      if (!(bool)account["_demo_seeded"])
                      {
                          for (auto& field : demoFields)
                              account.setProperty (field.first, field.second, nullptr);

                          account.setProperty ("_demo_seeded", true, nullptr);
                          changed = true;
                      }

                      // A mark of their own, so that a state seeded before there were demo
                      // collections gets them too.
                      if (!(bool)account["_demo_collections_seeded"])
                      {
                          seedDemoCollections (tree, user);
                          account.setProperty ("_demo_collections_seeded", true, nullptr);
                          changed = true;
                      }

                      // The drum kit converter of the library page is offered to accounts
                      // with beta features: the demo account has them, to show it.
                      if (!(bool)account["_demo_beta_seeded"])
                      {
                          account.setProperty ("beta_features", "true", nullptr);
                          account.setProperty ("_demo_beta_seeded", true, nullptr);
                          changed = true;
                      }

                      if (!(bool)account["_demo_favourite_packs_seeded"])
                      {
                          seedDemoFavouritePacks (tree);
                          account.setProperty ("_demo_favourite_packs_seeded", true, nullptr);
                          changed = true;
                      }

                      return changed;
                  });
}

//==============================================================================
void addAccountRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Get ("/api/me.xml",
                route (context,
                       [&context] (const httplib::Request& req, httplib::Response& res)
                       {
                           if (const auto user = requireUser (context, req, res))
                           {
                               context.store.modify (*user, [&user] (juce::ValueTree& tree)
                                                     { return fillAccountDefaults (tree, *user); });
                               answerAccount (context, *user, res);
                           }
                       }));

    // For tests and local runs: the real service keeps these figures itself. Fields are given
    // as "user[storage_used]=..." and answered with the whole record.
    const auto changeAccount = route (context,
                                      [&context] (const httplib::Request& req, httplib::Response& res)
                                      {
                                          if (const auto user = requireUser (context, req, res))
                                              if (updateAccount (context, *user, req, res))
                                                  answerAccount (context, *user, res);
                                      });

    server.Put ("/api/me.xml", changeAccount);
    server.Patch ("/api/me.xml", changeAccount);

    server.Get ("/api/timestamp.xml",
                route (context,
                       [&context] (const httplib::Request& req, httplib::Response& res)
                       {
                           if (requireUser (context, req, res))
                           {
                               juce::XmlElement root ("timestamp");
                               root.addTextElement (juce::String (juce::Time::currentTimeMillis() / 1000));
                               answerXml (res, root);
                           }
                       }));

    // Sidebars first: the page route would take them too.
    server.Get ("/api/layouts/sidebar/(.+)",
                route (context,
                       [&context] (const httplib::Request& req, httplib::Response& res)
                       {
                           if (!requireUser (context, req, res))
                               return;

                           const auto name = juce::String::fromUTF8 (req.matches[1].str().c_str());

                           if (name == "support.xml")
                               answerSupportLayout (res, name);
                           else if (const auto sidebar = storeSidebarLayout (name, webSiteOrigin (context, req)))
                               answerXml (res, *sidebar);
                           else
                               answerLayout (res, "sidebar", name);
                       }));

    // No page name: nothing to answer, but the connection rule still applies.
    server.Get ("/api/layouts/", route (context,
                                        [] (const httplib::Request&, httplib::Response& res)
                                        {
                                            res.status = 404;
                                            res.set_content ("not found", "text/plain; charset=utf-8");
                                        }));

    server.Get ("/api/layouts/(.+)",
                route (context,
                       [&context] (const httplib::Request& req, httplib::Response& res)
                       {
                           if (requireUser (context, req, res))
                               answerStorePage (context, req, res);
                       }));
}

void addWebSiteRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    // The first news item this user has not dismissed; an empty "news" element when none is left.
    server.Get ("/api/cloud/news",
                route (context,
                       [&context] (const httplib::Request& req, httplib::Response& res)
                       {
                           const auto user = requireUser (context, req, res);

                           if (!user.has_value())
                               return;

                           const auto items = readNews (context);
                           juce::XmlElement root ("news");

                           context.store.read (
                               *user,
                               [&] (const juce::ValueTree& tree)
                               {
                                   for (auto& item : items)
                                   {
                                       if (!hasRead (tree, (int)item.getProperty ("id")))
                                       {
                                           root.createNewChildElement ("id")->addTextElement (
                                               item.getProperty ("id").toString());
                                           root.createNewChildElement ("name")->addTextElement (
                                               item.getProperty ("name").toString());
                                           root.createNewChildElement ("url")->addTextElement (
                                               newsImageUrl (context, item.getProperty ("image").toString()));
                                           root.createNewChildElement ("width")->addTextElement (
                                               item.getProperty ("width").toString());
                                           root.createNewChildElement ("height")->addTextElement (
                                               item.getProperty ("height").toString());

                                           break;
                                       }
                                   }
                               });

                           answerXml (res, root);
                       }));

    server.Post (
        R"(/api/cloud/news/dont_show/(-?\d{1,10}))",
        route (context,
               [&context] (const httplib::Request& req, httplib::Response& res)
               {
                   const auto user = requireUser (context, req, res);

                   if (!user.has_value())
                       return;

                   const auto id = juce::String (req.matches[1].str()).getIntValue();
                   const auto items = readNews (context);
                   const auto known = std::any_of (items.begin(), items.end(),
                                                   [id] (const juce::ValueTree& item)
                                                   { return (int)item.getProperty ("id") == id; });

                   juce::XmlElement root ("news_item");
                   root.createNewChildElement ("id")->addTextElement (juce::String (id));

                   if (!known)
                   {
                       root.createNewChildElement ("error")->addTextElement ("unknown news item");
                       answerXml (res, root, 404);
                       return;
                   }

                   context.store.modify (
                       *user,
                       [id] (juce::ValueTree& tree)
                       {
                           if (hasRead (tree, id))
                               return false;

                           juce::ValueTree item ("item");
                           item.setProperty ("id", id, nullptr);
                           tree.getOrCreateChildWithName ("news_read", nullptr).appendChild (item, nullptr);
                           return true;
                       });

                   root.createNewChildElement ("dont_show")->addTextElement ("true");
                   answerXml (res, root);
               }));
}
