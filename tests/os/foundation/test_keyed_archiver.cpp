/*
 * Sends values through KeyedArchiver's JSON form and back, and checks what it refuses. The fixture
 * registers a small record class by name, so that the archiver can make an empty record and let it
 * decode its own fields. Some tests read the raw JSON to pin its layout; the failing ones build
 * archives by hand and expect an invalid QVariant, or try to archive unsuitable values and expect
 * empty data.
 */
#include "os/foundation/KeyedArchiver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>

#include <gtest/gtest.h>

namespace {

using os::ArchivablePtr;
using os::KeyedArchiver;

// A small record with a nested record list, as models archive themselves.
class School : public os::Archivable {
public:
    QString name;
    int students = 0;
    QByteArray logo;
    QVariantList branches;  // of ArchivablePtr (School)
    // Takes the version handed to decodeWithCoder, so that a test can see the archived number
    // reach the record.
    int decodedVersion = 0;

    QString archiveClassName() const override { return "TestSchool"; }
    int archiveVersion() const override { return 2; }
    QJsonObject encodeWithCoder() const override {
        // Text and number are JSON already. Bytes and the list of records go through encodeValue,
        // which tags them so that they can be told from plain strings and maps.
        return {{"name", name},
                {"students", students},
                {"logo", KeyedArchiver::encodeValue(logo)},
                {"branches", KeyedArchiver::encodeValue(branches)}};
    }
    // The name is required: if it is not a string, the record is refused. The branches report
    // through ok, so a nested record that cannot be decoded fails its parent too. A missing
    // student count reads as 0.
    bool decodeWithCoder(const QJsonObject& fields, int version) override {
        if (!fields.value("name").isString())
            return false;
        name = fields.value("name").toString();
        students = fields.value("students").toInt();
        logo = KeyedArchiver::decodeValue(fields.value("logo")).toByteArray();
        bool ok = true;
        branches = KeyedArchiver::decodeValue(fields.value("branches"), &ok).toList();
        decodedVersion = version;
        return ok;
    }
};

class KeyedArchiverTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, and the later tests rely on the registration
    // staying in place. The factory makes a new record for each call, which decodeWithCoder then
    // fills.
    static void SetUpTestSuite() {
        KeyedArchiver::registerClass("TestSchool", [] { return std::make_shared<School>(); });
    }
};

TEST_F(KeyedArchiverTest, PlainValuesRoundTripWithTheirTypes) {
    // Mixes values that are easily confused in JSON: 7 and 1 << 60 differ in integer type, 1, "1"
    // and true stand side by side in one list, and a plain map has a "$data" key that looks like
    // the tag for bytes. The byte array gives its length, as its first byte is zero.
    const QVariant values[] = {
        QString("文本"), QString(), true, false, 7, -3, qlonglong(1) << 60, 0.25,
        QByteArray("\x00\xfe", 2), QByteArray(),
        QDateTime::fromMSecsSinceEpoch(1234567890123, Qt::UTC),
        QVariantList{1, "1", true, QByteArray("b"), QVariantList{}},
        QVariantMap{{"a", 1}, {"$data", "not bytes"}, {"m", QVariantMap{{"x", QVariant()}}}},
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.typeName());
        const QByteArray data = KeyedArchiver::archivedData(value);
        ASSERT_FALSE(data.isEmpty());
        const QVariant back = KeyedArchiver::unarchive(data);
        // QVariant's == can convert between number types, so an int that came back as a qlonglong
        // could pass the next check. The type is therefore compared by itself.
        EXPECT_EQ(back.userType(), value.userType());
        EXPECT_EQ(back, value);
    }
    // Text lists come back as lists of texts.
    EXPECT_EQ(KeyedArchiver::unarchive(KeyedArchiver::archivedData(QStringList{"1", "0"})).toStringList(),
              (QStringList{"1", "0"}));
}

TEST_F(KeyedArchiverTest, ArchiveHasTheDocumentedEnvelope) {
    const QJsonObject archive = QJsonDocument::fromJson(KeyedArchiver::archivedData(QString("x"))).object();
    EXPECT_EQ(archive.value("$archiver").toString(), "os.KeyedArchiver");
    EXPECT_EQ(archive.value("$version").toInt(), 1);
    EXPECT_EQ(archive.value("$root").toString(), "x");

    const QJsonObject bytes = QJsonDocument::fromJson(KeyedArchiver::archivedData(QByteArray("hi"))).object();
    // Bytes are kept as Base64 text under the $data tag: the two bytes of "hi" become four
    // characters, the last one padding.
    EXPECT_EQ(bytes.value("$root").toObject().value("$data").toString(), "aGk=");
}

