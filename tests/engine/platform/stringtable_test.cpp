/*
 * Checks the string table, which maps labels to texts from spreadsheets saved as XML, plain or
 * compressed. A load inflates the bytes if they are compressed, takes the first two cells of each
 * row, decodes character references and adds the result to what the table holds. A lookup then
 * expands percent escapes: doubled percents, numbered arguments and labels of other texts. A
 * lookup that fails gives five hash signs, and bounds on inflated and pasted bytes keep a small
 * file from costing much memory.
 */
#include "engine/platform/stringtable.h"
#include "tests/support/collidingkeys.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace ZB50;
using vfstest::LE32;

namespace {

// A spreadsheet as saved in XML: one row per label, the text in the next cell.
std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Strings\"><Table>\n";
    // Labels and texts go in without escaping, so a row can carry character references for the
    // loader to decode.
    for (const auto& [label, text] : rows)
        xml += "<Row ss:Height=\"12\"><Cell><Data ss:Type=\"String\">" + label +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
    return xml + "</Table></Worksheet></Workbook>\n";
}

// Builds a compressed file: the four letters, the packed size, the claimed text size, then the
// zlib stream, with 12 bytes of header in all. A negative claimedSize stands for the true size;
// other values let a test make the header disagree with the stream.
std::string Compressed(const std::string& text, int64_t claimedSize = -1) {
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(text.data()), text.size()),
              Z_OK);
    packed.resize(size);
    uint32_t claimed =
        claimedSize < 0 ? static_cast<uint32_t>(text.size()) : static_cast<uint32_t>(claimedSize);
    return "ZXML" + LE32(static_cast<uint32_t>(packed.size())) + LE32(claimed) + packed;
}

class StringTableTest : public vfstest::FileLayerTest {
protected:
    // A failed ASSERT leaves only this helper, so the test that called it goes on.
    void Load(const std::string& name, const std::string& bytes) {
        Write(name, bytes);
        ASSERT_TRUE(table.Load(TString(("::" + name).c_str())));
    }
    // Both arguments are always passed, empty if not given, so %1% and %2% resolve in each call
    // and higher numbers do not.
    std::string Get(const char* label, const TString& a1 = TString(), const TString& a2 = TString()) {
        return table.GetString(label, a1, a2).c_str();
    }
    TStringTable table;
};

} // namespace

TEST_F(StringTableTest, RowsAndCells) {
    // The extra rows stand after the workbook's closing tag and are read all the same, as the
    // loader looks for rows and not for a well-formed document. A row without a Data cell adds no
    // label, hence a count of 4.
    Load("s.xml", Sheet({{"HELLO", "Hello &amp; welcome &lt;3 &#233;&#x20AC; &bogus;"}, {"SECOND", "two"}}) +
                      "<Row><Cell><Data>ONLY_LABEL</Data></Cell></Row>"
                      "<Row><Cell>no data here</Cell></Row>"
                      "<Row><Cell><Data>EXTRA</Data></Cell><Cell><Data>kept</Data></Cell><Cell><Data>ignored"
                      "</Data></Cell></Row>");
    EXPECT_EQ(Get("HELLO"), "Hello & welcome <3 \xC3\xA9\xE2\x82\xAC &bogus;");
    EXPECT_EQ(Get("SECOND"), "two");
    EXPECT_EQ(Get("ONLY_LABEL"), "");
    EXPECT_EQ(Get("EXTRA"), "kept");
    EXPECT_EQ(table.GetCount(), 4u);
}

