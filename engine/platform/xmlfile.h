#pragma once

// TinyXML documents written through a TFile.

#include "engine/platform/file.h"
#include "engine/platform/tstring.h"
#include "engine/platform/xmlguard.h"

#include <string>

class TiXmlDocument;

namespace ZB50 {

void XmlPutc(int c, TFile* file);
void XmlPuts(const char* text, TFile* file);
void XmlPrintf(TFile* file, const TString& text);

// Parses UTF-8 text, up to its first zero byte, into a document when it
// keeps within the limits; otherwise logs the file and what was refused,
// leaves the document empty and in error, and answers false. A text that
// was parsed may still have failed: see the document's Error().
// TinyXML steps over multi-byte sequences by their lead byte and can pass
// the terminator of a damaged text, so it parses the text padded with zeros.
bool ParseXmlText(TiXmlDocument& document, std::string text, const char* fileName,
                  const TXmlLimits& limits = TXmlLimits());

// Called around every parse the guard let through: before it, and after it
// with the tree's price (XmlTreePrice of what the guard counted). The fuzz
// targets measure TinyXML's tree against the price; null parts are skipped.
struct TXmlParseWatch {
    void (*before)() = nullptr;
    void (*after)(uint64_t priceBytes) = nullptr;
};
void SetXmlParseWatch(const TXmlParseWatch& watch);

// A whole file for ParseXmlText: false when it cannot be opened, or (logged)
// when it holds more than maxBytes.
bool ReadXmlFile(const TString& name, std::string& text, std::size_t maxBytes);

// Prints the document into an open file, after the UTF-8 byte-order mark
// (EF BB BF) when asked; true when the file is still open.
bool SaveXmlDocument(const TiXmlDocument& document, TFile& file, bool byteOrderMark = false);
// The printed document as text, made through a "buffer:" file.
TString XmlDocumentToString(const TiXmlDocument& document, bool byteOrderMark = false);

} // namespace ZB50
