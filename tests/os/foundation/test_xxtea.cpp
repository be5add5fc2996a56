/*
 * Holds the XXTEA functions to fixed vectors, to their own inverse and to a second implementation.
 * The tests climb from 32-bit words through byte arrays, where a length word is added, to text,
 * which travels as UTF-8 inside Base64. Decryption reports failure as std::nullopt at the byte and
 * text levels, so an empty result stays distinct from a failed one. The last test sends fixed and
 * generated inputs to tltest::runXxteaReference and checks the answers against the code here in
 * both directions.
 */
#include "os/foundation/Xxtea.h"
#include "tests/support/XxteaReference.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Cipher texts of the reference XXTEA text libraries (Base64).
struct TextVector {
    const char* text;
    const char* key;
    const char* base64;
};
const TextVector kTextVectors[] = {
    {"Hello World! 你好，中国！", "1234567890", "QncB1C0rHQoZ1eRiPM4dsZtRi9pNrp7sqvX76cFXvrrIHXL6"},
    {"583904", "Tolvane", "wMQCa/390KtKpymS"},
    {"p@ssw0rd!", "127.0.0.1", "Oc2WrdQhPuo+OY5CW0t1MQ=="},
    {"a", "k", "IZHJPDOaIC4="},
    {"abcd", "0123456789abcdefXYZ", "T4mbBx4gNns="},  // key cut to 16 bytes
    {"密码123", "school.example.com", "O12h76YU+C6fPx1Kn96LDw=="},
};

TEST(XxteaTest, BlockCipherMatchesThePublishedWordVector) {
    // All-zero key, two all-zero words.
    std::vector<std::uint32_t> words = {0, 0};
    os::xxteaEncryptWords(words, os::XxteaKey{0, 0, 0, 0});
    EXPECT_EQ(words[0], 0x053704abu);
    EXPECT_EQ(words[1], 0x575d8c80u);
    // Both calls work in place on the same vector, so this one starts from the two cipher words
    // just checked and must bring back the zeros.
    os::xxteaDecryptWords(words, os::XxteaKey{0, 0, 0, 0});
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 0}));
}

TEST(XxteaTest, TextVectorsEncryptAndDecrypt) {
    for (const TextVector& v : kTextVectors) {
        SCOPED_TRACE(v.text);
        const QString text = QString::fromUtf8(v.text);
        const QString key = QString::fromUtf8(v.key);
        EXPECT_EQ(os::xxteaEncryptToBase64(text, key), QString::fromLatin1(v.base64));
        EXPECT_EQ(os::xxteaDecryptFromBase64(QString::fromLatin1(v.base64), key), std::optional<QString>(text));
    }
}

TEST(XxteaTest, KeyIsPaddedWithZerosOrCutToSixteenBytes) {
    // Key bytes fill the words from the low end: 'a' is 0x61 and 'b' is 0x62, which makes 0x6261,
    // and the other 14 bytes are zero.
    EXPECT_EQ(os::xxteaKeyFromBytes("ab"), (os::XxteaKey{0x6261u, 0, 0, 0}));
    EXPECT_EQ(os::xxteaKeyFromBytes("0123456789abcdef"), os::xxteaKeyFromBytes("0123456789abcdefXYZ"));
    // The explicit length 3 keeps the two zero bytes in the array. Padding adds the same zeros to
    // the bare "k", so both keys must give one cipher text.
    EXPECT_EQ(os::xxteaEncrypt("data", "k"), os::xxteaEncrypt("data", QByteArray("k\0\0", 3)));
}

TEST(XxteaTest, CipherTextHoldsTheDataWordsAndTheLengthWord) {
    for (qsizetype size : {1, 3, 4, 5, 8, 9, 1000}) {
        const QByteArray data(size, 'x');
        const QByteArray cipher = os::xxteaEncrypt(data, "key");
        // The data is rounded up to whole words and one word is added for the length: 4 bytes give
        // (7 / 4 + 1) * 4 = 8, 5 bytes give (8 / 4 + 1) * 4 = 12.
        EXPECT_EQ(cipher.size(), ((size + 3) / 4 + 1) * 4) << size;
        EXPECT_EQ(os::xxteaDecrypt(cipher, "key"), std::optional<QByteArray>(data)) << size;
    }
}

TEST(XxteaTest, PasswordFieldRoundTripsUnderTheSchoolHost) {
    // A login form's "encrypt_password": the password under the school's host.
    const QString host = QStringLiteral("demo.school.example");
    const QString password = QStringLiteral("S3cret-密码-🔑");
    const QString field = os::xxteaEncryptToBase64(password, host);
    EXPECT_NE(field, password);
    EXPECT_FALSE(field.contains(password));
    EXPECT_EQ(os::xxteaDecryptFromBase64(field, host), std::optional<QString>(password));
    // Another school's host does not read it back.
    EXPECT_NE(os::xxteaDecryptFromBase64(field, QStringLiteral("other.school.example")),
              std::optional<QString>(password));
}