// A reference is "&#" or "&#x", digits and the ';' right after them; any
// other "&#" stays as written, however many a cell holds.
TEST_F(StringTableTest, OpenAndOddReferencesStayAsWritten) {
    // Searching the rest of the text for a semicolon at each of these would take about 10^10
    // steps: 100000 starts, 100000 bytes on average.
    std::string manyOpen;
    for (int i = 0; i < 100000; ++i)
        manyOpen += "&#";
    // A reference for zero or past 0x10FFFF, the last Unicode code point, is removed. Decoding
    // makes one pass: the ampersand that a reference yields does not start another, so an escaped
    // ampersand followed by #65; stays as text.
    const struct {
        std::string raw;
        std::string text;
    } cases[] = {
        {"&#", "&#"},
        {"&#x", "&#x"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#65", "&#65"},
        {"&#65 ;", "&#65 ;"},
        {"&#6a;", "&#6a;"},
        {"&#x4G;", "&#x4G;"},
        {"&#X41;", "&#X41;"},
        {"&#x41;&#", "A&#"},
        {"&#&#65;", "&#A"},
        {"&&#66;", "&B"},
        {"&#0065;", "A"},
        {"&#x0000041;", "A"},
        {"&#0;", ""},
        {"&#x110000;", ""},
        {"&#99999999999;", ""},
        {"&amp;#65;", "&#65;"},
        {"&#38;#65;", "&#65;"},
        {"&#65;&#x42;&#67", "AB&#67"},
        {"a&#b&#xc&#;d", "a&#b&#xc&#;d"},
        {"&am&amp;", "&am&"},
        {manyOpen + "&#65;", manyOpen + "A"},
    };
    // Appended, not prepended: g++ 12 misreads a prepend as an overlapping copy.
    const auto label = [](std::size_t i) {
        std::string name("C");
        name += std::to_string(i);
        return name;
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& c : cases)
        rows.emplace_back(label(rows.size()), c.raw);
    Load("s.xml", Sheet(rows));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Get(label(i).c_str()), cases[i].text) << cases[i].raw.substr(0, 40);
}

TEST_F(StringTableTest, LaterFilesWinAndReloadEmpties) {
    Load("a.xml", Sheet({{"A", "first"}, {"ONLY_A", "a"}}));
    Load("b.xml", Sheet({{"A", "second"}}));
    EXPECT_EQ(Get("A"), "second");
    EXPECT_EQ(Get("ONLY_A"), "a");
    EXPECT_TRUE(table.Reload("::b.xml"));
    EXPECT_EQ(Get("ONLY_A"), "#####");
    EXPECT_FALSE(table.Load("missing.xml"));
}

TEST_F(StringTableTest, Escapes) {
    Load("s.xml", Sheet({{"PCT", "50%%"},
                         {"ARG", "Hi %1%, you have %2% points"},
                         {"ONE", "%1%"},
                         {"REF", "[%NAME%]"},
                         {"NAME", "Zed %1%"},
                         {"SIX", "%6%"},
                         {"ZERO", "%0%"},
                         {"ABSENT", "%NOPE%"},
                         {"ARGREF", "%1%!"},
                         {"UTF", "\xC3\xA9%1%\xC3\xA9"}}));
    // A label or argument is pasted once, not expanded again: REF gives NAME's text with its %1%
    // intact. An argument's own escapes are read first, so %NAME% passed as argument 1 becomes
    // that text. One bad escape turns the whole result into hash signs; argument numbers start at
    // 1.
    struct Case {
        const char* label;
        const char* a1;
        const char* a2;
        std::string expected;
    } cases[] = {
        {"PCT", "", "", "50%"},
        {"ARG", "Ann", "7", "Hi Ann, you have 7 points"},
        {"ONE", "%%", "", "%"},
        {"REF", "", "", "[Zed %1%]"}, // a label's raw text
        {"ARGREF", "%NAME%", "", "Zed %1%!"},
        {"ARGREF", "%NOPE%", "", "#####"},
        {"ARGREF", "%x", "", "#####"},
        {"ARGREF", "%", "", "#####"},
        {"SIX", "", "", "#####"},
        {"ZERO", "", "", "#####"},
        {"ABSENT", "", "", "#####"},
        {"UTF", "-", "", "\xC3\xA9-\xC3\xA9"},
        {"MISSING", "", "", "#####"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.label, c.a1, c.a2), c.expected) << c.label << " " << c.a1;

    TString args[1] = {"x"};
    EXPECT_STREQ(table.Lookup("ARG", 1, args).c_str(), "#####") << "argument 2 of 1";
}

TEST_F(StringTableTest, LogLinesAndQuiet) {
    // In a table text, a percent sign with no partner spoils the whole result, except as the last
    // character, where it stands for itself.
    Load("s.xml", Sheet({{"HALF", "100% sure"}, {"TAIL", "100%"}, {"sure", "S"}, {"NAMED", "x% sure"}}));
    EXPECT_EQ(Get("HALF"), "#####");
    EXPECT_EQ(Get("TAIL"), "100%");
    std::string log = LogText();
    EXPECT_NE(log.find("Non-matched percent (%) escape found in string HALF, '100% sure'"),
              std::string::npos);
    EXPECT_NE(log.find(" ##### : Missing string for label 'HALF'"), std::string::npos);
    EXPECT_EQ(log.find("Missing string for label 'TAIL'"), std::string::npos);

    table.SetQuiet(true);
    EXPECT_EQ(Get("GONE"), "#####");
    EXPECT_EQ(LogText().find("GONE"), std::string::npos);
}

