/*
 * Checks that a parsed document comes out the same through a file and through a string, and that
 * the small output helpers append to a file in call order. The fixture's own TiXmlPrinter output
 * is the reference text; with the mark requested, three bytes precede it.
 */
#include "engine/platform/xmlfile.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace ZB50;

namespace {

class XmlFileTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        document.Parse("<settings><gamename>My Game</gamename><nojit>1</nojit></settings>");
        ASSERT_FALSE(document.Error());
        TiXmlPrinter printer;
        document.Accept(&printer);
        printed = printer.CStr();
    }
    TiXmlDocument document;
    std::string printed;
};

} // namespace

TEST_F(XmlFileTest, SaveWithAndWithoutByteOrderMark) {
    UseDataFolders();
    TFile file;
    ASSERT_TRUE(file.Open("user:post/settings.xml", kFileWrite));
    EXPECT_TRUE(SaveXmlDocument(document, file, true));
    // Closed before the bytes are read back from disk, so that none are still pending.
    file.Close();
    EXPECT_EQ(vfstest::ReadBytes(user / "post" / "settings.xml"), "\xEF\xBB\xBF" + printed);

    EXPECT_STREQ(XmlDocumentToString(document).c_str(), printed.c_str());
    EXPECT_STREQ(XmlDocumentToString(document, true).c_str(), ("\xEF\xBB\xBF" + printed).c_str());
    EXPECT_NE(printed.find("<gamename>My Game</gamename>"), std::string::npos);

    // Never opened, so the save has to report failure.
    TFile closed;
    EXPECT_FALSE(SaveXmlDocument(document, closed));
}

TEST_F(XmlFileTest, OutputHelpers) {
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    XmlPutc('<', &file);
    XmlPuts("a/", &file);
    XmlPrintf(&file, "> \xC3\xA9");
    // A null string and, next, a null file must both write nothing.
    XmlPuts(nullptr, &file);
    XmlPutc('x', nullptr);
    EXPECT_STREQ(ReadFileToString(file).c_str(), "<a/> \xC3\xA9");
}
