/*
 * Parses the text and checks it step by step, returning at the first failure, so malformed YAML
 * reaches the caller as an error string, not an exception.
 */
#include <ui/ui_description.h>

std::string describeYamlPosition (const YAML::Mark& mark)
{
    if (mark.is_null())
        return {};

    return " at line " + std::to_string (mark.line + 1) + ", column " + std::to_string (mark.column + 1);
}

UiDescription readUiDescription (const std::string& text)
{
    UiDescription description;
    YAML::Node root;

    try
    {
        root = YAML::Load (text);
    }
    catch (const YAML::Exception& failure)
    {
        description.error = "Malformed YAML, " + failure.msg + describeYamlPosition (failure.mark);
        return description;
    }

    // The root "window" is the window model, which the "windowproxy" factory makes.
    if (!root.IsMap())
    {
        // Empty text ends here too, as it loads as a null node.
        description.error = "Malformed YAML, not a map" + describeYamlPosition (root.Mark());
        return description;
    }

    auto window = root["window"];

    if (!window.IsDefined())
    {
        description.error = "Loading UI failed: No window";
        return description;
    }

    // A bare "window:" is defined but null, so it passes the check above and becomes a map here to
    // take the key below.
    if (window.IsNull())
        window = YAML::Node (YAML::NodeType::Map);

    if (window.IsMap())
        window["windowproxy"] = YAML::Node (YAML::NodeType::Null);

    description.window = window;
    return description;
}