TEST_F(StringTableTest, StringTestMode) {
    settings["stringtest"] = "1";
    // Each character except the space becomes an x, counted by UTF-8 character: the second word
    // has six bytes and gives five.
    Load("s.xml", Sheet({{"TWO", "Two w\xC3\xB6rds"}}));
    EXPECT_EQ(Get("TWO"), "xxx xxxxx");
    EXPECT_EQ(Get("MISSING"), "#####");
    settings["stringtest"] = "0";
    EXPECT_EQ(Get("TWO"), "xxx xxxxx") << "read once, at the first found text";
}

TEST_F(StringTableTest, CompressedFiles) {
    std::string sheet = Sheet({{"Z", "zipped"}});
    Load("z.xml", Compressed(sheet));
    EXPECT_EQ(Get("Z"), "zipped");

    table.Clear();
    Load("big.xml", Compressed(sheet, static_cast<int64_t>(sheet.size()) + 1000));
    EXPECT_EQ(Get("Z"), "zipped") << "an uncompressed size larger than the text";
}

TEST_F(StringTableTest, MalformedFilesAreRefused) {
    std::string sheet = Sheet({{"Z", "zipped"}});
    std::string good = Compressed(sheet);
    // Each header breaks one check. The cut header has 8 of its 12 bytes; the others claim more
    // packed bytes than follow, or more text than is allowed.
    struct Case {
        const char* what;
        std::string bytes;
        const char* log;
    } cases[] = {
        {"header cut short", "ZXML" + LE32(5), "its compressed header is cut short"},
        {"compressed size past the end", "ZXML" + LE32(100000) + LE32(10) + "abc",
         "its compressed size runs past the end"},
        {"uncompressed size too large", "ZXML" + LE32(3) + LE32(0xFFFFFFF0u) + "abc",
         "its uncompressed size is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("bad.xml", c.bytes);
        EXPECT_FALSE(table.Load("::bad.xml"));
        EXPECT_NE(LogText().find(std::string("String table ::bad.xml refused: ") + c.log), std::string::npos)
            << LogText();
    }
    // A damaged stream gives what did come out, with a log line.
    std::string damaged = good;
    // Six bytes go: the stream's four-byte checksum and the last two of its data.
    damaged.resize(good.size() - 6);
    // The packed size is patched to match, or the file would be refused for running past its end
    // before it was inflated.
    damaged.replace(4, 4, LE32(static_cast<uint32_t>(damaged.size() - 12)));
    Write("damaged.xml", damaged);
    EXPECT_TRUE(table.Load("::damaged.xml"));
    EXPECT_NE(LogText().find("String table ::damaged.xml: compressed text is damaged"), std::string::npos);
    // Uncompressed size too small: the text is cut at that size.
    Write("short.xml", Compressed(sheet, 10));
    // The ten bytes left hold no row, and the load still succeeds.
    EXPECT_TRUE(table.Load("::short.xml"));
}

// Many references to one long label paste it within one bound per text,
// whether the table comes plain or compressed; at the bound it still resolves.
TEST_F(StringTableTest, ReferencesPasteWithinABound) {
    const std::string longText(64 * 1024, 'a');
    // With the 1048576 bytes named in the log line, 16 texts of 64 KiB reach the bound exactly,
    // while 10000 would paste 655360000 bytes.
    const size_t fits = kStringMaxPastedBytes / longText.size();
    auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::string sheet = Sheet({{"LONG", longText},
                                     {"MANY", repeat("%LONG%", 10000)},
                                     {"FITS", repeat("%LONG%", fits)},
                                     {"ARGS", repeat("%1%", 10000)},
                                     {"NESTED", "%MANY%"}});
    for (const std::string& bytes : {sheet, Compressed(sheet)}) {
        SCOPED_TRACE(bytes.substr(0, 4));
        table.Clear();
        Load("refs.xml", bytes);
        EXPECT_EQ(Get("FITS"), repeat(longText, fits));
        EXPECT_EQ(Get("MANY"), "#####");
        EXPECT_EQ(Get("ARGS", "%LONG%"), "#####") << "an argument naming the label";
        EXPECT_EQ(Get("ARGS", "b"), std::string(10000, 'b')) << "short arguments are pasted as ever";
        // MANY's raw text is only 60000 bytes, so it fits although looking MANY up does not.
        EXPECT_EQ(Get("NESTED"), repeat("%LONG%", 10000)) << "a referenced text is pasted raw";
        const std::string log = LogText();
        for (const char* label : {"MANY", "ARGS"})
            EXPECT_NE(log.find(std::string("String ") + label +
                               " refused: its escapes paste more than 1048576 bytes"),
                      std::string::npos)
                << label;
    }
}

// Many labels each pasting one long text: the table's lookups paste within one
// bound from a load to the next, each label counted once, and past it the
// labels not yet looked up give "#####"; a load starts the count again.
TEST_F(StringTableTest, ATablesLookupsPasteWithinOneBound) {
    const std::string longText(256 * 1024, 'a');
    // With the bound named in the log line, 16777216 / 262144 = 64 labels spend the whole
    // allowance. The two beyond them show the refusal and that it is logged once.
    const size_t fits = kStringTableMaxPastedBytes / longText.size();
    std::vector<std::pair<std::string, std::string>> rows{{"LONG", longText}, {"PLAIN", "plain"}};
    auto flash = [](size_t i) { return "FLASH_" + std::to_string(i); };
    for (size_t i = 0; i < fits + 2; ++i)
        rows.emplace_back(flash(i), "%LONG%");
    const std::string sheet = Sheet(rows);
    Load("many.xml", sheet);
    for (size_t i = 0; i < fits; ++i)
        ASSERT_EQ(Get(flash(i).c_str()).size(), longText.size()) << i;
    EXPECT_EQ(Get(flash(fits).c_str()), "#####");
    EXPECT_EQ(Get(flash(fits + 1).c_str()), "#####");
    const std::string spent = "String " + flash(fits) +
                              " refused: the table's texts have pasted more than 16777216 bytes since it "
                              "was loaded; later ones give #####";
    const std::string log = LogText();
    EXPECT_NE(log.find(spent), std::string::npos) << log;
    EXPECT_EQ(log.find("refused", log.find(spent) + spent.size()), std::string::npos) << "logged once";
    EXPECT_EQ(log.find("Missing string for label 'FLASH_"), std::string::npos);
    // The table remembers which labels it has counted, so a repeat costs nothing.
    EXPECT_EQ(Get(flash(0).c_str()), longText) << "a label looked up before still resolves";
    EXPECT_EQ(Get("PLAIN"), "plain") << "a text that pastes nothing is unaffected";
    Load("many.xml", sheet);
    EXPECT_EQ(Get(flash(fits).c_str()), longText) << "a load starts the count again";
}

// What a compressed text allocates follows what its stream yields, not what
// its header claims, and never passes the limit.
TEST_F(StringTableTest, InflationFollowsTheStream) {
    const std::string small = Sheet({{"Z", "zipped"}});
    const std::string zeros(1 << 20, '\0');
    // limit is the most bytes InflateLimited may yield. Reaching it exactly at the stream's end is
    // Z_OK; reaching it with data left is Z_BUF_ERROR, and the bytes so far are kept.
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        int rc;
        size_t size;
    } cases[] = {
        {"claim far beyond the text", small, kStringFileMaxBytes, Z_OK, small.size()},
        {"claim exactly the text", small, small.size(), Z_OK, small.size()},
        {"a bomb cut at the limit", zeros, 1000, Z_BUF_ERROR, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string packed = Compressed(c.text).substr(kCompressedStringHeaderSize);
        std::vector<uint8_t> out;
        EXPECT_EQ(
            InflateLimited(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), c.limit, out),
            c.rc);
        EXPECT_EQ(out.size(), c.size);
        // Allows a first buffer of 64 KiB and then doubling, so capacity stays tied to what came
        // out; a buffer sized from the first case's limit would fail here.
        EXPECT_LE(out.capacity(), std::max<size_t>(64 * 1024, 2 * c.size));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.text.substr(0, c.size));
    }
    // A 16 MiB claim over a short stream loads the short text.
    Load("claims.xml", Compressed(small, kStringFileMaxBytes));
    EXPECT_EQ(Get("Z"), "zipped");
}

