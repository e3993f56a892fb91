#pragma once

// TinyXML documents written through a TFile.

#include "engine/platform/file.h"
#include "engine/platform/tstring.h"

class TiXmlDocument;

namespace ZB50 {

void XmlPutc(int c, TFile* file);
void XmlPuts(const char* text, TFile* file);
void XmlPrintf(TFile* file, const TString& text);

// Prints the document into an open file, after the UTF-8 byte-order mark
// (EF BB BF) when asked; true when the file is still open.
bool SaveXmlDocument(const TiXmlDocument& document, TFile& file, bool byteOrderMark = false);
// The printed document as text, made through a "buffer:" file.
TString XmlDocumentToString(const TiXmlDocument& document, bool byteOrderMark = false);

} // namespace ZB50
