// Address resolution against the base and the form encoding of parameters.
#include "os/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using os::net::formEncode;
using os::net::HttpClient;

TEST(HttpClientResolve, RelativePathsResolveLikeRelativeURLStrings) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h/x/", "api/lessons/1?hls_encryption=1", "http://h/x/api/lessons/1?hls_encryption=1"},
        {"http://h/x/", "api/a?b=1&c=%3D2", "http://h/x/api/a?b=1&c=%3D2"},
        {"http://h/x/", "mapi_v2/Course/getCourse", "http://h/x/mapi_v2/Course/getCourse"},
        {"http://h/x/", "/root/y", "http://h/root/y"},
        {"http://h/x/", "../up", "http://h/up"},
        {"http://h/x/", "http://other:81/z?q=1", "http://other:81/z?q=1"},
        {"http://h/x/", "a%20b/%E4%B8%AD", "http://h/x/a%20b/%E4%B8%AD"},
        {"http://h/x/", "a%3Fb", "http://h/x/a%3Fb"},
        {"http://h/x", "a", "http://h/x/a"},  // the base gains its final "/"
        {"http://h", "a", "http://h/a"},
        {"http://h:8/v2/", "auth/bind", "http://h:8/v2/auth/bind"},
        {"", "http://h/z?q=1", "http://h/z?q=1"},
    };
    for (const Case& c : cases) {
        HttpClient client{QUrl(QString::fromLatin1(c.base))};
        // Compared in fully encoded form, so that an escape which was decoded on the way shows:
        // "a%3Fb" must not turn into a path "a" with a query "b".
        EXPECT_EQ(client.resolve(QString::fromLatin1(c.path)).toString(QUrl::FullyEncoded).toStdString(), c.expected)
            << c.base << " + " << c.path;
    }
}

TEST(HttpClientResolve, BaseKeepsItsFinalSlash) {
    EXPECT_EQ(HttpClient(QUrl("http://h/mapi_v2")).baseUrl().toString(), "http://h/mapi_v2/");
    EXPECT_EQ(HttpClient(QUrl("http://h/")).baseUrl().toString(), "http://h/");
    EXPECT_EQ(HttpClient(QUrl("http://h")).baseUrl().toString(), "http://h");
    EXPECT_TRUE(HttpClient().baseUrl().isEmpty());
}

// Names are sorted at each level. A list repeats its name with "[]" and a map adds "[key]", both
// with escaped brackets, so a map inside a list becomes l[][k]=v. An empty list leaves no trace, a
// null value leaves the bare name, and an empty string keeps its "=". Booleans become 1 and 0,
// while "/" and "?" stay unescaped.
TEST(FormEncode, EncodesSortedEscapedAndNested) {
    struct Case {
        QVariantMap params;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
        {{{"q", "a b&c=d+e%"}}, "q=a%20b%26c%3Dd%2Be%25"},
        {{{"path", "/x?y"}}, "path=/x?y"},
        {{{"k", "-._~!*'();:@$,#[]"}}, "k=-._~%21%2A%27%28%29%3B%3A%40%24%2C%23%5B%5D"},
        {{{"name", QString::fromUtf8("中")}}, "name=%E4%B8%AD"},
        {{{"ids", QVariantList{1, 2}}}, "ids%5B%5D=1&ids%5B%5D=2"},
        {{{"tags", QStringList{"x", "y"}}}, "tags%5B%5D=x&tags%5B%5D=y"},
        {{{"user", QVariantMap{{"name", "n"}, {"age", 3}}}}, "user%5Bage%5D=3&user%5Bname%5D=n"},
        {{{"l", QVariantList{QVariantMap{{"k", "v"}}}}}, "l%5B%5D%5Bk%5D=v"},
        {{{"empty", QVariantList{}}, {"z", "1"}}, "z=1"},
        {{{"t", true}, {"f", false}}, "f=0&t=1"},
        {{{"d", 2.5}, {"i", -7}, {"big", qlonglong(1) << 40}}, "big=1099511627776&d=2.5&i=-7"},
        {{{"none", QVariant()}, {"x", ""}}, "none&x="},
        {{{"bytes", QByteArray("b c")}}, "bytes=b%20c"},
        {{{"j", QVariant::fromValue(QJsonObject{{"a", 1}})}}, "j%5Ba%5D=1"},
        {{{"ja", QVariant::fromValue(QJsonArray{"p"})}}, "ja%5B%5D=p"},
        {{{"B", "1"}, {"a", "2"}}, "B=1&a=2"},  // code-unit order: upper case first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formEncode(c.params).toStdString(), c.expected);
    }
}

}  // namespace
