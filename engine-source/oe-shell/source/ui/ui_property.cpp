#include <ui/ui_property.h>

#include <ui/ui_context.h>

#include <utility>

UiProperty::UiProperty (UiPropertyValue initialValue) : bound (true), value (std::move (initialValue)) {}

UiProperty UiProperty::forScriptBinding (UiContext* context, std::string objectName, std::string propertyName)
{
    UiProperty property;
    property.bound = true;
    property.kind = Kind::scriptBinding;
    property.context = context;
    property.bindingObject = std::move (objectName);
    property.bindingProperty = std::move (propertyName);
    return property;
}

UiProperty UiProperty::forParameter (UiContext* context, int32_t id)
{
    UiProperty property;
    property.bound = true;
    property.kind = Kind::parameter;
    property.context = context;
    property.parameterId = id;
    return property;
}

UiPropertyValue UiProperty::getValue() const { return value; }
std::string UiProperty::getString (const std::string& d) const { return d; }
int UiProperty::getInt (int d) const { return d; }
bool UiProperty::getBool (bool d) const { return d; }
double UiProperty::getDouble (double d) const { return d; }
std::vector<double> UiProperty::getDoubles (const std::vector<double>& d) const { return d; }
std::vector<uint8_t> UiProperty::getBytes (const std::vector<uint8_t>& d) const { return d; }
std::vector<std::string> UiProperty::getStrings (const std::vector<std::string>& d) const { return d; }
std::string UiProperty::getDisplayText (const std::string& d) const { return d; }
std::string UiProperty::getUnitText (const std::string& d) const { return d; }
void UiProperty::setInt (int) {}
void UiProperty::setDouble (double) {}
void UiProperty::setBool (bool) {}
void UiProperty::setString (const std::string&) {}
void UiProperty::setDoubles (std::vector<double>) {}
void UiProperty::setStrings (std::vector<std::string>) {}
bool UiProperty::isAutomatable() const { return false; }
bool UiProperty::isParameterInverted (bool d) const { return d; }
double UiProperty::parameterInterval (double d) const { return d; }
void UiProperty::resetToDefault() {}
