#include "engine/core/colladaarrays.h"
#include "engine/core/colladadocument.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/core/colladafixture.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

// The first element of a parsed snippet; the document lives in the fixture.
class ColladaArraysTest : public ::testing::Test {
protected:
    const TiXmlElement& Parse(const std::string& xml) {
        documents.emplace_back(std::make_unique<TiXmlDocument>());
        documents.back()->Parse(xml.c_str());
        EXPECT_FALSE(documents.back()->Error()) << xml;
        return *documents.back()->RootElement();
    }

    std::vector<std::unique_ptr<TiXmlDocument>> documents;
};

TEST_F(ColladaArraysTest, AccessorSelection) {
    const std::vector<float> nine = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<float> empty;
    struct Case {
        const char* accessor;
        const std::vector<float>* array;
        std::vector<std::uint32_t> selected;
        std::int32_t stride;
        bool keepsArray;
    } cases[] = {
        {"<accessor count='3' stride='3'><param name='X' type='float'/><param type='float'/>"
         "<param name='Z' type='float'/></accessor>",
         &nine,
         {0, 2},
         3,
         true},
        {"<accessor count='1' stride='16'><param name='TRANSFORM' type='float4x4'/></accessor>",
         &nine,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         16,
         true},
        {"<accessor count='2' stride='4'><param name='C' type='FLOAT3'/><param name='A' "
         "type='odd'/></accessor>",
         &nine,
         {0, 1, 2, 3},
         4,
         true},
        // Stride 0 reads as 1; an empty name counts as unnamed.
        {"<accessor count='9' stride='0'><param name='' type='float'/><param name='V'/></accessor>",
         &nine,
         {1},
         1,
         true},
        {"<accessor count='0' stride='3'><param name='X' type='float'/></accessor>", &nine, {}, 3, false},
        {"<accessor count='3' stride='3'><param name='X' type='float'/></accessor>", &empty, {}, 3, true},
    };
    for (const Case& c : cases) {
        const TiXmlElement& element = Parse(c.accessor);
        TColladaFloatAccessor accessor(c.array, ReadAccessorLayout(element, !c.array->empty()));
        EXPECT_EQ(accessor.GetSelected(), c.selected) << c.accessor;
        EXPECT_EQ(accessor.GetStride(), c.stride) << c.accessor;
        EXPECT_EQ(accessor.GetArray() != nullptr, c.keepsArray) << c.accessor;
    }
}

TEST_F(ColladaArraysTest, ReadsAreBoundsChecked) {
    const std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const TiXmlElement& element =
        Parse("<accessor count='4' stride='3' offset='1'>"
              "<param name='X' type='float'/><param name='Y' type='float'/></accessor>");
    TColladaFloatAccessor accessor(&values, ReadAccessorLayout(element, true));
    EXPECT_EQ(accessor.Get(0, 0), 1.0f);
    EXPECT_EQ(accessor.Get(1, 1), 5.0f);
    // A component the accessor does not select reads as 0.
    EXPECT_EQ(accessor.Get(1, 2), 0.0f);
    // Element 2 reads values 7 and 8, the last ones; element 3 would read past the
    // array though the count allows it; -1 and 4 lie outside the count.
    EXPECT_TRUE(accessor.IsValidIndex(2));
    EXPECT_EQ(accessor.Get(2, 1), 8.0f);
    for (std::int64_t bad : {3, 4, -1}) {
        EXPECT_FALSE(accessor.IsValidIndex(bad)) << bad;
    }
    EXPECT_EQ(accessor.Get(3, 0), 0.0f);

    // An accessor over an array that failed to read (kept empty) reads nothing.
    const std::vector<float> empty;
    TColladaFloatAccessor overEmpty(&empty, ReadAccessorLayout(element, false));
    EXPECT_FALSE(overEmpty.IsValidIndex(0));

    TColladaFloatAccessor none;
    EXPECT_FALSE(none.IsValidIndex(0));
    EXPECT_EQ(none.Get(0, 0), 0.0f);
}

