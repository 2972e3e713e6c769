#pragma once

#include <database/cloud_item.h>

/** Reads one item element of the web service's answers into an item record. Only the element's
    direct children are looked at (the first of each name counts); missing children leave the
    record's defaults, and a null element gives a default record. Never fails.
*/
CloudItemData readCloudItemXml (const juce::XmlElement* element);
