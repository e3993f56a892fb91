/*
 * Tests the scan that measures XML text before TinyXML parses it. One test feeds CheckXmlText
 * hand-made texts at, past and around each limit and looks for the expected words in its refusal.
 * The other builds random texts, lets both the scan and TinyXML read them, and compares the scan's
 * TXmlShape with a walk over the tree TinyXML made. The helpers at the top generate the texts,
 * measure that tree and lift the limits.
 */
#include "engine/platform/xmlguard.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tinyxml.h>

using namespace ZB50;

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Elements in the inner text sit one level below the last a, so 20 levels around a b element reach
// depth 21.
std::string Nested(int levels, const std::string& inside = "") {
    return Repeat("<a>", levels) + inside + Repeat("</a>", levels);
}

// An element of distinct attributes, each written as the pattern shows
// ('#' is its number).
std::string WithAttributes(int count, const std::string& pattern = " a#='#'") {
    // The space after the name is needed by patterns that bring none of their own: without it the
    // first attribute would run into the element name.
    std::string out = "<e ";
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        for (const char c : pattern) {
            if (c == '#')
                out += number;
            else
                out += c;
        }
    }
    return out + "/>";
}

// What TinyXML built: deepest element, most attributes, nodes.
struct TBuilt {
    int depth = 0;
    int attributes = 0;
    std::size_t nodes = 0;
};

// Takes the depth of node itself: the document is 0 and its root element 1. Texts and comments
// count as nodes but add no depth, and attributes count as nodes too. A root holding a text and
// one child with one attribute gives depth 2, attributes 1 and nodes 4. Results accumulate in
// built, so each document needs a fresh one.
void Walk(const TiXmlNode* node, int depth, TBuilt& built) {
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        ++built.nodes;
        if (const TiXmlElement* element = child->ToElement()) {
            built.depth = std::max(built.depth, depth + 1);
            int attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            built.attributes = std::max(built.attributes, attributes);
            built.nodes += static_cast<std::size_t>(attributes);
        }
        Walk(child, depth + 1, built);
    }
}

// Each cap set here is its type's largest value, so that a refusal in the random test is about the
// markup and not about size.
TXmlLimits Unlimited() {
    TXmlLimits limits;
    limits.maxBytes = SIZE_MAX;
    limits.maxDepth = INT32_MAX;
    limits.maxAttributes = INT32_MAX;
    limits.maxNodes = SIZE_MAX;
    limits.maxDepthTotal = UINT64_MAX;
    return limits;
}

} // namespace

