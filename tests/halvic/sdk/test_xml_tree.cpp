/*
 * Reads short documents with readXmlTree and walks the nodes it returns. A result carries either a
 * root or an error, and the rejected documents show that no partial tree is handed out.
 */
#include "halvic/sdk/kit/xml/XmlTree.h"

#include <gtest/gtest.h>

using namespace hvkit::xml;

namespace {

TEST(XmlTree, ElementsAttributesAndTexts)
{
    const XmlTreeResult r = readXmlTree("<a x=\"1\"><b>t</b><b/></a>");
    ASSERT_FALSE(r.error);
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.root->name, "a");
    EXPECT_EQ(r.root->attributes, (std::map<std::string, std::string>{{"x", "1"}}));
    EXPECT_EQ(r.root->parent, nullptr);
    ASSERT_EQ(r.root->children.size(), 2u);
    EXPECT_EQ(r.root->children[0]->name, "b");
    EXPECT_EQ(r.root->children[0]->text, "t");
    // An element without text has no text value at all, which is different from an empty string.
    EXPECT_FALSE(r.root->children[1]->text);
    EXPECT_EQ(r.root->children[0]->parent, r.root.get());
    EXPECT_EQ(r.root->children[1]->parent, r.root.get());
    EXPECT_FALSE(r.root->text);
}

TEST(XmlTree, TextCases)
{
    struct Case {
        const char* document;
        std::optional<std::string> rootText;
    };
    // Text around child elements is joined: "\n  " before <b/> and "\n" after it give "\n  \n",
    // with white space kept. CDATA and processing instructions add nothing.
    const Case cases[] = {
        {"<a>fish &amp; chips</a>", "fish & chips"},
        {"<a>\n  <b/>\n</a>", "\n  \n"},
        {"<a><![CDATA[hidden]]>seen</a>", "seen"},
        {"<a><?pi data?>x</a>", "x"},
        {"<ns:a xmlns:ns=\"u\">&#20013;&lt;</ns:a>", "中<"},
    };
    for (const Case& c : cases) {
        const XmlTreeResult r = readXmlTree(c.document);
        ASSERT_TRUE(r.root) << c.document;
        EXPECT_EQ(r.root->text, c.rootText) << c.document;
    }
    // The prefix stays part of the name and is not replaced by its namespace.
    EXPECT_EQ(readXmlTree("<ns:a xmlns:ns=\"u\"/>").root->name, "ns:a");
}

TEST(XmlTree, RejectedDocumentsGiveNoTree)
{
    // In turn: nothing, an open element, a wrong end tag, two roots, a repeated attribute, an
    // unknown entity and bare text.
    for (const char* bad : {"", "<a>", "<a></b>", "<a/><b/>", "<a x='1' x='2'/>", "<a>&undefined;</a>", "text"}) {
        const XmlTreeResult r = readXmlTree(bad);
        EXPECT_FALSE(r.root) << bad;
        EXPECT_TRUE(r.error) << bad;
    }
}

}  // namespace
