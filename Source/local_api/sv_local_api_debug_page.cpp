#include "sv_local_api_debug_page.h"

#include "sv_local_api_response.h"

namespace
{
// The demo library of the stand-in web service: the owned beat loop, its pack, a catalogue tag,
// the demo account's public collection.
const char* const exampleItem = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10";
const char* const exampleProduct = "1201";
const char* const exampleTag = "3be7425c-dc7a-4442-8a9b-ed46d3365463";
const char* const exampleCollection = "c2a95f38-7e16-4b0d-9c43-8f5e21a6d047";
const char* const exampleDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const char* const exampleFolder = "/home/user/Samples";

class PageWriter
{
public:
    explicit PageWriter (const juce::String& tokenToUse) : token (DebugUrlHandler::escapeHtml (tokenToUse)) {}

    /** A link whose query ends with the token. */
    void link (const juce::String& path, const juce::String& query, const juce::String& label)
    {
        add (path + "?" + (query.isEmpty() ? juce::String() : query + "&") + "auth=" + token, label);
    }

    /** A link whose query begins with the token. */
    void linkTokenFirst (const juce::String& path, const juce::String& query, const juce::String& label)
    {
        add (path + "?auth=" + token + (query.isEmpty() ? juce::String() : "&" + query), label);
    }

    /** A link with the token between two parts of the query. */
    void linkTokenBetween (const juce::String& path, const juce::String& before, const juce::String& after,
                           const juce::String& label)
    {
        add (path + "?" + before + "&auth=" + token + "&" + after, label);
    }

    juce::String text;
    const juce::String token;

private:
    void add (const juce::String& address, const juce::String& label)
    {
        text << "<a href= '" << address << "'> " << label << "</a><br/>";
    }
};

juce::String itemPath (const juce::String& what) { return "/api/v1/item/" + juce::String (exampleItem) + "/" + what; }

juce::String productPath (const juce::String& what)
{
    return "/api/v1/product/" + juce::String (exampleProduct) + "/" + what;
}

juce::String productItemPath (const juce::String& what)
{
    return productPath ("item/" + juce::String (exampleItem) + "/" + what);
}

juce::String collectionPath (const juce::String& what)
{
    return "/api/v1/collection/" + juce::String (exampleCollection) + "/" + what;
}
} // namespace

juce::String DebugUrlHandler::escapeHtml (const juce::String& text)
{
    return text.replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .replace ("\"", "&quot;")
        .replace ("'", "&#39;");
}