TEST(XmlGuardTest, RefusesPastEachLimitAndNamesIt) {
    // The rows below spell out the default caps of 256 levels and 128 attributes, so a change to
    // those defaults has to be made there as well.
    const TXmlLimits defaults;
    TXmlLimits fewNodes;
    // The rows that go past this cap all hold 11 nodes: a root with 10 children, a root with 5
    // texts and 5 elements, 11 comments, or one element with 10 attributes.
    fewNodes.maxNodes = 10;
    TXmlLimits shallowWalk;
    // Twenty nested elements have depths 1 to 20, which already sum to 210, though no single depth
    // is near the depth cap.
    shallowWalk.maxDepthTotal = 100;
    TXmlLimits small;
    small.maxBytes = 16;
    struct Case {
        const char* name;
        // A std::string, because one row has a zero byte in its middle; that row gives the length
        // 5 explicitly to keep the byte.
        std::string text;
        // A reference, so the limits objects above must outlive the table.
        const TXmlLimits& limits;
        const char* refusal; // empty: accepted
    };
    const Case cases[] = {
        {"at the depth cap", Nested(256), defaults, ""},
        {"past the depth cap", Nested(257), defaults, "nested deeper than 256 levels (line 1)"},
        // TinyXML recurses into elements that never close just the same.
        {"unclosed", Repeat("<a>", 300), defaults, "nested deeper than 256 levels"},
        {"unclosed, spaced", Repeat("<a\n>", 300), defaults, "nested deeper than 256 levels (line 257)"},
        {"byte-order marks inside tags",
         Repeat("<\xEF\xBB\xBF"
                "a>",
                300),
         defaults, "nested deeper"},
        {"at the attribute cap", WithAttributes(128), defaults, ""},
        {"past the attribute cap", WithAttributes(129), defaults, "more than 128 attributes"},
        {"unquoted attributes", WithAttributes(129, " a#=#"), defaults, "more than 128 attributes"},
        {"attributes without spaces", WithAttributes(129, "a#=''"), defaults, "more than 128 attributes"},
        {"at the node cap", "<r>" + Repeat("<a/>", 9) + "</r>", fewNodes, ""},
        {"past the node cap", "<r>" + Repeat("<a/>", 10) + "</r>", fewNodes, "more than 10 nodes"},
        {"texts count", "<r>" + Repeat("x<a/>", 5) + "</r>", fewNodes, "more than 10 nodes"},
        {"comments count", Repeat("<!-- c -->", 11), fewNodes, "more than 10 nodes"},
        {"attributes count", WithAttributes(10), fewNodes, "more than 10 nodes"},
        {"walks to the root", Nested(20, Repeat("<b/>", 5)), shallowWalk, "depths add up past 100"},
        {"larger than the cap", std::string(17, ' '), small, "larger than 16 bytes"},
        // What the parser never reaches costs nothing.
        {"nesting in a comment", "<r><!--" + Repeat("<a>", 300) + "--></r>", defaults, ""},
        {"nesting in CDATA", "<r><![CDATA[" + Repeat("<a>", 300) + "]]></r>", defaults, ""},
        {"nesting in a quoted value", "<r v='" + Repeat("<a>", 300) + "'/>", defaults, ""},
        {"nesting after the root's text", "<r/>text" + Repeat("<a>", 300), defaults, ""},
        {"nesting past a zero byte", std::string("<r/>\0", 5) + Repeat("<a>", 300), defaults, ""},
        // A lead byte takes the next ones with it, '<' included.
        {"tags eaten by lead bytes", "<r>" + Repeat("\xF0<a>", 300) + "</r>", defaults, ""},
        // Markup the scan cannot follow to its end is refused, not trusted to
        // stop TinyXML where it stopped the scan.
        {"nesting after a broken reference", "<r>&#x;&#12" + Repeat("<a>", 300), defaults,
         "markup that does not parse to its end (line 1)"},
        {"an element left open", "<r>\n<a>text", defaults, "does not parse to its end (line 1)"},
        {"an end tag of another name", "<r><a></b></r>", defaults, "does not parse to its end"},
        {"a declaration left open", "<?xml version='1.0'", defaults, "does not parse to its end"},
        {"markup after the root that does not parse", "<r/><?xml version='1.0'", defaults,
         "does not parse to its end"},
        // TinyXML's declaration runs to the next '>', as the scan's does.
        {"a declaration eating a root", "<?xml version='1.0'<r/>", defaults, ""},
        {"CDATA at the very end", "<![CDATA[x]]>", defaults, "does not parse to its end"},
        {"a comment left open reads to the end", "<r/><!-- open", defaults, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = CheckXmlText(c.text, c.limits);
        // An accepted text must give an empty string; otherwise the expected words may stand
        // anywhere in the refusal, so rows can leave out the line number.
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

// The scan follows TinyXML: on documents made of the pieces that steer its
// parser, it never counts less than TinyXML builds, and on the ones TinyXML
// reads without error it counts the same depth and attributes.
TEST(XmlGuardTest, CountsWhatTinyXmlBuilds) {
    const char* const pieces[] = {
        "<a>",
        "</a>",
        "<b x='1'>",
        "</b>",
        "<c/>",
        "<d y=\"2\" z=3 />",
        "text",
        " ",
        "\n",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "<?xml version='1.0'?>",
        "<?XML ",
        "?>",
        "<!DOCTYPE r>",
        "<!x",
        "<",
        ">",
        "/",
        "=",
        "'",
        "\"",
        "&amp;",
        "&#x41;",
        "&#65;",
        "&#",
        "&#x",
        ";",
        "&",
        "\xC3\xA9",
        "\xC3",
        "\xF0",
        "\xEF\xBB\xBF",
        "< a>",
        "</a >",
        "<_u>",
        "</_u>",
        "<e a=''b=''>",
        "</e>",
        "<e a='1' a='2'>",
        "\x7F",
    };
    const TXmlLimits unlimited = Unlimited();
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // texts on every run and platform, so a failure can be repeated.
    std::mt19937 random(95);
    int clean = 0;
    int refused = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        TXmlShape shape;
        const std::string refusal = CheckXmlText(text, unlimited, &shape);

        std::string padded = text;
        // TinyXML steps over a multi-byte character by its lead byte, so a text ending in 0xF0 can
        // carry it past a single terminator. The extra zeros give that step somewhere to land
        // inside the string.
        padded.append(8, '\0');
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
        TBuilt built;
        Walk(&document, 0, built);
        SCOPED_TRACE(text);
        // Refused only where the scan stopped inside a node, and TinyXML
        // stops there too (with an error, or dropping what follows the root):
        // it never built more than the scan had counted.
        if (!refusal.empty()) {
            ++refused;
            EXPECT_NE(refusal.find("does not parse to its end"), std::string::npos) << refusal;
            EXPECT_GE(shape.depth, built.depth);
            EXPECT_GE(shape.nodes, built.nodes);
            // Stops at the first failing text, which the trace prints, instead of repeating the
            // report for thousands more.
            if (HasFailure()) break;
            continue;
        }
        // Counting too much merely refuses a harmless file, but counting too little would let one
        // past its cap, so this direction must hold even when TinyXML reports an error.
        EXPECT_GE(shape.depth, built.depth);
        EXPECT_GE(shape.attributes, built.attributes);
        EXPECT_GE(shape.nodes, built.nodes);
        // The node count is left out of the exact match: there the scan may count more than
        // TinyXML builds.
        if (!document.Error()) {
            ++clean;
            EXPECT_EQ(shape.depth, built.depth);
            EXPECT_EQ(shape.attributes, built.attributes);
        }
        if (HasFailure()) break;
    }
    // Keeps the test from passing on nothing: of the 20000 texts, both outcomes must turn up often
    // enough for their comparisons to mean something. After an early break these can fail as well,
    // so read the first failure.
    EXPECT_GT(clean, 1000);
    EXPECT_GT(refused, 1000);
}
