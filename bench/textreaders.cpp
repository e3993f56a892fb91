// The text readers on texts that leave a delimiter open again and again:
// string tables whose one cell is "&#" repeated (read from plain text and
// from a compressed table a few kilobytes long), and markup laid out from
// '<' or "<font " repeated. Prints the milliseconds of each read and its
// text's size, one "name_ms=value" and "name_kb=value" figure per line.
#include "engine/platform/stringtable.h"
#include "engine/platform/tstring.h"
#include "engine/ui/textgraphic.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <zlib.h>

using namespace ZB50;

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

template <typename F> void Measure(const char* name, std::size_t bytes, F&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s_ms=%.1f\n%s_kb=%zu\n", name, ms, name, bytes >> 10);
}

std::string LE32(std::uint32_t v) {
    std::string s(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// A spreadsheet of one row, as the game's strings.xml is written.
std::string Sheet(const std::string& text) {
    return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Strings\"><Table>\n<Row><Cell><Data "
           "ss:Type=\"String\">title</Data></Cell><Cell><Data ss:Type=\"String\">" +
           text + "</Data></Cell></Row>\n</Table></Worksheet></Workbook>\n";
}

// The table compressed ("ZXML": compressed size, text size, zlib stream).
std::string Compressed(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), Z_BEST_COMPRESSION);
    packed.resize(size);
    return "ZXML" + LE32(static_cast<std::uint32_t>(packed.size())) +
           LE32(static_cast<std::uint32_t>(text.size())) + packed;
}

void ReadTable(const char* name, const std::string& bytes, std::size_t textBytes) {
    TStringTable table;
    Measure(name, textBytes, [&] {
        table.LoadBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), name);
    });
}

void LayOut(const char* name, const std::string& text) {
    Measure(name, text.size(), [&] {
        auto graphic =
            TTextGraphic::Create(TString(text.c_str()), 400, 300, 0, "__DEFAULT", 12, TColor(1, 1, 1, 1));
        graphic->GetBounds(1.0f);
    });
}

} // namespace

int main() {
    for (int times : {1000000, 2000000}) {
        const std::string sheet = Sheet(Repeat("&#", times));
        const std::string zipped = Compressed(sheet);
        const std::string label = "stringtable_" + std::to_string(times) + "_open_references";
        ReadTable(label.c_str(), sheet, sheet.size());
        ReadTable((label + "_compressed").c_str(), zipped, sheet.size());
        std::printf("%s_compressed_bytes=%zu\n", label.c_str(), zipped.size());
    }
    // The same length of plain letters, for comparison.
    LayOut("markup_64000_letters", Repeat("x", 64000));
    LayOut("markup_64000_open_tags", Repeat("<", 64000));
    LayOut("markup_16000_open_font_tags", Repeat("<font ", 16000));
    LayOut("markup_64000_open_font_tags", Repeat("<font ", 64000));
    return 0;
}
