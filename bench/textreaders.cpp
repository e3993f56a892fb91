// The text readers on texts that leave a delimiter open again and again:
// string tables whose one cell is "&#" repeated (read from plain text and
// from a compressed table a few kilobytes long), and markup laid out from
// '<' or "<font " repeated. Prints the milliseconds of each read and its
// text's size, one "name_ms=value" and "name_kb=value" figure per line.
#include "engine/platform/filesystem.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/tstring.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/vecfont.h"

#include "bench/benchargs.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <zlib.h>

using namespace ZB50;

namespace {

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

// Faces naming what is no font file (folders, data folders) and one large
// file under many spellings, each set laid out once from a fresh cache.
// "textreaders faces [shape] [large file]" runs these alone, so that a
// process's peak memory is theirs; the large file is the program's own by
// default.
void Faces(const char* only, const char* large) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "zb-bench-faces";
    for (const char* folder : {"user", "common", "desktop"})
        std::filesystem::create_directories(home / folder);
    SetPlatformPaths((home / "user").c_str(), (home / "common").c_str(), (home / "desktop").c_str());
    const auto tag = [](const std::string& face) { return "<font face=\"" + face + "\">x</font>"; };
    std::string spellings, root;
    for (int i = 0; i < 16; ++i) {
        spellings += tag("::" + root + large);
        root += i % 2 ? "/proc/self/root" : "/proc/thread-self/root";
    }
    const struct {
        const char* name;
        std::string text;
    } shapes[] = {
        {"markup_face_usr", tag("::/usr")},
        {"markup_faces_data_folders", tag("user:") + tag("user:.") + tag("common:") + tag("common:.")},
        {"markup_16_spellings_of_one_file", spellings},
    };
    for (const auto& shape : shapes) {
        if (only && std::strcmp(only, shape.name) != 0) continue;
        FreeVectorFonts();
        LayOut(shape.name, shape.text);
    }
    std::filesystem::remove_all(home);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "faces") == 0) {
        Faces(argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : "/proc/self/exe");
        return 0;
    }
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
    Faces(nullptr, "/proc/self/exe");
    return 0;
}
