#include "dev_server_routes.h"

#include <juce_graphics/juce_graphics.h>

// Images of the web site (token / web-site port): GET /images/<path>.png answers a small PNG
// made here, 16 x 16 pixels in a colour taken from the path, so each address has bytes of its
// own and the program can tell two images apart. The fault switches apply as to every route.

namespace
{
juce::MemoryBlock makeImagePng (const std::string& path)
{
    const auto hash = (juce::uint32)juce::String (path).hashCode();
    juce::Image image (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (hash | 0xff000000u));
    image.setPixelAt (0, 0, juce::Colours::white);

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
