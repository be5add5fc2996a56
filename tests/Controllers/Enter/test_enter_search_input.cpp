// How typed search text is read: address or keyword, and the address the
// school is entered with.
#include "Controllers/Enter/TLEnterSearchInput.h"

#include <gtest/gtest.h>

namespace {

using namespace TLEnterSearchInput;

// Narrower than QString::trimmed(), which would also remove the line break that must stay in
// "demo\n". Spaces between words are kept. Qt treats null and empty strings as equal, so the blank
// rows do not fix which of the two comes back.
TEST(EnterSearchInput, TrimsOnlySpacesAndTabsAtBothEnds) {
    struct Row {
        QString typed;
        QString trimmed;
    };
    const Row rows[] = {
        {QStringLiteral("  demo  "), QStringLiteral("demo")},
        {QStringLiteral("\t demo school\t"), QStringLiteral("demo school")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("\t\t"), QString()},
        {QStringLiteral("demo\n"), QStringLiteral("demo\n")},
        {QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        EXPECT_EQ(trimmed(row.typed), row.trimmed);
    }
}

// Decides whether a search enters a school or goes to the directory. A scheme may be missing, but
// if present it must be lower-case http or https. A port does not make up for a missing dot, as
// localhost:8080 shows, and a dot alone is not enough, as a.b shows. A space, a "#" or Chinese
// letters in the host also make the text a keyword.
TEST(EnterSearchInput, AddressesAndKeywords) {
    struct Row {
        const char* typed;
        bool address;
    };
    const Row rows[] = {
        {"demo.tolvane.com", true},
        {"www.demo-school.edu.cn", true},
        {"http://demo.tolvane.com", true},
        {"https://demo.tolvane.com/", true},
        {"demo.tolvane.com/mobile/main#", false},
        {"demo.tolvane.com/mobile/main?a=1&b=%20", true},
        {"127.0.0.1:8080", true},
        {"http://10.0.0.7:80/school", true},
        {"192.168.1.20", true},
        {"demo", false},
        {"localhost", false},
        {"localhost:8080", false},
        {"a.b", false},
        {"demo school.com", false},
        {"ftp://demo.tolvane.com", false},
        {"HTTP://demo.tolvane.com", false},
        {"摄影学院", false},
        {"摄影.com", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // The literals hold UTF-8, so they are converted explicitly to keep the Chinese rows
        // intact.
        EXPECT_EQ(isSchoolAddress(QString::fromUtf8(row.typed)), row.address);
    }
}

// The scheme has to be recognised with its "://", not by the leading letters alone. One trailing
// slash is dropped only when the scheme was typed. A typed percent sign counts as plain text and
// is escaped itself, so %20 becomes %2520; callers must pass the text as typed, not escaped
// beforehand.
TEST(EnterSearchInput, SchoolAddressGetsAScheme) {
    struct Row {
        const char* typed;
        const char* address;
    };
    const Row rows[] = {
        {"demo.tolvane.com", "http://demo.tolvane.com"},
        // Without a scheme a trailing "/" stays.
        {"demo.tolvane.com/", "http://demo.tolvane.com/"},
        {"https://demo.tolvane.com/", "https://demo.tolvane.com"},
        {"http://demo.tolvane.com/", "http://demo.tolvane.com"},
        {"https://demo.tolvane.com", "https://demo.tolvane.com"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        // A host that begins with "http" has no scheme yet.
        {"httpbin.org", "http://httpbin.org"},
        {"https.demo.school", "http://https.demo.school"},
        // What is not legal in an address is escaped; delimiters stay.
        {"demo.tolvane.com/a b", "http://demo.tolvane.com/a%20b"},
        {"demo.tolvane.com/a?x=1&y=2", "http://demo.tolvane.com/a?x=1&y=2"},
        {"demo.tolvane.com/a%20b", "http://demo.tolvane.com/a%2520b"},
        {"demo.tolvane.com/{x}", "http://demo.tolvane.com/%7Bx%7D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(schoolAddress(QString::fromUtf8(row.typed)), QString::fromUtf8(row.address));
    }
}

// Stricter than schoolAddress(), which leaves "?", "=" and "&" alone because they structure an
// address. Here only letters, digits and "-", ".", "_", "~" stay, and the rest becomes the percent
// codes of its UTF-8 bytes. A space turns into %20 and a typed plus into %2B, so a server that
// reads "+" as a space still gets the right keyword.
TEST(EnterSearchInput, KeywordsAreEscapedAsAQueryValue) {
    struct Row {
        const char* keyword;
        const char* escaped;
    };
    const Row rows[] = {
        {"demo", "demo"},
        {"摄影", "%E6%91%84%E5%BD%B1"},
        {"摄影 学院", "%E6%91%84%E5%BD%B1%20%E5%AD%A6%E9%99%A2"},
        // Characters that would end or change the query value.
        {"C&C=1", "C%26C%3D1"},
        {"a+b#c?", "a%2Bb%23c%3F"},
        {"v1.0_x-y~", "v1.0_x-y~"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyword);
        EXPECT_EQ(keywordEscaped(QString::fromUtf8(row.keyword)), QString::fromUtf8(row.escaped));
    }
}

}  // namespace