juce::String DebugUrlHandler::makePage (const juce::String& method, const juce::String& path,
                                        const std::vector<LocalApiText::Parameter>& parameters)
{
    juce::String token;

    for (auto& [name, value] : parameters)
        if (name == "auth")
        {
            token = value;
            break;
        }

    PageWriter page (token);
    auto& html = page.text;
    html << "<html><body><h1>DEBUG MENU!</h1><br> I, the Sonivault Local API, see you are talking to me using: "
         << escapeHtml (method) << "<br/>via: " << escapeHtml (path) << "<br/>";

    if (parameters.empty())
    {
        html << "with no params<br/>";
    }
    else if (parameters.size() == 1)
    {
        if (parameters[0].first.equalsIgnoreCase ("auth"))
            html << "With just the auth param<br/>";
        else
            html << "With just one param: " << escapeHtml (parameters[0].first) << " - "
                 << escapeHtml (parameters[0].second) << "<br/>";
    }
    else
    {
        html << "with params: <br/>";

        for (auto& [name, value] : parameters)
            if (!name.equalsIgnoreCase ("auth"))
                html << escapeHtml (name) << " = " << escapeHtml (value) << "<br/>";
    }

    html << "<br/>Your <strong>auth</strong> code for this session is <br/>auth=<strong>" << page.token
         << "</strong>";

    html << "<h2>Search</h2>";
    const juce::String search = "/api/v1/search";
    page.link (search, "query=kick&page=0&target=local", "Test Search Local");
    page.link (search, "query=kick&page=0&target=local&hidden=hide", "Test Search Local, hidden items hidden");
    page.link (search, "query=kick&page=0&target=store", "Test Search Store");
    page.link (search, "query=kick&page=0&target=store&hidden=hide", "Test Search Store, hidden items hidden");
    page.link (search, "query=kick&page=0&target=both", "Test Search Both");
    page.link (search, "query=kick&page=0&target=both&hidden=hide", "Test Search Both, hidden items hidden");
    page.link (search, "query=kick&page=0&hidden=include", "Test Search including hidden items");
    page.link (search, "query=kick&page=0&hidden=only", "Test Search hidden items only");
    page.link (search, "query=kick&page=0&tags=true", "Test Search with tags");
    page.link (search, "query=kick&page=0&randomSeed=123", "Test Search in a random order");
    page.link ("/api/v1/searchbysha", "sha=" + juce::String (exampleDigest), "Find Items by Content Digest");
    page.link ("/api/v1/finduuid", "path=" + juce::String (exampleFolder), "Find Item by Path");

    html << "<h2>Items</h2>";
    page.link (itemPath ("info"), {}, "Get Item Info");
    page.link (itemPath ("children"), {}, "Get Item Children");

    html << "<h3>Item download</h3>";
    page.linkTokenFirst ("/api/v1/bulk/prefetch", "uuid=" + juce::String (exampleItem) + "&block=true",
                         "Bulk Prefetch Items");
    page.link (itemPath ("prefetch"), "quality=any", "Prefetch Item");
    page.link (itemPath ("content"), "quality=any", "Get Item Audio");
    page.link (itemPath ("path"), "quality=any", "Get Item File Path");

    html << "<h3>Item related info</h3>";
    page.link (itemPath ("image"), {}, "Get Item Picture");
    page.link (itemPath ("imgpath"), {}, "Get Item Picture Path");
    page.link (itemPath ("productInfo"), {}, "Get Item Product Info");

    html << "<h2>Tags</h2>";
    page.link ("/api/v1/tags", {}, "Get All Tags");
    page.link ("/api/v1/tags/used", {}, "Get Used Tags");
    page.link ("/api/v1/tags/used", "populateTree=true", "Get Used Tags with their Parents");
    page.link ("/api/v1/tag/" + juce::String (exampleTag) + "/parents", {}, "Get Tag Parents");
    page.link ("/api/v1/tagsuggest", "query=dru", "Suggest Tags for dru");
    page.link ("/api/v1/tagsuggest", "query=drum%20bass", "Suggest Tags for drum bass");

    html << "<h2>User and state info</h2>";
    page.link ("/api/v1/userinfo", {}, "Get User Info");
    page.link ("/api/v1/dbinfo", {}, "Get Database Info");
    page.link ("/api/v1/status", {}, "Get Status");

    html << "<h2>Product Routes</h2>";
    page.link ("/api/v1/products", {}, "Get All Products");
    page.link ("/api/v1/products", "contentType=Sonivault%20Ravu", "Get All Sonivault Ravu Products");
    page.link ("/api/v1/products/owned", {}, "Get Owned Products");
    page.link ("/api/v1/products/owned", "contentType=Sonivault%20Ravu", "Get Owned Sonivault Ravu Products");
    page.link (productPath ("info"), {}, "Get Product Info");
    page.link (productPath ("image"), {}, "Get Product Image");
    page.link (productPath ("imgpath"), {}, "Get Product Image Path");
    page.link (productPath ("items"), {}, "Get Product Items");
    page.link (productPath ("demoSong"), {}, "Get Product Demo Song");
    page.link (productPath ("purchase"), {}, "Purchase Product with Points (spends the user's points!)");
    page.link (productPath ("purchaseWithCash"), {}, "Purchase Product with Cash (opens the web shop's buy page)");

    html << "<h3>Product Item Routes</h3>";
    page.link (productPath ("items"), {}, "Get Product Items");
    page.link (productPath ("items"), "tags=true", "Get Product Items with Tags");
    page.link (productItemPath ("info"), "tags=true", "Get Product Item Info with Tags");
    page.link (productItemPath ("content"), {}, "Get Product Item Preview");
    page.link (productItemPath ("content"), "wav=true", "Get Product Item Preview as WAV");
    page.link (productItemPath ("path"), {}, "Get Product Item Preview Path");

    html << "<h2>Collection Routes</h2>";
    page.link ("/api/v1/localCollections", {}, "Get Local Collections");
    page.link (collectionPath ("info"), {}, "Get Collection Info");
    page.link (collectionPath ("image"), {}, "Get Collection Image");
    page.link (collectionPath ("imgpath"), {}, "Get Collection Image Path");
    page.link (collectionPath ("items"), "tags=false", "Get Collection Items");

    html << "<h2>Sonivault UI trigger</h2>";
    page.linkTokenFirst ("/api/v1/ui/search", "text=bass&tag=" + juce::String (exampleTag), "Trigger Sonivault Search");
    page.linkTokenFirst ("/api/v1/ui/show", "uuid=" + juce::String (exampleItem), "Show Item in the Library");
    page.linkTokenBetween ("/api/v1/places/addusercontent", "rescan=true", "path=" + juce::String (exampleFolder),
                           "Add Folder as User Content");

    html << "<H3>POST Routes</H3>"
         << "Bulk prefetch /api/v1/bulk/prefetch?auth=" << page.token;

    html << "</body></html>";
    return html;
}

void DebugUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*, ApiLogger&)
{
    response.sendHtml (makePage (request.getMethodText(), request.getUri(), request.getParameters()));
}
