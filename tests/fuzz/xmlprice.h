#pragma once

// Shared by the fuzz targets whose readers parse XML: every parse the guard
// let through is measured on its own, and TinyXML's tree must stay within
// the guard's price (its node count and bytes, XmlTreePrice).

#include "engine/platform/xmlfile.h"
#include "tests/fuzz/allocmeter.h"

namespace zbfuzz {

inline void WatchXmlParses() {
    static const bool installed = [] {
        ZB50::TXmlParseWatch watch;
        watch.before = [] { BeginMeasure(); };
        watch.after = [](uint64_t priceBytes) { CheckPrice("XML guard", priceBytes); };
        ZB50::SetXmlParseWatch(watch);
        return true;
    }();
    (void)installed;
}

} // namespace zbfuzz
