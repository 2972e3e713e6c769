#include "dev_server_routes.h"

// The version check needs no token: the program asks before anyone has signed in. This
// service supports every version from 7.0.0 on and 7.2.5 is the latest.
void addClientRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Get ("/api/client_version_check.xml",
                context.withFaults (
                    [] (const httplib::Request& req, httplib::Response& res)
                    {
                        auto version = juce::String (DevServerAnswers::parameter (req, "version"));

                        juce::XmlElement root ("client_version_check");
                        root.createNewChildElement ("your_version")->addTextElement (version);
                        root.createNewChildElement ("latest_version")->addTextElement ("7.2.5");
                        root.createNewChildElement ("earliest_supported_version")->addTextElement ("7.0.0");
                        root.createNewChildElement ("upgrade")->addTextElement ("false");
                        root.createNewChildElement ("message");
                        DevServerAnswers::answerXml (res, root);
                    }));
}
