/*
 * These tests pin down how a chat message record is built, changed, copied and archived. A
 * parameterised suite makes one record per case through a static initialiser, checks the fields
 * shared by the kinds, then hands the record to that case's own check. Separate tests cover the
 * loading and failure blocks, the defaults inherited from the abstract model, and which fields
 * survive a copy or a trip through the keyed archiver. Copying and archiving keep different sets
 * of fields, so a new field has to be considered in both groups. The fixed timestamp and the
 * solid-colour picture are shared read-only by the tests.
 */
#include "ChatKit/QVMessage.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A fixed instant in whole seconds and UTC, so timestamps can be compared for equality whatever
// the clock or time zone of the machine.
const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1'709'000'000, Qt::UTC);

// The pixels are stored as ARGB32, and the round-trip test converts the decoded picture to that
// same format before comparing, because QImage equality also looks at the format.
os::Image solidImage(const QColor& color, int width = 4, int height = 3) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(color);
    return os::Image(pixels);
}

// One row of the parameterised suite. The record is made by a function rather than stored, so it
// is built inside the running test and not while the table is being set up.
struct InitialiserCase {
    const char* name;
    std::function<QVMessagePtr()> make;
    QVMessageMediaType kind;
    std::function<void(const QVMessage&)> check;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name in
    // failure messages instead of the raw bytes of the struct.
    friend void PrintTo(const InitialiserCase& c, std::ostream* out) { *out << c.name; }
};

class MessageInitialisers : public testing::TestWithParam<InitialiserCase> {};

// Holds what is common to the kinds: an outgoing, unfailed record with the given time and with no
// avatar, source path or role. Values that differ by kind, such as the read flag and the sender,
// belong in the case's own check.
TEST_P(MessageInitialisers, SetTheirFieldsAndKindAndLeaveTheRestEmpty) {
    const QVMessagePtr message = GetParam().make();
    // Must be an ASSERT: the lines below dereference the pointer, so a null record has to end the
    // test here.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->messageMediaType(), GetParam().kind);
    EXPECT_EQ(message->bubbleMessageType(), QVBubbleMessageTypeSending);
    EXPECT_FALSE(message->isFail());
    EXPECT_EQ(message->timestamp(), kWhen);
    EXPECT_TRUE(message->avatar().isNull());
    EXPECT_TRUE(message->avatarUrl().isEmpty());
    EXPECT_TRUE(message->sourcePath().isEmpty());
    EXPECT_EQ(message->roleType(), 0);
    EXPECT_FALSE(message->shouldShowUserName());
    // Runs last, after the shared fields, and receives the record as const, so a check can only
    // read it.
    GetParam().check(*message);
}

// The lambdas in the table below use this object directly without capturing it, as it has static
// storage. They run only when their test does, when it has long been initialised.
const os::Image kPicture = solidImage(Qt::red);