TEST_F(ColladaArraysTest, ArraysAndAccessorsReadOnceById) {
    TColladaArrays arrays;
    const TiXmlElement& first =
        Parse("<source id='a'><float_array id='shared' count='2'>1 2</float_array>"
              "<technique_common><accessor source='#shared' count='2'>"
              "<param name='X' type='float'/></accessor></technique_common></source>");
    const TiXmlElement& second =
        Parse("<source id='b'><float_array id='shared' count='2'>7 8</float_array>"
              "<technique_common><accessor source='#shared' count='2'>"
              "<param name='X' type='float'/></accessor></technique_common></source>");
    ASSERT_TRUE(arrays.ReadFloatArray(*first.FirstChildElement("float_array")));
    ASSERT_TRUE(arrays.ReadAccessor(first));
    ASSERT_TRUE(arrays.ReadFloatArray(*second.FirstChildElement("float_array")));
    ASSERT_TRUE(arrays.ReadAccessor(second));
    ASSERT_NE(arrays.FindFloatAccessor("b"), nullptr);
    EXPECT_EQ(arrays.FindFloatAccessor("b")->Get(1, 0), 2.0f);
    EXPECT_EQ(arrays.GetCurrentArrays().id, TString("shared"));
    EXPECT_NE(arrays.GetCurrentArrays().floats, nullptr);
    EXPECT_EQ(arrays.GetCurrentArrays().names, nullptr);

    // A source whose accessor names the source itself reads the array read last.
    const TiXmlElement& self =
        Parse("<source id='n'><Name_array id='names' count='2'>hip knee</Name_array>"
              "<technique_common><accessor source='#n' count='2'>"
              "<param name='JOINT' type='Name'/></accessor></technique_common></source>");
    ASSERT_TRUE(arrays.ReadNameArray(*self.FirstChildElement("Name_array")));
    ASSERT_TRUE(arrays.ReadAccessor(self));
    ASSERT_NE(arrays.FindNameAccessor("n"), nullptr);
    EXPECT_EQ(arrays.FindNameAccessor("n")->GetName(1, 0), TString("knee"));

    // No such array, and a reference without "#", name nothing.
    EXPECT_FALSE(
        arrays.ReadAccessor(Parse("<source id='m'><technique_common><accessor source='#gone' count='1'/>"
                                  "</technique_common></source>")));
    EXPECT_FALSE(
        arrays.ReadAccessor(Parse("<source id='h'><technique_common><accessor source='shared' count='1'/>"
                                  "</technique_common></source>")));
    // Without an accessor there is nothing to fail.
    EXPECT_TRUE(arrays.ReadAccessor(Parse("<source id='x'/>")));

    // Too few values, or no count, fail the array and keep it empty.
    EXPECT_FALSE(arrays.ReadFloatArray(Parse("<float_array id='short' count='3'>1 2</float_array>")));
    ASSERT_NE(arrays.FindFloatArray("short"), nullptr);
    EXPECT_TRUE(arrays.FindFloatArray("short")->empty());
    EXPECT_FALSE(arrays.ReadIntArray(Parse("<int_array id='nocount'>1 2</int_array>")));
    EXPECT_TRUE(arrays.ReadIntArray(Parse("<int_array id='i' count='2'>3 4</int_array>")));
    EXPECT_EQ(*arrays.FindIntArray("i"), (std::vector<std::int32_t>{3, 4}));
}

