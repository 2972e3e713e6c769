#include "dev_server_routes.h"

#include <algorithm>
#include <functional>

// The store's pages as the stand-in lays them out, built from the shop catalogue
// (routes_products.cpp) so that every product, label and link they name is one the program can
// open: "home" (the Explore page), a page per label ("label/<id>") and two pages of their own,
// "free" and "charts", which between them show every widget type the program builds.
//
// Each page is a "layout" root with a "title", an optional "meta" title and the columns "main"
// and "sidebar"; each row holds one "widget" whose "id" is its type. A product item names only
// its "id": the program takes its title, covers and link from its own catalogue. Other items
// carry their link ("url"), title and picture ("img"); pictures are drawn by the web site's
// image routes (routes_images.cpp): label logos under /images/labels/, page pictures under
// /images/pages/.
//
// A carousel shows its own title line (with "See All" and its arrows), and the program puts a
// header at the top of every page ("Explore", or a label page's title): a "Header" row here
// heads only a section that has no title of its own, so that no title shows twice. The program
// also puts a separator between the rows itself: a "Separator" row here draws a second line.

namespace
{
/** The sidebar layout the label pages name. */
const char* const labelsSidebarName = "labels.xml";

/** The products the charts rank, best first. */
const int chartProducts[] = {117, 101, 121, 108, 130, 104, 125, 113, 140, 110};

/** The products the home page's top slider shows. */
const int featuredProducts[] = {120, 109, 116, 127, 134};

/** The colour of the free page's title band. */
constexpr const char* freePageColour = "#1d3b53";

const char* const freeContentTag = "bf8c4cd0-6b52-4d52-9c86-da5c28714e8d";

//==============================================================================
/** One page being written: its columns, rows and items. */
class PageWriter
{
public:
    PageWriter (const juce::String& name, const juce::String& title, const juce::String& origin)
        : root ("layout"), imageOrigin (origin)
    {
        root.setAttribute ("kind", "page");
        root.setAttribute ("name", name);
        root.setAttribute ("title", title);
    }

    void setMetaTitle (const juce::String& title)
    {
        root.createNewChildElement ("meta")->setAttribute ("title", title);
    }

    /** Starts a column; the rows added next go into it. */
    void startColumn (const char* id, int version)
    {
        column = root.createNewChildElement ("column");
        column->setAttribute ("id", id);
        column->setAttribute ("version", version);
    }

    /** Adds a row holding a widget of the type; set its attributes and items on the answer. */
    juce::XmlElement& widget (const char* type)
    {
        jassert (column != nullptr);
        auto* element = column->createNewChildElement ("row")->createNewChildElement ("widget");
        element->setAttribute ("id", type);
        return *element;
    }

    juce::XmlElement& header (const juce::String& title, bool showAllPacks, bool showAllCollections)
    {
        auto& element = widget ("Header");
        element.setAttribute ("title", title);
        element.setAttribute ("showAllPacks", showAllPacks ? "true" : "false");
        element.setAttribute ("showAllCollections", showAllCollections ? "true" : "false");
        return element;
    }

    /** A widget whose items are the products. */
    juce::XmlElement& products (const char* type, const std::vector<int>& ids)
    {
        auto& element = widget (type);
        auto* items = element.createNewChildElement ("items");

        for (auto id : ids)
            items->createNewChildElement ("item")->setAttribute ("id", id);

        return element;
    }

    /** Adds an item that is a link of its own to the widget. */
    juce::XmlElement& link (juce::XmlElement& widgetElement, const juce::String& url,
                            const juce::String& title)
    {
        auto* items = widgetElement.getChildByName ("items");

        if (items == nullptr)
            items = widgetElement.createNewChildElement ("items");

        auto* item = items->createNewChildElement ("item");
        item->setAttribute ("url", url);
        item->setAttribute ("title", title);
        return *item;
    }

    /** A picture of the web site's page pictures. */
    juce::String pagePicture (const juce::String& name) const
    {
        return imageOrigin + "/images/pages/" + name + ".png";
    }

    /** A label's logo, named as the image routes read the label's name from it. */
    juce::String labelLogo (const juce::String& label) const
    {
        return imageOrigin + "/images/labels/" + label.toLowerCase().replaceCharacter (' ', '_') + ".png";
    }

    /** Makes the column name a sidebar layout (GET /api/layouts/sidebar/<name>) to show in place
        of rows of its own.
    */
    void nameSidebarLayout (const juce::String& sidebarName)
    {
        jassert (column != nullptr);
        column->setAttribute ("layout", sidebarName);
    }

