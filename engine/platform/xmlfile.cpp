/*
 * Moves XML between TFile and TinyXML documents. For input, ReadXmlFile gathers a size-limited
 * file into a string, and ParseXmlText checks a string against the limits before TinyXML parses
 * it. For output, SaveXmlDocument prints a document into a file, and XmlDocumentToString reuses it
 * on a buffer file. All parses share one watch.
 */
#include "engine/platform/xmlfile.h"

#include "engine/platform/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tinyxml.h>

namespace ZB50 {

namespace {
constexpr uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Built on first use, so a watch can be set during static initialisation.
TXmlParseWatch& ParseWatch() {
    static TXmlParseWatch watch;
    return watch;
}
} // namespace

void SetXmlParseWatch(const TXmlParseWatch& watch) {
    ParseWatch() = watch;
}

void XmlPutc(int c, TFile* file) {
    if (!file) return;
    // Keeps the low eight bits only: 0x141 is written as 0x41.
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

bool ParseXmlText(TiXmlDocument& document, std::string text, const char* fileName, const TXmlLimits& limits) {
    document.Clear();
    document.ClearError();
    TXmlShape shape;
    const std::string refusal = CheckXmlText(text, limits, &shape);
    if (!refusal.empty()) {
        LogLine(TString::Format("ERROR: XML file %s refused: %s", fileName ? fileName : "", refusal.c_str()));
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UTF8);
        return false;
    }
    // Without a zero byte find gives npos, and min keeps the full size. The padding counts in the
    // price below: "<a/>" is priced as 12 bytes.
    text.resize(std::min(text.size(), text.find('\0')));
    text.append(8, '\0');
    // A copy, so both calls come from the same watch even if the first one sets another.
    const TXmlParseWatch watch = ParseWatch();
    if (watch.before) watch.before();
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (watch.after) watch.after(XmlTreePrice(shape, text.size()));
    return true;
}

bool ReadXmlFile(const TString& name, std::string& text, std::size_t maxBytes) {
    text.clear();
    TFile file;
    if (!file.Open(name, kFileRead)) return false;
    char chunk[4096];
    for (int32_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) {
        // Tested before appending, so text never outgrows maxBytes: with a limit of 5000, chunks
        // of 4096 and 904 bytes pass, 4096 and 905 do not.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            LogLine(
                TString::Format("ERROR: XML file %s refused: larger than %zu bytes", name.c_str(), maxBytes));
            text.clear();
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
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
