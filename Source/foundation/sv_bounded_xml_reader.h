#pragma once

// The bounded XML reader lives in the helper framework, whose options store reads through it
// too; the application keeps using it under these names.

#include <zel/zel_bounded_xml_reader.h>

using zel::checkXmlWithinLimits;
using zel::readBoundedXml;
using zel::readBoundedXmlValueTree;
using zel::valueTreeFromBoundedXml;
using zel::XmlReadLimits;