TEST_F(StringTableTest, RandomlyDamagedFilesNeverCrash) {
    std::string plain = Sheet({{"A", "a &amp; %1%"}, {"B", "&#x1F600; &#99999999999;"}});
    std::string zipped = Compressed(plain);
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = round % 2 ? zipped : plain;
        for (int e = 0; e < 3; ++e) {
            // Truncation keeps at + 1 bytes, so the text is never empty and the remainder never
            // divides by zero.
            size_t at = random() % bytes.size();
            if (random() % 2)
                bytes[at] = static_cast<char>(random());
            else
                bytes.resize(at + 1);
        }
        TStringTable t;
        t.SetQuiet(true);
        // Unlike a std::string, the vector has no terminating zero, so a sanitizer can catch a
        // read one past the end.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        t.LoadBytes(exact.data(), exact.size(), "fuzz");
        TString args[2] = {"%A%", "%%"};
        t.Lookup("A", 2, args);
        t.Lookup("B", 2, args);
    }
}

TEST_F(StringTableTest, StartupLoadOrder) {
    UseDataFolders();
    // Each label shows one step: A comes from assets, B is replaced by the user folder, C by the
    // user folder and then by common, and D by a file whose name differs in case. other.xml and
    // the file in the subfolder are passed over, or A would change.
    Write("assets/strings.xml", Sheet({{"A", "assets"}, {"B", "assets"}, {"C", "assets"}, {"D", "assets"}}));
    vfstest::WriteBytes(user / "strings_fr.xml", Sheet({{"B", "user"}, {"C", "user"}}));
    vfstest::WriteBytes(user / "Strings2.XML", Sheet({{"D", "user upper"}}));
    vfstest::WriteBytes(user / "other.xml", Sheet({{"A", "not a string file"}}));
    vfstest::WriteBytes(user / "sub" / "strings.xml", Sheet({{"A", "subfolder"}}));
    vfstest::WriteBytes(common / "stringsx.xml", Sheet({{"C", "common"}}));
    InitFileSystem();

    EXPECT_TRUE(LoadStartupStringTables(table));
    EXPECT_EQ(Get("A"), "assets");
    EXPECT_EQ(Get("B"), "user");
    EXPECT_EQ(Get("C"), "common");
    EXPECT_EQ(Get("D"), "user upper") << "listed names are lower-case";

    ResetFileLayer();
    EXPECT_FALSE(LoadStartupStringTables(table));
}