    std::unique_ptr<juce::XmlElement> finish() { return std::make_unique<juce::XmlElement> (root); }

private:
    juce::XmlElement root;
    juce::XmlElement* column = nullptr;
    const juce::String imageOrigin;
};

//==============================================================================
// What the pages pick from the catalogue.

std::vector<int> productIds (const std::function<bool (const ShopProductSummary&)>& keep,
                             size_t maxCount = 1000)
{
    std::vector<int> ids;

    for (const auto& product : liveShopProducts())
        if (ids.size() < maxCount && keep (product))
            ids.push_back (product.id);

    return ids;
}

/** Every label, in the order the catalogue first names it. */
std::vector<juce::String> labels()
{
    std::vector<juce::String> names;

    for (const auto& product : liveShopProducts())
        if (std::find (names.begin(), names.end(), product.label) == names.end())
            names.push_back (product.label);

    return names;
}

juce::String labelPageLink (const juce::String& label)
{
    return "sonivault://page/label/" + juce::String (shopLabelId (label));
}

juce::String collectionSearchLink (const char* tag)
{
    return juce::String ("sonivault://search/?tag=") + tag;
}

std::vector<int> firstOf (const std::vector<int>& ids, size_t wanted)
{
    return {ids.begin(), ids.begin() + (std::ptrdiff_t)std::min (ids.size(), wanted)};
}

const std::vector<int> charts (std::begin (chartProducts), std::end (chartProducts));

//==============================================================================
// The parts several pages share.

/** A logo per label, each opening the label's page. */
void addLabelLogos (PageWriter& page)
{
    auto& grid = page.widget ("MainLogoGrid");

    for (const auto& label : labels())
    {
        const auto packs =
            productIds ([&label] (const ShopProductSummary& p) { return p.label == label; }).size();
        auto& item = page.link (grid, labelPageLink (label), label);
        item.setAttribute ("img", page.labelLogo (label));
        item.setAttribute ("subtitle", juce::String (packs) + " packs");
    }
}

/** The labels as a list of links. */
void addLabelList (PageWriter& page)
{
    auto& list = page.widget ("SidebarTextList");

    for (const auto& label : labels())
        page.link (list, labelPageLink (label), label);
}

/** A wide picture leading to the free page. */
void addFreePicture (PageWriter& page)
{
    auto& image = page.widget ("SidebarFullWidthImage");
    image.setAttribute ("imagewidth", 600);
    image.setAttribute ("imageheight", 300);
    page.link (image, "sonivault://page/free", "Free sounds")
        .setAttribute ("img", page.pagePicture ("free_sounds"));
}

void addCollections (PageWriter& page, const juce::String& title)
{
    auto& collections = page.widget ("Collections");
    collections.setAttribute ("title", title);
    collections.setAttribute ("api_url", curatedCollectionsPath);
}

const auto isFree = [] (const ShopProductSummary& p) { return p.free; };

//==============================================================================
std::unique_ptr<juce::XmlElement> homePage (const juce::String& origin)
{
    PageWriter page ("home", "Explore", origin);

    page.startColumn ("main", 1);
    page.products ("MainHorizontalTopSlider", {std::begin (featuredProducts), std::end (featuredProducts)})
        .setAttribute ("title", "Featured");
    page.products ("MainHorizontalSlider",
                   productIds ([] (const ShopProductSummary& p) { return p.id >= 130; }))
        .setAttribute ("title", "New packs");
    page.widget ("FreeAndExclusiveLinks");
    page.header ("Labels", false, false);
    addLabelLogos (page);
    page.header ("Collections", false, true);
    addCollections (page, "Curated Collections");

    auto& free = page.products ("MainHorizontalSlider", productIds (isFree));
    free.setAttribute ("title", "Free packs");
    free.setAttribute ("type", "banner_minimal");

    auto& buttons = page.widget ("LargeButtons");
    page.link (buttons, "sonivault://products", "All packs").setAttribute ("icon", "cart");
    page.link (buttons, "sonivault://page/free", "Free sounds").setAttribute ("icon", "download");
    page.link (buttons, "sonivault://page/charts", "Charts").setAttribute ("icon", "favourite");

    page.products ("MainHorizontalSlider",
                   productIds ([] (const ShopProductSummary& p)
                               { return p.genre == "Hip Hop" || p.genre == "Lo-Fi"; }))
        .setAttribute ("title", "Hip Hop and Lo-Fi");

    page.startColumn ("sidebar", 1);
    page.widget ("SidebarHeading").setAttribute ("text", "Charts");
    page.products ("SidebarCoverList", firstOf (charts, 5)).setAttribute ("number", "true");
    addFreePicture (page);
    page.widget ("SidebarHeading").setAttribute ("text", "Labels");
    addLabelList (page);
    return page.finish();
}

std::unique_ptr<juce::XmlElement> freePage (const juce::String& origin)
{
    PageWriter page ("free", "free", origin);
    page.setMetaTitle ("Free sounds");

    page.startColumn ("main", 1);
    auto& title = page.widget ("ProductTitle");
    title.setAttribute ("title", "Free sounds");
    title.setAttribute ("bgcolour", freePageColour);
    title.setAttribute ("bgimage", page.pagePicture ("free_background"));
    title.setAttribute ("fgimage", page.pagePicture ("free_foreground"));
    title.setAttribute ("download_url", collectionSearchLink (freeContentTag));
    title.setAttribute ("findoutmore_url", "https://www.quillhaven.invalid/sonivault-free");
    title.setAttribute ("description", "Packs and sounds that cost nothing, for every account.");

    page.products ("MainHorizontalSlider", productIds (isFree)).setAttribute ("title", "Free packs");
    page.widget ("FreeAndExclusiveLinks");

    auto& article = page.widget ("SupportArticle");
    page.link (article, "https://www.quillhaven.invalid/sonivault-free", "How free sounds work")
        .setAttribute ("subtitle", "Free sounds count against the free content limit of your plan.");

    auto& buttons = page.widget ("LargeButtons");
    page.link (buttons, collectionSearchLink (freeContentTag), "Search free sounds")
        .setAttribute ("icon", "download");
    page.link (buttons, "sonivault://page/charts", "Charts").setAttribute ("icon", "favourite");

    page.startColumn ("sidebar", 1);
    page.widget ("SidebarHeading").setAttribute ("text", "Free packs");
    page.products ("SidebarTextList", productIds (isFree));
    addFreePicture (page);
    return page.finish();
}

std::unique_ptr<juce::XmlElement> chartsPage (const juce::String& origin)
{
    PageWriter page ("charts", "Charts", origin);

    page.startColumn ("main", 1);
    page.products ("MainHorizontalTopSlider", firstOf (charts, 3))
        .setAttribute ("title", "Top of the charts");
    page.header ("Charts", true, false);

    auto& top = page.products ("MainHorizontalSlider", charts);
    top.setAttribute ("title", "Top ten");
    top.setAttribute ("type", "banner_minimal");

    page.widget ("Separator");
    addCollections (page, "Collections in the charts");
    addLabelLogos (page);

    page.startColumn ("sidebar", 1);
    page.widget ("SidebarHeading").setAttribute ("text", "Top ten");
    page.products ("SidebarCoverList", charts).setAttribute ("number", "true");
    page.widget ("SidebarHeading").setAttribute ("text", "Labels");
    addLabelList (page);
    return page.finish();
}

std::unique_ptr<juce::XmlElement> labelPage (const juce::String& label, const juce::String& origin)
{
    const auto packs = productIds ([&label] (const ShopProductSummary& p) { return p.label == label; });
    PageWriter page ("label/" + juce::String (shopLabelId (label)), label, origin);

    page.startColumn ("main", 1);
    page.products ("MainHorizontalTopSlider", firstOf (packs, 3)).setAttribute ("title", label);
    page.products ("MainHorizontalSlider", packs).setAttribute ("title", "Packs by " + label);

    // The sidebar is a layout of its own, which every label's page names.
    page.startColumn ("sidebar", 1);
    page.nameSidebarLayout (labelsSidebarName);
    return page.finish();
}

std::unique_ptr<juce::XmlElement> labelsSidebar (const juce::String& origin)
{
    PageWriter page (labelsSidebarName, "Labels", origin);
    page.startColumn ("sidebar", 1);
    page.widget ("SidebarHeading").setAttribute ("text", "Other labels");
    addLabelList (page);

    // A picture of its own, which only this sidebar shows.
    auto& image = page.widget ("SidebarFullWidthImage");
    image.setAttribute ("imagewidth", 600);
    image.setAttribute ("imageheight", 300);
    page.link (image, "sonivault://products", "All packs").setAttribute ("img", page.pagePicture ("all_packs"));
    return page.finish();
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> storePageLayout (const juce::String& name, const juce::String& imageOrigin)
{
    if (name == "home")
        return homePage (imageOrigin);

    if (name == "free")
        return freePage (imageOrigin);

    if (name == "charts")
        return chartsPage (imageOrigin);

    if (name.startsWith ("label/"))
    {
        const auto id = name.fromFirstOccurrenceOf ("/", false, false);

        for (const auto& label : labels())
            if (id == juce::String (shopLabelId (label)))
                return labelPage (label, imageOrigin);
    }

    return nullptr;
}

std::unique_ptr<juce::XmlElement> storeSidebarLayout (const juce::String& name, const juce::String& imageOrigin)
{
    return name == labelsSidebarName ? labelsSidebar (imageOrigin) : nullptr;
}
