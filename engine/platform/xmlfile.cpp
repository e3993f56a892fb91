#include "engine/platform/xmlfile.h"

#include <cstring>
#include <tinyxml.h>

namespace ZB50 {

namespace {
constexpr uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
}

void XmlPutc(int c, TFile* file) {
    if (!file) return;
    auto byte = static_cast<uint8_t>(c);
    file->Write(&byte, 1);
}

void XmlPuts(const char* text, TFile* file) {
    if (!file || !text) return;
    file->Write(text, static_cast<int32_t>(std::strlen(text)));
}

void XmlPrintf(TFile* file, const TString& text) {
    if (file) file->Write(text.c_str(), text.ByteLength());
}

bool SaveXmlDocument(const TiXmlDocument& document, TFile& file, bool byteOrderMark) {
    if (byteOrderMark) file.Write(kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark);
    TiXmlPrinter printer;
    document.Accept(&printer);
    file.Write(printer.CStr(), static_cast<int32_t>(printer.Size()));
    return file.IsOpen();
}

TString XmlDocumentToString(const TiXmlDocument& document, bool byteOrderMark) {
    TFile file;
    if (!file.Open("buffer:", kFileWrite)) return TString();
    SaveXmlDocument(document, file, byteOrderMark);
    return ReadFileToString(file);
}

} // namespace ZB50