TEST_F(StringTableTest, FlashStrings) {
    Load("s.xml", Sheet({{"flash01_02", "a"}, {"flashy", "b"}, {"other", "c"}}));
    std::vector<TString> out;
    table.CollectFlashStrings(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].c_str(), "flash01_02");

    // The table still holds flash01_02, since a load adds to it, yet only the FLASH_ labels come
    // back: once there are some, the numbered form is left out. The list is sorted, as B was
    // loaded before A.
    Load("f.xml", Sheet({{"FLASH_B", "b"}, {"FLASH_A", "a"}}));
    out.clear();
    table.CollectFlashStrings(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out[0].c_str(), "FLASH_A");
    EXPECT_STREQ(out[1].c_str(), "FLASH_B");
}

// Labels crafted to share one value of the standard string hash are each
// found, looked up and referenced, as any labels are.
TEST_F(StringTableTest, LabelsOfOneStandardHash) {
    // In a table built on the standard hash, the 512 labels would share one bucket and each lookup
    // would walk it.
    const std::vector<std::string> labels = zbtest::CollidingKeys(512, "FLASH_00");
    std::vector<std::pair<std::string, std::string>> rows;
    std::string all;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        rows.push_back({labels[i], std::to_string(i)});
        // ALL references each label once, so its text must come out as 0 to 511 written without
        // gaps.
        all += "%" + labels[i] + "%";
    }
    rows.push_back({"ALL", all});
    Load("s.xml", Sheet(rows));
    std::vector<TString> flash;
    table.CollectFlashStrings(flash);
    EXPECT_EQ(flash.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(Get(labels[i].c_str()), std::to_string(i));
    std::string expected;
    for (std::size_t i = 0; i < labels.size(); ++i)
        expected += std::to_string(i);
    EXPECT_EQ(Get("ALL"), expected);
}
