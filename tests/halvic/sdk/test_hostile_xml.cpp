// Documents made to hurt a reader: each ends at once with what was complete.
#include "halvic/sdk/kit/xml/AnnotationReader.h"
#include "halvic/sdk/kit/xml/VoteReader.h"
#include "halvic/sdk/kit/xml/XmlTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace hvkit::xml;

namespace {

const std::string kCompleted = "<command type=\"9\" id=\"1\"><p>1,1</p></command>";

std::string bomb()
{
    std::string dtd = "<!DOCTYPE module [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">";
    return dtd + "]><module>" + kCompleted + "<command type=\"4\" id=\"2\"><p>1,1</p>&l9;</command></module>";
}

TEST(HostileXml, ExpansionBombStopsAtTheFirstDeclaration)
{
    const std::string doc = bomb();
    const AnnoParseResult r = readAnnotations(doc, AnnoDialect::Live);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->kind, XmlError::Kind::EntityDeclaration);
    EXPECT_LT(r.error->byteIndex, static_cast<long long>(doc.find("<!ENTITY l1")));
    EXPECT_TRUE(r.annotations.empty());
    EXPECT_FALSE(readXmlTree(doc).root);
}

TEST(HostileXml, ExternalEntitiesAreNeverRead)
{
    const std::string path = std::filesystem::temp_directory_path() / ("hvkit-secret-" + std::to_string(getpid()));
    std::ofstream(path) << "SECRET-MARKER";
    const std::string declared = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + path + "\">]><a>&e;</a>";
    const XmlTreeResult r = readXmlTree(declared);
    EXPECT_FALSE(r.root);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->kind, XmlError::Kind::EntityDeclaration);

    // An external DTD is not fetched; its entities stay undefined.
    const XmlTreeResult external = readXmlTree("<!DOCTYPE a SYSTEM \"file://" + path + "\"><a>x</a>");
    ASSERT_TRUE(external.root);
    EXPECT_EQ(external.root->text, "x");
    const XmlTreeResult used = readXmlTree("<!DOCTYPE a SYSTEM \"file://" + path + "\"><a>&e;</a>");
    if (used.root) {
        EXPECT_EQ(used.root->text.value_or("").find("SECRET"), std::string::npos);
    }
    std::remove(path.c_str());
}

TEST(HostileXml, DeepNestingStopsAtTheBound)
{
    std::string doc = "<module>" + kCompleted;
    for (int i = 0; i < 100000; ++i)
        doc += "<x>";
    const AnnoParseResult r = readAnnotations(doc, AnnoDialect::Recorded);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->kind, XmlError::Kind::TooDeep);
    EXPECT_LT(r.error->byteIndex, static_cast<long long>(kCompleted.size() + 8 + 3 * (XmlEventReader::kMaxDepth + 1)));
    ASSERT_EQ(r.annotations.size(), 1u);

    std::string votes = "<w><module><command id=\"1\"/></module>";
    for (int i = 0; i < 100000; ++i)
        votes += "<module>";
    const VoteParseResult v = readVotes(votes);
    ASSERT_TRUE(v.error);
    EXPECT_EQ(v.error->kind, XmlError::Kind::TooDeep);
    EXPECT_EQ(v.votes.size(), 1u);
    EXPECT_FALSE(readXmlTree(doc).root);

    // Up to the bound, nesting is fine.
    std::string deepest;
    for (int i = 0; i < XmlEventReader::kMaxDepth; ++i)
        deepest += "<x>";
    for (int i = 0; i < XmlEventReader::kMaxDepth; ++i)
        deepest += "</x>";
    EXPECT_TRUE(readXmlTree(deepest).root);
}

TEST(HostileXml, CutTextEndsWithWhatWasComplete)
{
    const std::string whole = "<w><module><command id=\"1\"><subject>a</subject></command></module>"
                              "<module><command id=\"2\"><subject>b</subject></command></module></w>";
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const VoteParseResult r = readVotes(whole.substr(0, cut));
        ASSERT_TRUE(r.error) << cut;
        const size_t complete = cut >= whole.find("</command></module><module") + 10 ? 1u : 0u;
        EXPECT_EQ(r.votes.size(), complete + (cut >= whole.rfind("</command>") + 10 ? 1u : 0u)) << cut;
    }
}

}  // namespace