TEST_F(KeyedArchiverTest, RegisteredRecordsRoundTripNested) {
    auto branch = std::make_shared<School>();
    branch->name = "North";
    branch->students = 12;
    auto school = std::make_shared<School>();
    school->name = "Central";
    school->students = 300;
    // The byte 0x89 cannot begin a UTF-8 character, so a logo passed through as text would come
    // back changed.
    school->logo = QByteArray("\x89PNG", 4);
    // The template argument is spelled out so that the variant holds the base pointer; deduced, it
    // would be a std::shared_ptr<School>, another type than the one read back below.
    school->branches = {QVariant::fromValue<ArchivablePtr>(branch)};

    const QVariantList root{QVariant::fromValue<ArchivablePtr>(school), "tail"};
    const QByteArray data = KeyedArchiver::archivedData(root);
    const QJsonObject record =
        QJsonDocument::fromJson(data).object().value("$root").toArray().at(0).toObject();
    EXPECT_EQ(record.value("$class").toString(), "TestSchool");
    EXPECT_EQ(record.value("$classVersion").toInt(), 2);
    EXPECT_EQ(record.value("fields").toObject().value("name").toString(), "Central");

    const QVariantList back = KeyedArchiver::unarchive(data).toList();
    ASSERT_EQ(back.size(), 2);
    auto decoded = std::dynamic_pointer_cast<School>(back.at(0).value<ArchivablePtr>());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, "Central");
    EXPECT_EQ(decoded->students, 300);
    EXPECT_EQ(decoded->logo, QByteArray("\x89PNG", 4));
    EXPECT_EQ(decoded->decodedVersion, 2);
    ASSERT_EQ(decoded->branches.size(), 1);
    auto decodedBranch = std::dynamic_pointer_cast<School>(decoded->branches.at(0).value<ArchivablePtr>());
    ASSERT_TRUE(decodedBranch);
    EXPECT_EQ(decodedBranch->name, "North");
    EXPECT_EQ(back.at(1).toString(), "tail");
}

TEST_F(KeyedArchiverTest, UnknownClassRefusedFieldsAndBadDataAreInvalid) {
    // Wraps a root in a valid envelope, so that an archive made with it can fail through its root
    // alone.
    const auto archive = [](const QJsonValue& root) {
        return QJsonDocument(QJsonObject{{"$archiver", "os.KeyedArchiver"}, {"$version", 1}, {"$root", root}})
            .toJson();
    };
    const QJsonObject unknown{{"$class", "NoSuchClass"}, {"$classVersion", 1}, {"fields", QJsonObject{}}};
    const QJsonObject refused{{"$class", "TestSchool"}, {"$classVersion", 1}, {"fields", QJsonObject{{"name", 5}}}};
    // The parent is sound, but its one branch names an unknown class; the failure has to come up
    // through ok in decodeWithCoder.
    const QJsonObject nestedUnknown{{"$class", "TestSchool"},
                                    {"$classVersion", 1},
                                    {"fields", QJsonObject{{"name", "x"}, {"branches", QJsonArray{unknown}}}}};

    // The first six have a good envelope and a bad root. Three more are no JSON object at all, and
    // the last three have a foreign archiver name, version 2 or no $root. One bad element spoils
    // its list: [1, unknown] does not come back as [1].
    const QByteArray invalid[] = {
        archive(unknown),
        archive(refused),
        archive(nestedUnknown),
        archive(QJsonArray{1, unknown}),
        archive(QJsonObject{{"$data", "%%%"}}),
        archive(QJsonObject{{"$unknownTag", 1}}),
        QByteArray(),
        QByteArray("not json"),
        QByteArray("\"bare\""),
        QJsonDocument(QJsonObject{{"$archiver", "other"}, {"$version", 1}, {"$root", 1}}).toJson(),
        QJsonDocument(QJsonObject{{"$archiver", "os.KeyedArchiver"}, {"$version", 2}, {"$root", 1}}).toJson(),
        QJsonDocument(QJsonObject{{"$archiver", "os.KeyedArchiver"}, {"$version", 1}}).toJson(),
    };
    for (const QByteArray& data : invalid)
        EXPECT_FALSE(KeyedArchiver::unarchive(data).isValid()) << data.toStdString();

    // The counterpart: an object without $ keys is an ordinary map, which also shows that the
    // envelope made by the helper is accepted.
    EXPECT_TRUE(KeyedArchiver::unarchive(archive(QJsonObject{{"name", "plain map"}})).isValid());
}

TEST_F(KeyedArchiverTest, ValuesThatCannotBeArchivedGiveNoData) {
    EXPECT_TRUE(KeyedArchiver::archivedData(QVariant::fromValue(QSize(1, 1))).isEmpty());
    EXPECT_TRUE(KeyedArchiver::archivedData(QVariant::fromValue(ArchivablePtr())).isEmpty());
    // JSON has no number for infinity.
    EXPECT_TRUE(KeyedArchiver::archivedData(std::numeric_limits<double>::infinity()).isEmpty());
    // Starts as true, so the check proves that encodeValue cleared it, here for an element inside
    // a list.
    bool ok = true;
    KeyedArchiver::encodeValue(QVariantList{1, QVariant::fromValue(QSize(1, 1))}, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