// The trailing lambda turns each case name into the test's suffix, as in
// EveryKind/MessageInitialisers.SetTheirFieldsAndKindAndLeaveTheRestEmpty/Text. GoogleTest
// requires these suffixes to be unique and free of spaces and punctuation, so a new row needs a
// name such as "LinkCard", not "Link card".
INSTANTIATE_TEST_SUITE_P(
    EveryKind, MessageInitialisers,
    testing::Values(
        InitialiserCase{"Text", [] { return QVMessage::initWithText("hi", "Ann", kWhen); }, QVMessageMediaTypeText,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.text(), "hi");
                            EXPECT_EQ(m.sender(), "Ann");
                            // Text starts unread, unlike a voice record made without the read
                            // argument, which starts read.
                            EXPECT_FALSE(m.isRead());
                        }},
        InitialiserCase{"Photo",
                        [] { return QVMessage::initWithPhoto(kPicture, "http://t/1", "http://o/1", "Ann", kWhen); },
                        QVMessageMediaTypePhoto,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.photo(), kPicture);
                            EXPECT_EQ(m.thumbnailUrl(), "http://t/1");
                            EXPECT_EQ(m.originPhotoUrl(), "http://o/1");
                            // A photo record has no text of its own; neither URL may leak into
                            // that field.
                            EXPECT_TRUE(m.text().isEmpty());
                        }},
        InitialiserCase{"Video",
                        [] { return QVMessage::initWithVideoConverPhoto(kPicture, "/v.mp4", "http://v", "Ann", kWhen); },
                        QVMessageMediaTypeVideo,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.videoConverPhoto(), kPicture);
                            EXPECT_EQ(m.videoPath(), "/v.mp4");
                            EXPECT_EQ(m.videoUrl(), "http://v");
                        }},
        InitialiserCase{"RecordedVoice",
                        [] { return QVMessage::initWithVoicePath("/a.mp3", "http://a", "1.5", "Ann", kWhen); },
                        QVMessageMediaTypeVoice,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.voicePath(), "/a.mp3");
                            EXPECT_EQ(m.voiceUrl(), "http://a");
                            EXPECT_EQ(m.voiceDuration(), "1.5");
                            // The call above leaves out the last argument, and the record comes
                            // out read. The next case passes false there and expects unread, so
                            // the two together fix both the default and the override.
                            EXPECT_TRUE(m.isRead());
                        }},
        InitialiserCase{"ReceivedVoiceUnread",
                        [] { return QVMessage::initWithVoicePath("/a.mp3", "http://a", "3", "Ann", kWhen, false); },
                        QVMessageMediaTypeVoice, [](const QVMessage& m) { EXPECT_FALSE(m.isRead()); }},
        InitialiserCase{"Emotion", [] { return QVMessage::initWithEmotionPath("/e.gif", "Ann", kWhen); },
                        QVMessageMediaTypeEmotion, [](const QVMessage& m) { EXPECT_EQ(m.emotionPath(), "/e.gif"); }},
        InitialiserCase{"Location",
                        [] {
                            return QVMessage::initWithLocalPositionPhoto(kPicture, "Street 1",
                                                                         QVGeoLocation{31.2, 121.5}, "Ann", kWhen);
                        },
                        QVMessageMediaTypeLocalPosition,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.localPositionPhoto(), kPicture);
                            EXPECT_EQ(m.geolocations(), "Street 1");
                            // The extra parentheses are needed: the preprocessor does not treat
                            // braces as grouping, so the comma between the two coordinates would
                            // otherwise split the macro's arguments.
                            EXPECT_EQ(m.location(), (QVGeoLocation{31.2, 121.5}));
                        }},
        InitialiserCase{"LinkCard",
                        [] { return QVMessage::initWithTitle("T", "S", "http://i", "http://p", "Ann", kWhen); },
                        QVMessageMediaTypeMultiMedia,
                        [](const QVMessage& m) {
                            // A link card keeps its strings in the multimedia fields. The question
                            // card further down reuses the title and summary, so those two getters
                            // serve both kinds.
                            EXPECT_EQ(m.multimediaTitle(), "T");
                            EXPECT_EQ(m.multimediaSummary(), "S");
                            EXPECT_EQ(m.multimediaImage(), "http://i");
                            EXPECT_EQ(m.multimediaSourceUrl(), "http://p");
                        }},
        InitialiserCase{"TagLine", [] { return QVMessage::initWithTagMessage("joined", kWhen); },
                        QVMessageMediaTypeTag,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.text(), "joined");
                            // The tag initialiser takes no sender, so the field stays empty while
                            // the text goes where an ordinary text message keeps it.
                            EXPECT_TRUE(m.sender().isEmpty());
                        }},
        InitialiserCase{"Notice",
                        [] {
                            return QVMessage::initWithNoticeTitle("N", "C", QVariantMap{{"type", "lesson"}}, "Ann",
                                                                  kWhen);
                        },
                        QVMessageMediaTypeNotice,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.noticeTitle(), "N");
                            EXPECT_EQ(m.noticeContent(), "C");
                            EXPECT_EQ(m.noticeRedirectInfo().value("type"), "lesson");
                        }},
        InitialiserCase{"TopicCard", [] { return QVMessage::initWithQuestionTitle("Q", "S", 1, "Ann", kWhen); },
                        QVMessageMediaTypeQuestion,
                        [](const QVMessage& m) {
                            EXPECT_EQ(m.multimediaTitle(), "Q");
                            EXPECT_EQ(m.multimediaSummary(), "S");
                            // The type is an unsigned 64-bit number, hence the unsigned literal,
                            // which avoids a signed/unsigned comparison inside the macro.
                            EXPECT_EQ(m.questionType(), 1u);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// No block is ever set here, so the two loading calls pass simply by returning. The flags must
// still change without anyone listening.
TEST(MessageState, OperationsWithoutBlocksChangeOnlyTheFlag) {
    auto message = QVMessage::initWithText("hi", "Ann", kWhen);
    message->showLoading();
    message->dismissLoading();
    message->setIsFail(true);
    EXPECT_TRUE(message->isFail());
    message->setIsRead(true);
    EXPECT_TRUE(message->isRead());
}

// Each call adds one entry to one list: showLoading puts true in shown, setIsFail(true) puts true
// in failed, then dismissLoading and setIsFail(false) add a false to each. The calls are
// interleaved, so a block wired to the wrong event would show up as an extra or missing entry.
TEST(MessageState, LoadingAndFailureReachTheBlocksOfTheBubbleShowingTheRecord) {
    auto message = QVMessage::initWithText("hi", "Ann", kWhen);
    std::vector<bool> shown, failed;
    message->setShowBlock([&](bool on) { shown.push_back(on); });
    message->setFailBlock([&](bool on) { failed.push_back(on); });
    message->showLoading();
    message->setIsFail(true);
    message->dismissLoading();
    message->setIsFail(false);
    message->setIsRead(true);  // calls nothing
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(failed, (std::vector<bool>{true, false}));

    // A newer bubble replaces the blocks: only it hears later changes.
    int oldCalls = 0, newCalls = 0;
    // Both blocks go into the same slot, so the second displaces the first. One showLoading must
    // therefore leave the counts at 0 and 1, not 1 and 1.
    message->setShowBlock([&](bool) { ++oldCalls; });
    message->setShowBlock([&](bool) { ++newCalls; });
    message->showLoading();
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);
}

TEST(MessageState, TheModelsOptionalOperationsHaveQuietDefaults) {
    // Implements just the accessors the model leaves abstract. Since an object of it is created, a
    // new pure virtual added to QVMessageModel stops this test compiling until it gets an override
    // here or a default in the model.
    struct OnlyAccessors : QVMessageModel {
        QString text() const override { return {}; }
        os::Image photo() const override { return {}; }
        QString thumbnailUrl() const override { return {}; }
        QString originPhotoUrl() const override { return {}; }
        os::Image videoConverPhoto() const override { return {}; }
        QString videoPath() const override { return {}; }
        QString videoUrl() const override { return {}; }
        QString voicePath() const override { return {}; }
        QString voiceUrl() const override { return {}; }
        QString voiceDuration() const override { return {}; }
        os::Image localPositionPhoto() const override { return {}; }
        QString geolocations() const override { return {}; }
        std::optional<QVGeoLocation> location() const override { return {}; }
        QString emotionPath() const override { return {}; }
        QString multimediaTitle() const override { return {}; }
        QString multimediaSummary() const override { return {}; }
        QString multimediaImage() const override { return {}; }
        QString multimediaSourceUrl() const override { return {}; }
        QString noticeTitle() const override { return {}; }
        QString noticeContent() const override { return {}; }
        QVariantMap noticeRedirectInfo() const override { return {}; }
        os::Image avatar() const override { return {}; }
        QString avatarUrl() const override { return {}; }
        QVMessageMediaType messageMediaType() const override { return QVMessageMediaTypeText; }
        QVBubbleMessageType bubbleMessageType() const override { return QVBubbleMessageTypeReceiving; }
        qint64 roleType() const override { return 0; }
        QString sourcePath() const override { return {}; }
        quint64 questionType() const override { return 0; }
    } model;
    // The inherited setters store nothing: both flags are set to true here and are still read back
    // as false below.
    model.setIsFail(true);
    model.setIsRead(true);
    // The block fails the test if it is ever called. showLoading on the next line must not reach
    // it, and showBlock must still read as empty afterwards.
    model.setShowBlock([](bool) { FAIL(); });
    model.showLoading();
    EXPECT_FALSE(model.isFail());
    EXPECT_FALSE(model.isRead());
    EXPECT_FALSE(model.showBlock());
    EXPECT_TRUE(model.sender().isEmpty());
    EXPECT_FALSE(model.timestamp().isValid());
}

// Every field set below gets a value other than its default, so one that was carried over by
// mistake is seen in the copy. Only kind, path, URL, duration, sender and time are expected to
// arrive.
TEST(MessageCopy, CopiesTheInitialiserFieldsOnly) {
    auto voice = QVMessage::initWithVoicePath("/a.mp3", "http://a", "3", "Ann", kWhen, false);
    voice->setBubbleMessageType(QVBubbleMessageTypeReceiving);
    voice->setAvatar(kPicture);
    voice->setAvatarUrl("http://avatar");
    voice->setRoleType(2);
    voice->setSourcePath("/src");
    voice->setIsFail(true);
    voice->setShowBlock([](bool) {});
    const QVMessagePtr copy = voice->copy();
    ASSERT_TRUE(copy);
    // Compares addresses: the copy has to be a separate object, not another handle to the same
    // record.
    EXPECT_NE(copy.get(), voice.get());
    EXPECT_EQ(copy->messageMediaType(), QVMessageMediaTypeVoice);
    EXPECT_EQ(copy->voicePath(), "/a.mp3");
    EXPECT_EQ(copy->voiceUrl(), "http://a");
    EXPECT_EQ(copy->voiceDuration(), "3");
    EXPECT_EQ(copy->sender(), "Ann");
    EXPECT_EQ(copy->timestamp(), kWhen);
    // The source was made unread, yet the copy is expected to be read. That is the value a voice
    // record has when the initialiser's last argument is left out, so the read state does not
    // travel with a copy.
    EXPECT_TRUE(copy->isRead());
    EXPECT_EQ(copy->bubbleMessageType(), QVBubbleMessageTypeSending);
    EXPECT_TRUE(copy->avatar().isNull());
    EXPECT_TRUE(copy->avatarUrl().isEmpty());
    EXPECT_EQ(copy->roleType(), 0);
    EXPECT_TRUE(copy->sourcePath().isEmpty());
    EXPECT_FALSE(copy->isFail());
    EXPECT_FALSE(copy->showBlock());
}

TEST(MessageCopy, EveryKindButTagLinesAndQuestionCardsCopies) {
    // One record of each kind that can be copied, except voice, which the test above covers.
    // Nothing is set on them beyond what their initialisers take.
    const std::vector<QVMessagePtr> copied{
        QVMessage::initWithText("t", "A", kWhen),
        QVMessage::initWithPhoto(kPicture, "u1", "u2", "A", kWhen),
        QVMessage::initWithVideoConverPhoto(kPicture, "p", "u", "A", kWhen),
        QVMessage::initWithEmotionPath("e", "A", kWhen),
        QVMessage::initWithLocalPositionPhoto(kPicture, "g", QVGeoLocation{1, 2}, "A", kWhen),
        QVMessage::initWithTitle("t", "s", "i", "u", "A", kWhen),
        QVMessage::initWithNoticeTitle("t", "c", {{"k", 1}}, "A", kWhen),
    };
    for (const auto& message : copied) {
        const QVMessagePtr copy = message->copy();
        // The kind is streamed into the message because all the records go through the same loop
        // and a failure would not otherwise say which one it was.
        ASSERT_TRUE(copy) << message->messageMediaType();
        EXPECT_EQ(copy->messageMediaType(), message->messageMediaType());
        // Equal archives stand in for comparing each archived field, pictures included. This works
        // only because the sources are fresh: the failure flag, for one, is archived but not
        // copied, so a source with it set would give different bytes.
        EXPECT_EQ(os::KeyedArchiver::archivedData(QVariant::fromValue(os::ArchivablePtr(copy))),
                  os::KeyedArchiver::archivedData(QVariant::fromValue(os::ArchivablePtr(message))));
    }
    // Copying these two kinds yields a null pointer, so a caller has to test the result of copy()
    // before using it.
    EXPECT_FALSE(QVMessage::initWithTagMessage("t", kWhen)->copy());
    EXPECT_FALSE(QVMessage::initWithQuestionTitle("q", "s", 0, "A", kWhen)->copy());
}

// QString shares its buffer until one side is written to. The append detaches the local string,
// and the record must go on showing "before".
TEST(MessageCopy, AssignedTextIsHeldByValue) {
    QString text = QStringLiteral("before");
    auto message = QVMessage::initWithText(text, "Ann", kWhen);
    text.append(QStringLiteral(" and after"));
    EXPECT_EQ(message->text(), "before");
}

// Encodes the record and decodes it again. The archiver works on QVariant, so the pointer is
// wrapped as an ArchivablePtr on the way in and unwrapped on the way out. If something other than
// a message comes back the cast gives null, which the caller has to check.
QVMessagePtr roundTrip(const QVMessagePtr& message) {
    const QByteArray data = os::KeyedArchiver::archivedData(QVariant::fromValue(os::ArchivablePtr(message)));
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_FALSE(data.isEmpty());
    return std::dynamic_pointer_cast<QVMessage>(os::KeyedArchiver::unarchive(data).value<os::ArchivablePtr>());
}

TEST(MessageArchive, RoundTripKeepsTheArchivedFieldsAndDropsTheOthers) {
    // The picture is 5 by 7, so swapped width and height would be noticed, and both coordinates
    // are exact in binary, so comparing them after decoding involves no rounding.
    auto message = QVMessage::initWithLocalPositionPhoto(solidImage(QColor(10, 20, 30), 5, 7), "Street 1",
                                                         QVGeoLocation{31.25, 121.5}, "Ann", kWhen);
    message->setAvatar(solidImage(Qt::blue, 2, 2));
    message->setAvatarUrl("http://avatar");
    message->setBubbleMessageType(QVBubbleMessageTypeReceiving);
    // A string and a number together, to cover values of different types in one map. This field
    // and the question type below are archived even though the record is a location.
    message->setNoticeRedirectInfo({{"type", "lesson"}, {"courseId", 7}});
    message->setQuestionType(1);
    message->setIsRead(true);
    message->setIsFail(true);
    message->setShouldShowUserName(true);
    message->setRoleType(4);
    message->setSourcePath("/local");
    message->setSended(true);

    const QVMessagePtr back = roundTrip(message);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageMediaType(), QVMessageMediaTypeLocalPosition);
    EXPECT_EQ(back->bubbleMessageType(), QVBubbleMessageTypeReceiving);
    EXPECT_EQ(back->geolocations(), "Street 1");
    EXPECT_EQ(back->location(), (QVGeoLocation{31.25, 121.5}));
    EXPECT_EQ(back->sender(), "Ann");
    EXPECT_EQ(back->timestamp(), kWhen);
    EXPECT_EQ(back->avatarUrl(), "http://avatar");
    // Read through toInt, so the test asks for the value 7 and not for a particular numeric type
    // in the decoded map.
    EXPECT_EQ(back->noticeRedirectInfo().value("courseId").toInt(), 7);
    EXPECT_EQ(back->questionType(), 1u);
    EXPECT_TRUE(back->isRead());
    EXPECT_TRUE(back->isFail());
    // Images come back pixel for pixel.
    EXPECT_EQ(back->localPositionPhoto().pixels().convertToFormat(QImage::Format_ARGB32),
              message->localPositionPhoto().pixels());
    // For the avatar only the size is compared; the pixel comparison is made on the location
    // picture above.
    EXPECT_EQ(back->avatar().size(), (os::Size{2, 2}));
    // Not archived.
    EXPECT_FALSE(back->shouldShowUserName());
    EXPECT_EQ(back->roleType(), 0);
    EXPECT_TRUE(back->sourcePath().isEmpty());
    EXPECT_FALSE(back->sended());
}