// An accessor reaches from its offset to its last element's last selected
// value, or its first value when it selects none; numbers below 0 reach
// nowhere. Sizes are those of the last cases' arrays.
TEST_F(ColladaArraysTest, AccessorExtentAgainstItsArray) {
    const struct Case {
        const char* accessor;
        std::size_t arraySize;
        const char* refusal;
    } cases[] = {
        {"<accessor count='2' stride='3'><param name='X' type='float'/><param name='Y' "
         "type='float'/></accessor>",
         5, ""},
        {"<accessor count='2' stride='3'><param name='X' type='float'/><param name='Y' "
         "type='float'/></accessor>",
         4, "its last element ends at index 4, past an array of 4 values"},
        // Unnamed params select nothing; the last element must still start inside.
        {"<accessor count='2' stride='16'><param type='float4x4'/></accessor>", 17, ""},
        {"<accessor count='2' stride='16'><param type='float4x4'/></accessor>", 16,
         "its last element ends at index 16, past an array of 16 values"},
        {"<accessor count='0' offset='99' stride='16'/>", 0, ""},
        {"<accessor count='1'><param name='X' type='float'/></accessor>", 0,
         "its last element ends at index 0, past an array of 0 values"},
        {"<accessor count='2147483647' offset='-2147483646' stride='1'><param name='X' "
         "type='float'/></accessor>",
         1, "offset -2147483646 is negative"},
        {"<accessor count='-1' offset='1'/>", 1, "count -1 is negative"},
        {"<accessor count='1' stride='-2147483648'/>", 1, "stride -2147483648 is negative"},
        {"<accessor count='2147483647' offset='2147483647' stride='2147483647'/>", 1,
         "its last element ends at index 4611686014132420609, past an array of 1 values"},
        // Elements whose selected values reach past the stride overlap: each
        // value would count as many elements' worth. One element overlaps
        // nothing, and an unnamed param past the stride selects nothing.
        {"<accessor count='17' stride='1'><param name='M' type='float4x4'/></accessor>", 32,
         "its elements of stride 1 overlap: each selects 16 values"},
        {"<accessor count='2' stride='2'><param name='X' type='float'/><param type='float'/>"
         "<param name='Z' type='float'/></accessor>",
         6, "its elements of stride 2 overlap: each selects 3 values"},
        {"<accessor count='2'><param name='X' type='float'/><param name='Y' type='float'/></accessor>", 3,
         "its elements of stride 1 overlap: each selects 2 values"},
        {"<accessor count='1'><param name='M' type='float4x4'/></accessor>", 16, ""},
        {"<accessor count='2' stride='2'><param name='X' type='float'/><param name='Y' type='float'/>"
         "<param type='float'/></accessor>",
         4, ""},
    };
    for (const Case& c : cases) {
        const TColladaAccessorLayout layout = ReadAccessorLayout(Parse(c.accessor), c.arraySize > 0);
        EXPECT_STREQ(AccessorFitsArray(layout, c.arraySize).c_str(), c.refusal) << c.accessor;
    }
}

TEST_F(ColladaArraysTest, RefusedAccessorsAreLoggedOnceAndNotKept) {
    test::LogCapture log;
    TColladaArrays arrays("models/robot");
    const TiXmlElement& source =
        Parse("<source id='n'><Name_array id='names' count='2'>hip knee</Name_array>"
              "<technique_common><accessor source='#names' count='2147483647' offset='-2147483646'>"
              "<param name='JOINT' type='Name'/></accessor></technique_common></source>");
    ASSERT_TRUE(arrays.ReadNameArray(*source.FirstChildElement("Name_array")));
    EXPECT_FALSE(arrays.ReadAccessor(source));
    EXPECT_FALSE(arrays.ReadAccessor(source));
    EXPECT_EQ(arrays.FindNameAccessor("n"), nullptr);
    EXPECT_EQ(log.Count("Collada models/robot: accessor of \"n\" refused: offset -2147483646 is negative"), 1)
        << log.Text();
}

// The key accessor of an animation stepping one value at a time under a
// matrix param would make sixteen matrices' worth of keys of every value.
TEST_F(ColladaArraysTest, OverlappingElementsRefuseTheirAccessorWithALine) {
    test::LogCapture log;
    TAssetManager manager;
    TColladaItems items;
    bool ok = true;
    ASSERT_TRUE(ReadColladaDocumentText(testing::collada::OverlappingStrideDocument(4), "models/robot.dae",
                                        "models/robot", items, ok));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.animations.empty());
    EXPECT_EQ(log.Count("Collada models/robot: accessor of \"a-keys\" refused: its elements of stride 1 "
                        "overlap: each selects 16 values"),
              1)
        << log.Text();
}

TEST(ColladaParamTest, ValueCounts) {
    struct Case {
        const char* type;
        std::int32_t values;
    } cases[] = {{"float", 1},     {"Name", 1},    {"float2", 2},   {"int3", 3},          {"float2x2", 4},
                 {"float3x2", 6},  {"float7", 7},  {"float4x2", 8}, {"INT3X3", 9},        {"float4x3", 12},
                 {"float4x4", 16}, {"unknown", 1}, {nullptr, 1},    {"fx_opaque_enum", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetParamValueCount(c.type), c.values) << (c.type ? c.type : "null");
}

} // namespace
} // namespace ZB50
