// Documents made to hurt a reader: each ends at once with what was complete,
// in every handler.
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

// One vote and one pointer at once: the first command of a module.
const std::string kCompleted = "<w><module><command type=\"9\" id=\"1\"><p>1,1</p></command></module>";

// Builds l1 to l9 as ten references each to the level below, so &l9; stands for 10^9 copies of
// "lol", three billion characters, in a document of under a thousand bytes. The declarations come
// before kCompleted, so a reader that stops at them has delivered nothing yet.
std::string bomb()
{
    std::string dtd = "<!DOCTYPE w [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += "&l" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" + value + "\">";
    }
    return dtd + "]>" + kCompleted + "<module><command type=\"9\" id=\"2\">&l9;</command></module></w>";
}

// Appends 100000 opening tags of 8 bytes and closes none. The document is also unfinished at its
// end, so an expected TooDeep shows that the depth bound was hit before the end of input.
std::string deep()
{
    std::string doc = kCompleted;
    for (int i = 0; i < 100000; ++i)
        doc += "<module>";
    return doc;
}

// One document with the outcome expected from both annotation dialects and the vote reader; the
// tree reader shares only the error kind and the byte bound.
struct Hostile {
    const char* name;
    std::string document;
    XmlError::Kind kind;
    size_t completed;      // votes and annotations delivered
    long long stopsBefore;  // the reader stops before this byte
};

std::vector<Hostile> hostiles()
{
    const std::string b = bomb();
    // The bounds put the stop at the first offence. For the bomb it lies before the second
    // declaration; the external entity's DTD is 54 bytes long, so 60 falls just after it and
    // before the first command. In the deep case the open w already takes one level, and each
    // further level costs 8 bytes. 1 << 20 exceeds the length of the last two documents, so there
    // it limits nothing.
    return {
        {"expansion bomb", b, XmlError::Kind::EntityDeclaration, 0, static_cast<long long>(b.find("<!ENTITY l1"))},
        {"external entity", "<!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + kCompleted + "&e;</w>",
         XmlError::Kind::EntityDeclaration, 0, 60},
        {"deep nesting", deep(), XmlError::Kind::TooDeep, 1,
         static_cast<long long>(kCompleted.size() + 8 * (XmlEventReader::kMaxDepth + 1))},
        {"cut text", kCompleted + "<module><command type=\"9\" id=\"2\"><p>2,", XmlError::Kind::Syntax, 1, 1 << 20},
        {"undefined entity", kCompleted + "<module><command type=\"9\" id=\"2\">&e;</command></module></w>",
         XmlError::Kind::Syntax, 1, 1 << 20},
    };
}

TEST(HostileXml, EveryHandlerEndsAtOnceWithWhatWasComplete)
{
    for (const Hostile& h : hostiles()) {
        SCOPED_TRACE(h.name);
        const AnnoParseResult live = readAnnotations(h.document, AnnoDialect::Live);
        const AnnoParseResult recorded = readAnnotations(h.document, AnnoDialect::Recorded);
        const VoteParseResult votes = readVotes(h.document);
        const XmlTreeResult tree = readXmlTree(h.document);
        for (const auto* error : {&live.error, &recorded.error, &votes.error, &tree.error}) {
            // The assertion has to come first, because the next two lines dereference the
            // optional.
            ASSERT_TRUE(*error);
            EXPECT_EQ((*error)->kind, h.kind);
            EXPECT_LT((*error)->byteIndex, h.stopsBefore);
        }
        EXPECT_EQ(live.annotations.size(), h.completed);
        EXPECT_EQ(recorded.annotations.size(), h.completed);
        EXPECT_EQ(votes.votes.size(), h.completed);
        // The tree is all or nothing: even where one command was complete, an error leaves no
        // root, unlike the lists above.
        EXPECT_FALSE(tree.root);
    }
}

TEST(HostileXml, ExternalFilesAreNeverRead)
{
    // The process id keeps test runs at the same time from sharing one file.
    const std::string path = std::filesystem::temp_directory_path() / ("hvkit-secret-" + std::to_string(getpid()));
    // The temporary stream closes at the end of this statement, so the marker is on disk before
    // the first parse.
    std::ofstream(path) << "SECRET-MARKER";
    // An external DTD is not fetched: the document reads as if it had none,
    // and the entities it would declare stay undefined.
    const XmlTreeResult external = readXmlTree("<!DOCTYPE a SYSTEM \"file://" + path + "\"><a>x</a>");
    ASSERT_TRUE(external.root);
    EXPECT_EQ(external.root->text, "x");
    const XmlTreeResult used = readXmlTree("<!DOCTYPE a SYSTEM \"file://" + path + "\"><a>&e;</a>");
    // Both a refusal and a root without the entity's text are accepted here; only the file's
    // content showing up would fail.
    if (used.root) {
        EXPECT_EQ(used.root->text.value_or("").find("SECRET"), std::string::npos);
    }
    // Declaring the entity inside the document is different from naming an external DTD: the
    // declaration itself costs the document its root.
    const XmlTreeResult declared = readXmlTree("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + path + "\">]><a>&e;</a>");
    EXPECT_FALSE(declared.root);
    std::remove(path.c_str());
}

TEST(HostileXml, NestingUpToTheBoundIsFine)
{
    std::string deepest;
    for (int i = 0; i < XmlEventReader::kMaxDepth; ++i)
        deepest += "<x>";
    for (int i = 0; i < XmlEventReader::kMaxDepth; ++i)
        deepest += "</x>";
    EXPECT_TRUE(readXmlTree(deepest).root);
    // One more pair of tags makes kMaxDepth + 1 levels, the smallest depth that is refused.
    EXPECT_FALSE(readXmlTree("<x>" + deepest + "</x>").root);
}

TEST(HostileXml, EveryCutEndsWithWhatWasComplete)
{
    const std::string whole = "<w><module><command id=\"1\"><subject>a</subject></command></module>"
                              "<module><command id=\"2\"><subject>b</subject></command></module></w>";
    // Adding 10, the length of "</command>", gives the offset just past the closing tag: 57 for
    // the first vote and 120 for the second. A cut at 56 therefore yields no vote, 57 to 119 yield
    // one, and 120 onwards yields two.
    const size_t first = whole.find("</command>") + 10;
    const size_t second = whole.rfind("</command>") + 10;
    // The loop stops short of the full length, so each prefix, the empty one included, is
    // malformed and must report an error.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const VoteParseResult r = readVotes(whole.substr(0, cut));
        ASSERT_TRUE(r.error) << cut;
        EXPECT_EQ(r.votes.size(), (cut >= first ? 1u : 0u) + (cut >= second ? 1u : 0u)) << cut;
    }
}

}  // namespace