TEST(XxteaTest, EmptyTextStaysEmpty) {
    EXPECT_EQ(os::xxteaEncryptToBase64(QString(), QStringLiteral("k")), QString());
    // Empty input counts as success with empty text, not as std::nullopt.
    EXPECT_EQ(os::xxteaDecryptFromBase64(QString(), QStringLiteral("k")), std::optional<QString>(QString()));
}

TEST(XxteaTest, BadInputFailsCleanly) {
    const QString good = QString::fromLatin1(kTextVectors[0].base64);
    const QString key = QString::fromUtf8(kTextVectors[0].key);
    struct Case {
        const char* name;
        QString base64;
        QString key;
    };
    // "abcd" and "abcdefghij" are valid Base64 once encoded, so they get past the decoder and must
    // fail on their sizes of 4 and 10 bytes. The last case swaps the leading Q for an A, which
    // alters the first cipher byte.
    const Case cases[] = {
        {"not Base64", QStringLiteral("!!!not base64!!!"), key},
        {"non-Latin-1 text", QStringLiteral("密文"), key},
        {"one word only", QString::fromLatin1(QByteArray("abcd").toBase64()), key},
        {"not whole words", QString::fromLatin1(QByteArray("abcdefghij").toBase64()), key},
        {"wrong key", good, QStringLiteral("0987654321")},
        {"damaged cipher text", QStringLiteral("A") + good.mid(1), key},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::xxteaDecryptFromBase64(c.base64, c.key), std::nullopt) << c.name;
    EXPECT_EQ(os::xxteaDecrypt(QByteArray(7, 'x'), "k"), std::nullopt);
    EXPECT_EQ(os::xxteaDecrypt(QByteArray(4, 'x'), "k"), std::nullopt);
}

TEST(XxteaTest, DecryptedBytesThatAreNotUtf8FailTheText) {
    const QByteArray cipher = os::xxteaEncrypt(QByteArray("\xff\xfe\xfd", 3), "key");
    EXPECT_EQ(os::xxteaDecrypt(cipher, "key"), std::optional<QByteArray>(QByteArray("\xff\xfe\xfd", 3)));
    // The byte level returned these three bytes unchanged above; the failure belongs to the text
    // level, which needs valid UTF-8.
    EXPECT_EQ(os::xxteaDecryptFromBase64(QString::fromLatin1(cipher.toBase64()), QStringLiteral("key")), std::nullopt);
}

TEST(XxteaTest, AgreesWithTheReferencePackage) {
    // Texts and keys of many lengths and scripts, the password field among them.
    QList<QPair<QString, QString>> inputs = {
        {QStringLiteral("583904"), QStringLiteral("Tolvane")},
        {QStringLiteral("S3cret-密码-🔑"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("x"), QString()},
        {QStringLiteral("exactly sixteen!"), QStringLiteral("exactly sixteen!")},
        {QString(2000, QChar(u'长')), QStringLiteral("a key longer than sixteen bytes")},
    };
    // A fixed seed makes the same 40 pairs on every run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    // The list holds strings, not single QChars, so that 🎓, a surrogate pair in UTF-16, is added
    // whole. The blank is appended by itself because split() uses it up as the separator.
    const QStringList alphabet = QStringLiteral("a b c X Y Z 0 1 9 ! # % & / ? = + 中 文 字 🎓 é").split(u' ') << QStringLiteral(" ");
    for (int i = 0; i < 40; ++i) {
        QString text, key;
        const int textLength = 1 + random.bounded(70);
        // Texts have 1 to 70 entries, never none; keys have 0 to 23, so empty keys and keys past
        // 16 bytes can both turn up.
        const int keyLength = random.bounded(24);
        for (int j = 0; j < textLength; ++j)
            text += alphabet.at(random.bounded(alphabet.size()));
        for (int j = 0; j < keyLength; ++j)
            key += alphabet.at(random.bounded(alphabet.size()));
        inputs.append({text, key});
    }
    QList<tltest::XxteaReferenceCase> cases;
    for (const auto& [text, key] : inputs)
        cases.append({text, key, os::xxteaEncryptToBase64(text, key)});

    QString error;
    const std::optional<QList<tltest::XxteaReferenceAnswer>> reference = tltest::runXxteaReference(cases, &error);
    // Stops the test here when there are no answers, since the loop below reads through the
    // optional.
    ASSERT_TRUE(reference) << error.toStdString();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const tltest::XxteaReferenceAnswer& answer = reference->at(i);
        SCOPED_TRACE(inputs.at(i).first.left(20).toStdString());
        EXPECT_EQ(answer.cipherText, cases.at(i).cipherText);
        EXPECT_EQ(answer.decrypted, std::optional<QString>(inputs.at(i).first));
        EXPECT_EQ(os::xxteaDecryptFromBase64(answer.cipherText, inputs.at(i).second),
                  std::optional<QString>(inputs.at(i).first));
    }
}

}  // namespace