TEST(MessageArchive, MissingFlagsAndNumbersDecodeToNoAndZero) {
    // This test decodes a hand-written archive without encoding any record first, so it registers
    // the class itself rather than rely on another test having run before it.
    QVMessage::registerArchiveClass();
    // Two adjacent raw strings form one JSON document. Its field map holds nothing but the text,
    // so every other value checked below comes from decoding an absent key.
    const QByteArray data = R"({"$archiver":"os.KeyedArchiver","$version":1,"$root":{"$class":"QVMessage",)"
                            R"("$classVersion":1,"fields":{"text":"only text"}}})";
    const auto back =
        std::dynamic_pointer_cast<QVMessage>(os::KeyedArchiver::unarchive(data).value<os::ArchivablePtr>());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), "only text");
    EXPECT_EQ(back->messageMediaType(), QVMessageMediaTypeText);
    EXPECT_EQ(back->bubbleMessageType(), QVBubbleMessageTypeSending);
    EXPECT_EQ(back->questionType(), 0u);
    EXPECT_FALSE(back->isRead());
    EXPECT_FALSE(back->isFail());
    // A missing time gives an invalid QDateTime, not the epoch, so code that shows a date has to
    // check isValid first.
    EXPECT_FALSE(back->timestamp().isValid());
}

}  // namespace
