#include "dev_server_routes.h"

namespace
{
/** The file of a user's state. The name comes from an account name the server accepted; it
    is hex-encoded so no name can reach outside the folder.
*/
juce::File stateFile (const juce::File& folder, const std::string& user)
{
    return folder.getChildFile ("state_" + juce::String::toHexString (user.data(), (int)user.size(), 0) +
                                ".xml");
}
} // namespace

DevServerStore::DevServerStore (const juce::File& dataFolder) : folder (dataFolder) {}

juce::ValueTree& DevServerStore::treeFor (const std::string& user)
{
    auto found = trees.find (user);

    if (found != trees.end())
        return found->second;

    juce::ValueTree tree;

    if (folder != juce::File())
    {
        if (auto xml = juce::parseXML (stateFile (folder, user)))
            tree = juce::ValueTree::fromXml (*xml);
    }

    if (!tree.isValid())
        tree = juce::ValueTree ("user");

    return trees.emplace (user, tree).first->second;
}

void DevServerStore::save (const std::string& user, const juce::ValueTree& tree) const
{
    if (folder == juce::File())
        return;

    if (auto xml = tree.createXml())
        xml->writeTo (stateFile (folder, user));
}

bool DevServerStore::modify (const std::string& user, const std::function<bool (juce::ValueTree&)>& change)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& tree = treeFor (user);

    if (!change (tree))
        return false;

    save (user, tree);
    return true;
}

void DevServerStore::read (const std::string& user,
                           const std::function<void (const juce::ValueTree&)>& reader)
{
    const std::lock_guard<std::mutex> guard (lock);
    reader (treeFor (user));
}

//==============================================================================
namespace DevServerAnswers
{
std::optional<std::string> requireUser (DevServerContext& context, const httplib::Request& req,
                                        httplib::Response& res)
{
    auto user = context.authenticatedUser (req);

    if (!user.has_value())
    {
        res.status = 401;
        res.set_header ("WWW-Authenticate", "Token");
        res.set_content ("not authenticated", "text/plain; charset=utf-8");
    }

    return user;
}

httplib::Server::Handler userRoute (DevServerContext& context, UserHandler handler)
{
    return context.withFaults (
        [&context, handler = std::move (handler)] (const httplib::Request& req, httplib::Response& res)
        {
            if (const auto user = requireUser (context, req, res))
                handler (*user, req, res);
        });
}

void answerXml (httplib::Response& res, const juce::XmlElement& root, int status)
{
    if (res.status == -1 || res.status == 0)
        res.status = status;

    res.set_content (root.toString().toStdString(), "application/xml; charset=utf-8");
}

void answerError (httplib::Response& res, int status, const juce::String& message)
{
    juce::XmlElement errors ("errors");
    addTextChild (errors, "error", message);
    answerXml (res, errors, status);
}

void addTextChild (juce::XmlElement& parent, const char* name, const juce::String& value)
{
    parent.createNewChildElement (name)->addTextElement (value);
}

std::string parameter (const httplib::Request& req, const char* name)
{
    return req.has_param (name) ? req.get_param_value (name) : std::string();
}

std::vector<std::string> parameters (const httplib::Request& req, const char* name)
{
    std::vector<std::string> values;
    const auto count = req.get_param_value_count (name);

    for (size_t i = 0; i < count; ++i)
        values.push_back (req.get_param_value (name, i));

    return values;
}
} // namespace DevServerAnswers
