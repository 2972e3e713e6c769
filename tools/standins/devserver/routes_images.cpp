#include "dev_server_routes.h"

#include <juce_graphics/juce_graphics.h>

#include <mutex>

// Images of the web site (token / web-site port): GET /images/<path>.png answers a small PNG
// made here, 16 x 16 pixels in a colour taken from the path, so each address has bytes of its
// own and the program can tell two images apart; the products' covers and banners under
// /images/products/ are drawn bigger, as covers (96 square) and banners (480 x 240, the shape of
// the store's banner tiles), the labels' logos under /images/labels/ as 320 x 160 logos with the
// label's name, the news pages under /images/news/ as banners of the size the news answer
// gives, and the store pages' pictures under /images/pages/ as 600 x 300 pictures with a title
// (the size the pages give their wide sidebar pictures). The fault switches apply as to every route.
// The news images are served on the plain web page port as well, with the same bytes.

namespace
{
/** A product's cover (or its "-banner"): a gradient in two colours of the product's own with a
    record-like ring, big enough to be seen as a cover in the program.
*/
juce::Image makeProductCover (const juce::String& path)
{
    const auto product =
        path.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("-", false, false);
    const auto hash = (juce::uint32)product.hashCode();
    const auto banner = path.contains ("-banner");
    const int height = banner ? 240 : 96, width = banner ? 480 : 96;

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto first = juce::Colour (hash | 0xff000000u).withSaturation (0.6f).withBrightness (0.8f);
    const auto second = first.withRotatedHue (0.35f).darker (0.6f);
    g.setGradientFill (juce::ColourGradient (first, 0.0f, 0.0f, second, (float)width, (float)height, false));
    g.fillAll();

    const auto ring = juce::Rectangle<float> ((float)height, (float)height)
                          .reduced (18.0f)
                          .withCentre ({(float)width - height * 0.5f, height * 0.5f});
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawEllipse (ring, 5.0f);
    g.fillEllipse (ring.withSizeKeepingCentre (10.0f, 10.0f));
    return image;
}

/** A label's logo: the name made from the file name ("harbour_lane_audio.png" reads "Harbour
    Lane Audio") in a colour of the label's own on white, beside a filled circle of that colour.
*/
juce::Image makeLabelLogo (const std::string& path)
{
    auto name = juce::String (path).fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    const auto colour = juce::Colour ((juce::uint32)name.hashCode() | 0xff000000u).withSaturation (0.7f).withBrightness (0.5f);
    auto words = juce::StringArray::fromTokens (name.replaceCharacter ('_', ' '), " ", "");

    for (auto& word : words)
        word = word.substring (0, 1).toUpperCase() + word.substring (1);

    juce::Image image (juce::Image::ARGB, 320, 160, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (colour);
    g.fillEllipse (20.0f, 50.0f, 60.0f, 60.0f);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawFittedText (words.joinIntoString (" "), 96, 20, 210, 120, juce::Justification::centredLeft, 3);
    return image;
}

juce::Image makeSwatch (const std::string& path)
{
    const auto hash = (juce::uint32)juce::String (path).hashCode();
    juce::Image image (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (hash | 0xff000000u));
    image.setPixelAt (0, 0, juce::Colours::white);
    return image;
}

/** A news page: a 600 x 200 banner in a colour of its own, with a heading made from the file name
    ("spring_sale.png" reads "Spring sale") above the middle and a line below it, so the middle
    stays the banner's colour.
*/
juce::Image makeNewsBanner (const std::string& path)
{
    const auto hash = (juce::uint32)juce::String (path).hashCode();
    const auto colour = juce::Colour (hash | 0xff000000u).withSaturation (0.55f).withBrightness (0.55f);
    juce::Image image (juce::Image::ARGB, 600, 200, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);

    auto heading = juce::String (path).fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false)
                       .replaceCharacter ('_', ' ');
    heading = heading.substring (0, 1).toUpperCase() + heading.substring (1);

    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    g.drawFittedText (heading, 30, 24, 540, 50, juce::Justification::centredLeft, 1);
    g.setFont (juce::Font (20.0f));
    g.drawFittedText ("News from the local service", 30, 136, 540, 30, juce::Justification::centredLeft, 1);
    return image;
}

/** A store page's picture: a 600 x 300 gradient in a colour of its own with the title made from
    the file name ("free_sounds.png" reads "Free sounds") across the middle.
*/
juce::Image makePagePicture (const std::string& path)
{
    const auto hash = (juce::uint32)juce::String (path).hashCode();
    const auto first = juce::Colour (hash | 0xff000000u).withSaturation (0.5f).withBrightness (0.7f);
    juce::Image image (juce::Image::ARGB, 600, 300, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (first, 0.0f, 0.0f, first.withRotatedHue (0.2f).darker (0.7f),
                                             600.0f, 300.0f, false));
    g.fillAll();

    auto title = juce::String (path)
                     .fromLastOccurrenceOf ("/", false, false)
                     .upToLastOccurrenceOf (".", false, false)
                     .replaceCharacter ('_', ' ');
    title = title.substring (0, 1).toUpperCase() + title.substring (1);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (56.0f, juce::Font::bold));
    g.drawFittedText (title, 30, 100, 540, 100, juce::Justification::centred, 1);
    return image;
}

juce::MemoryBlock makeImagePng (const std::string& path)
{
    // The server answers on several threads, and a page asks for many pictures at once; JUCE's
    // text drawing (its typefaces and glyph caches) is not made for that, so one picture is
    // drawn at a time.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock (drawing);

    const auto text = juce::String (path);
    const auto image = text.startsWith ("/images/products/") ? makeProductCover (path)
                       : text.startsWith ("/images/labels/") ? makeLabelLogo (path)
                       : text.startsWith ("/images/news/")   ? makeNewsBanner (path)
                       : text.startsWith ("/images/pages/")  ? makePagePicture (path)
                                                             : makeSwatch (path);

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}
} // namespace

void addImageRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Get (R"(/images/.+\.png)", context.withFaults (
                                          [] (const httplib::Request& req, httplib::Response& res)
                                          {
                                              const auto png = makeImagePng (req.path);
                                              res.set_content (static_cast<const char*> (png.getData()),
                                                               png.getSize(), "image/png");
                                          }));
}

void addNewsImageRoute (httplib::Server& server)
{
    server.Get (R"(/images/news/.+\.png)",
                [] (const httplib::Request& req, httplib::Response& res)
                {
                    const auto png = makeImagePng (req.path);
                    res.set_content (static_cast<const char*> (png.getData()), png.getSize(), "image/png");
                });
}
