// Maps one large reply of course-like records and compares the time with
// parsing the same reply with QJsonDocument alone: mapping alone, and parsing
// plus mapping end to end. Every record carries its own addresses, as a real
// reply does, so no memo of repeated addresses flatters the mapper.

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "bench/bench_stats.h"

#include <cstdio>
#include <string>

namespace {

// Builds one large JSON reply and times parsing it, mapping it into models through a declared
// schema, and filling the same models by hand. makeReply, the two schemas and handMapped must
// agree on keys and value kinds, so a field added to one has to be added to the others. The
// benchmarks share the same cached reply bytes; those that measure mapping alone parse them once
// before their loop. main prints the reply's size, runs the benchmarks and reports their times as
// ratios.
constexpr int kRecords = 10000;

// The class passes itself to its base as the template argument, which is how the shared mapping
// code reaches this class's schema and creates objects of this type.
class BenchTeacher : public TLModel<BenchTeacher> {
public:
    QString teacherIdentifier;
    QString nickname;
    QString title;
    QUrl smallAvatar;
    QUrl largeAvatar;

    static TLModelSchema buildModelSchema() {
        using S = BenchTeacher;
        // With two texts, the first names the property and the second says where the value lies in
        // the JSON. A dot steps into a nested object, so "avatar.small" reads the key small inside
        // avatar. With one text, both names are the same.
        return TLSchemaBuilder<S>(QStringLiteral("BenchTeacher"))
            .field<&S::teacherIdentifier>(QStringLiteral("teacherIdentifier"), QStringLiteral("id"))
            .field<&S::nickname>(QStringLiteral("nickname"))
            .field<&S::title>(QStringLiteral("title"))
            .field<&S::smallAvatar>(QStringLiteral("smallAvatar"), QStringLiteral("avatar.small"))
            .field<&S::largeAvatar>(QStringLiteral("largeAvatar"), QStringLiteral("avatar.large"))
            .build();
    }
};

// 40 texts, 8 numbers read as text, 3 addresses, 3 flags, 2 integers, a
// decimal, a list of texts, an object, a nested teacher and an enumeration:
// 61 fields.
class BenchCourse : public TLModel<BenchCourse> {
public:
    // The numbering 0 to 39 matters: makeReply generates the keys from it in a loop, and
    // handMapped pairs the same generated keys with these members by position.
    QString text0;
    QString text1;
    QString text2;
    QString text3;
    QString text4;
    QString text5;
    QString text6;
    QString text7;
    QString text8;
    QString text9;
    QString text10;
    QString text11;
    QString text12;
    QString text13;
    QString text14;
    QString text15;
    QString text16;
    QString text17;
    QString text18;
    QString text19;
    QString text20;
    QString text21;
    QString text22;
    QString text23;
    QString text24;
    QString text25;
    QString text26;
    QString text27;
    QString text28;
    QString text29;
    QString text30;
    QString text31;
    QString text32;
    QString text33;
    QString text34;
    QString text35;
    QString text36;
    QString text37;
    QString text38;
    QString text39;
    // The reply sends these eight as JSON numbers although the members are text, so each goes
    // through a conversion and not a plain copy.
    QString count0;
    QString count1;
    QString count2;
    QString count3;
    QString count4;
    QString count5;
    QString count6;
    QString count7;
    QUrl smallPicture;
    QUrl middlePicture;
    QUrl largePicture;
    // The flags cover two forms found in JSON: recommended arrives as true or false, while the
    // next two arrive as the numbers 0 and 1.
    bool recommended = false;
    bool serializeMode = false;
    bool buyable = false;
    int studentNum = 0;
    int hitNum = 0;
    double rating = 0;
    QStringList tags;
    QJsonObject price;
    // Each course holds its own teacher object, even where the teacher's id repeats between
    // records.
    std::shared_ptr<BenchTeacher> teacher;
    int status = 0;

    // Each entry ties a member, given as a compile-time pointer, to its JSON key. The counts need
    // a converter because they arrive as numbers. The status is looked up by its text, so
    // "published" is stored as 1.
    static TLModelSchema buildModelSchema() {
        using S = BenchCourse;
        return TLSchemaBuilder<S>(QStringLiteral("BenchCourse"))
        .field<&S::text0>(QStringLiteral("text0"))
        .field<&S::text1>(QStringLiteral("text1"))
        .field<&S::text2>(QStringLiteral("text2"))
        .field<&S::text3>(QStringLiteral("text3"))
        .field<&S::text4>(QStringLiteral("text4"))
        .field<&S::text5>(QStringLiteral("text5"))
        .field<&S::text6>(QStringLiteral("text6"))
        .field<&S::text7>(QStringLiteral("text7"))
        .field<&S::text8>(QStringLiteral("text8"))
        .field<&S::text9>(QStringLiteral("text9"))
        .field<&S::text10>(QStringLiteral("text10"))
        .field<&S::text11>(QStringLiteral("text11"))
        .field<&S::text12>(QStringLiteral("text12"))
        .field<&S::text13>(QStringLiteral("text13"))
        .field<&S::text14>(QStringLiteral("text14"))
        .field<&S::text15>(QStringLiteral("text15"))
        .field<&S::text16>(QStringLiteral("text16"))
        .field<&S::text17>(QStringLiteral("text17"))
        .field<&S::text18>(QStringLiteral("text18"))
        .field<&S::text19>(QStringLiteral("text19"))
        .field<&S::text20>(QStringLiteral("text20"))
        .field<&S::text21>(QStringLiteral("text21"))
        .field<&S::text22>(QStringLiteral("text22"))
        .field<&S::text23>(QStringLiteral("text23"))
        .field<&S::text24>(QStringLiteral("text24"))
        .field<&S::text25>(QStringLiteral("text25"))
        .field<&S::text26>(QStringLiteral("text26"))
        .field<&S::text27>(QStringLiteral("text27"))
        .field<&S::text28>(QStringLiteral("text28"))
        .field<&S::text29>(QStringLiteral("text29"))
        .field<&S::text30>(QStringLiteral("text30"))
        .field<&S::text31>(QStringLiteral("text31"))
        .field<&S::text32>(QStringLiteral("text32"))
        .field<&S::text33>(QStringLiteral("text33"))
        .field<&S::text34>(QStringLiteral("text34"))
        .field<&S::text35>(QStringLiteral("text35"))
        .field<&S::text36>(QStringLiteral("text36"))
        .field<&S::text37>(QStringLiteral("text37"))
        .field<&S::text38>(QStringLiteral("text38"))
        .field<&S::text39>(QStringLiteral("text39"))
        .field<&S::count0>(QStringLiteral("count0"), TLConversion::textFromNumberOrText())
        .field<&S::count1>(QStringLiteral("count1"), TLConversion::textFromNumberOrText())
        .field<&S::count2>(QStringLiteral("count2"), TLConversion::textFromNumberOrText())
        .field<&S::count3>(QStringLiteral("count3"), TLConversion::textFromNumberOrText())
        .field<&S::count4>(QStringLiteral("count4"), TLConversion::textFromNumberOrText())
        .field<&S::count5>(QStringLiteral("count5"), TLConversion::textFromNumberOrText())
        .field<&S::count6>(QStringLiteral("count6"), TLConversion::textFromNumberOrText())
        .field<&S::count7>(QStringLiteral("count7"), TLConversion::textFromNumberOrText())
            .field<&S::smallPicture>(QStringLiteral("smallPicture"))
            .field<&S::middlePicture>(QStringLiteral("middlePicture"))
            .field<&S::largePicture>(QStringLiteral("largePicture"))
            .field<&S::recommended>(QStringLiteral("recommended"))
            .field<&S::serializeMode>(QStringLiteral("serializeMode"))
            .field<&S::buyable>(QStringLiteral("buyable"))
            .field<&S::studentNum>(QStringLiteral("studentNum"))
            .field<&S::hitNum>(QStringLiteral("hitNum"))
            .field<&S::rating>(QStringLiteral("rating"))
            .field<&S::tags>(QStringLiteral("tags"))
            .field<&S::price>(QStringLiteral("price"))
            .field<&S::teacher>(QStringLiteral("teacher"))
            .field<&S::status>(QStringLiteral("status"), TLConversion::enumeration(
                {{QStringLiteral("draft"), 0}, {QStringLiteral("published"), 1}, {QStringLiteral("closed"), 2}}, 0))
            .build();
    }
};

// Values are derived from the record number r alone, so every run measures the same bytes.
QByteArray makeReply() {
    QJsonArray records;
    for (int r = 0; r < kRecords; ++r) {
        QJsonObject o;
        // Both numbers go into the text, so no two records share one: text3 of record 7 is "value
        // 3 of course 7".
        for (int i = 0; i < 40; ++i)
            o.insert(QStringLiteral("text%1").arg(i), QStringLiteral("value %1 of course %2").arg(i).arg(r));
        // Record 12 gets 120 to 127, so its count3 is the number 123.
        for (int i = 0; i < 8; ++i)
            o.insert(QStringLiteral("count%1").arg(i), r * 10 + i);
        o.insert(QStringLiteral("smallPicture"), QStringLiteral("http://school.example/files/course/%1/small.jpg").arg(r));
        o.insert(QStringLiteral("middlePicture"), QStringLiteral("http://school.example/files/course/%1/middle.jpg").arg(r));
        o.insert(QStringLiteral("largePicture"), QStringLiteral("http://school.example/files/course/%1/large.jpg").arg(r));
        o.insert(QStringLiteral("recommended"), r % 2 == 0);
        // These two are written as numbers, not as booleans, so that the mapper has to convert
        // them.
        o.insert(QStringLiteral("serializeMode"), 0);
        o.insert(QStringLiteral("buyable"), 1);
        o.insert(QStringLiteral("studentNum"), r * 3);
        o.insert(QStringLiteral("hitNum"), r * 7);
        o.insert(QStringLiteral("rating"), 4.5);
        // The second tag cycles through twelve values: records 2 and 14 both carry "grade 2".
        o.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("math"), QStringLiteral("grade %1").arg(r % 12)});
        o.insert(QStringLiteral("price"), QJsonObject{{QStringLiteral("amount"), QStringLiteral("99.00")},
                                                     {QStringLiteral("currency"), QStringLiteral("CNY")}});
        // Ids and nicknames repeat every 50 records but the avatar addresses use r itself. Records
        // 3 and 53 thus share teacher id 3 and still have different addresses to parse.
        o.insert(QStringLiteral("teacher"),
                 QJsonObject{{QStringLiteral("id"), QString::number(r % 50)},
                             {QStringLiteral("nickname"), QStringLiteral("teacher %1").arg(r % 50)},
                             {QStringLiteral("title"), QStringLiteral("lecturer")},
                             {QStringLiteral("avatar"), QJsonObject{{QStringLiteral("small"), QStringLiteral("http://school.example/a/%1/s.png").arg(r)},
                                                                    {QStringLiteral("large"), QStringLiteral("http://school.example/a/%1/l.png").arg(r)}}}});
        o.insert(QStringLiteral("status"), QStringLiteral("published"));
        records.append(o);
    }
    // Compact output has no indentation or line breaks, so the parsing time is not padded by
    // skipping white space.
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), records}, {QStringLiteral("total"), kRecords}})
        .toJson(QJsonDocument::Compact);
}

// The reply is built on the first call and kept for the rest of the process. main makes that call
// when it prints the size, which keeps the building out of every timed loop.
const QByteArray& reply() {
    static const QByteArray bytes = makeReply();
    return bytes;
}

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The document is created and destroyed inside the loop, so the time includes releasing
        // the parsed tree.
        QJsonDocument doc = QJsonDocument::fromJson(reply());
        benchmark::DoNotOptimize(doc);
    }
    // Bytes per round times rounds lets the library report a throughput beside the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reply().size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

void BM_MapOnly(benchmark::State& state) {
    // Parsing happens once, before timing. The value shares ownership of the parsed data, so it
    // stays usable after the temporary document is gone.
    const QJsonValue list = QJsonDocument::fromJson(reply()).object().value(QStringLiteral("data"));
    for (auto _ : state) {
        auto courses = BenchCourse::modelsFromJSONArray(list);
        // The result is tested for being empty before its size is read. A mapper that dropped
        // records would otherwise look faster than it is.
        if (!courses || courses->size() != kRecords)
            state.SkipWithError("mapping failed");
        benchmark::DoNotOptimize(courses);
    }
}
BENCHMARK(BM_MapOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// The same without the release of the previous run's models.
void BM_MapOnlyKept(benchmark::State& state) {
    const QJsonValue list = QJsonDocument::fromJson(reply()).object().value(QStringLiteral("data"));
    for (auto _ : state) {
        auto courses = BenchCourse::modelsFromJSONArray(list);
        benchmark::DoNotOptimize(courses);
        // The models are released while the clock stands still, so the difference from BM_MapOnly
        // is roughly the cost of freeing them. The pause happens once per round of 10,000 records,
        // which keeps its own overhead small.
        state.PauseTiming();
        courses.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapOnlyKept)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// The floor: the same records filled by hand-written code without checks
// beyond the value kinds.
std::shared_ptr<BenchCourse> handMapped(const QJsonObject& o) {
    // Entry i must be the member for key "text" plus i, since the loop below pairs the two lists
    // by index. Swapping two entries would still compile and fill the wrong members.
    static QString BenchCourse::* const textMembers[] = {&BenchCourse::text0, &BenchCourse::text1, &BenchCourse::text2, &BenchCourse::text3, &BenchCourse::text4, &BenchCourse::text5, &BenchCourse::text6, &BenchCourse::text7, &BenchCourse::text8, &BenchCourse::text9, &BenchCourse::text10, &BenchCourse::text11, &BenchCourse::text12, &BenchCourse::text13, &BenchCourse::text14, &BenchCourse::text15, &BenchCourse::text16, &BenchCourse::text17, &BenchCourse::text18, &BenchCourse::text19, &BenchCourse::text20, &BenchCourse::text21, &BenchCourse::text22, &BenchCourse::text23, &BenchCourse::text24, &BenchCourse::text25, &BenchCourse::text26, &BenchCourse::text27, &BenchCourse::text28, &BenchCourse::text29, &BenchCourse::text30, &BenchCourse::text31, &BenchCourse::text32, &BenchCourse::text33, &BenchCourse::text34, &BenchCourse::text35, &BenchCourse::text36, &BenchCourse::text37, &BenchCourse::text38, &BenchCourse::text39};
    static QString BenchCourse::* const numberMembers[] = {&BenchCourse::count0, &BenchCourse::count1, &BenchCourse::count2, &BenchCourse::count3, &BenchCourse::count4, &BenchCourse::count5, &BenchCourse::count6, &BenchCourse::count7};
    // The keys are made once and kept, so the loops do not build a string per field and record.
    // They also have to outlive the lookups, because QLatin1String only points at their bytes.
    static const QList<QByteArray> textKeys = [] {
        QList<QByteArray> keys;
        for (int i = 0; i < 40; ++i)
            keys.append(QByteArray("text") + QByteArray::number(i));
        return keys;
    }();
    static const QList<QByteArray> numberKeys = [] {
        QList<QByteArray> keys;
        for (int i = 0; i < 8; ++i)
            keys.append(QByteArray("count") + QByteArray::number(i));
        return keys;
    }();
    auto c = std::make_shared<BenchCourse>();
    for (int i = 0; i < 40; ++i)
        (*c).*textMembers[i] = o.value(QLatin1String(textKeys.at(i))).toString();
    // The number is read as an integer and written as text, so 123 becomes "123". A missing key
    // would give "0", because toInteger falls back to zero.
    for (int i = 0; i < 8; ++i)
        (*c).*numberMembers[i] = QString::number(o.value(QLatin1String(numberKeys.at(i))).toInteger());
    // Strict mode leaves an address with errors invalid and does not try to repair it.
    c->smallPicture = QUrl(o.value(QLatin1String("smallPicture")).toString(), QUrl::StrictMode);
    c->middlePicture = QUrl(o.value(QLatin1String("middlePicture")).toString(), QUrl::StrictMode);
    c->largePicture = QUrl(o.value(QLatin1String("largePicture")).toString(), QUrl::StrictMode);
    c->recommended = o.value(QLatin1String("recommended")).toBool();
    // toBool returns false for any JSON number, so a flag sent as 1 has to be read as an integer
    // and compared with zero.
    c->serializeMode = o.value(QLatin1String("serializeMode")).toInt() != 0;
    c->buyable = o.value(QLatin1String("buyable")).toInt() != 0;
    c->studentNum = o.value(QLatin1String("studentNum")).toInt();
    c->hitNum = o.value(QLatin1String("hitNum")).toInt();
    c->rating = o.value(QLatin1String("rating")).toDouble();
    for (const QJsonValue t : o.value(QLatin1String("tags")).toArray())
        c->tags.append(t.toString());
    c->price = o.value(QLatin1String("price")).toObject();
    // Without a teacher in the record this is an empty object, and the course still gets a teacher
    // with empty fields, not a null pointer.
    const QJsonObject t = o.value(QLatin1String("teacher")).toObject();
    auto teacher = std::make_shared<BenchTeacher>();
    teacher->teacherIdentifier = t.value(QLatin1String("id")).toString();
    teacher->nickname = t.value(QLatin1String("nickname")).toString();
    teacher->title = t.value(QLatin1String("title")).toString();
    const QJsonObject avatar = t.value(QLatin1String("avatar")).toObject();
    teacher->smallAvatar = QUrl(avatar.value(QLatin1String("small")).toString(), QUrl::StrictMode);
    teacher->largeAvatar = QUrl(avatar.value(QLatin1String("large")).toString(), QUrl::StrictMode);
    c->teacher = teacher;
    // Only one status is told apart, which is enough here because makeReply writes "published" in
    // every record.
    c->status = o.value(QLatin1String("status")).toString() == QLatin1String("published") ? 1 : 0;
    return c;
}

void BM_HandMapped(benchmark::State& state) {
    const QJsonArray list = QJsonDocument::fromJson(reply()).object().value(QStringLiteral("data")).toArray();
    for (auto _ : state) {
        QList<std::shared_ptr<BenchCourse>> courses;
        // The number of records is known, so room is made once and the list does not grow while it
        // is filled.
        courses.reserve(list.size());
        for (const QJsonValue v : list)
            courses.append(handMapped(v.toObject()));
        // The list goes out of scope at the end of each round, so freeing the models is timed here
        // just as in BM_MapOnly, and the two can be compared.
        benchmark::DoNotOptimize(courses);
    }
}
BENCHMARK(BM_HandMapped)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// Parses afresh in each round, so the time covers the whole way from bytes to models, including
// the release of both the tree and the models.
void BM_ParseAndMap(benchmark::State& state) {
    for (auto _ : state) {
        const QJsonValue list = QJsonDocument::fromJson(reply()).object().value(QStringLiteral("data"));
        auto courses = BenchCourse::modelsFromJSONArray(list);
        benchmark::DoNotOptimize(courses);
    }
}
BENCHMARK(BM_ParseAndMap)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!benchstats::Initialize(argc, argv))
        return 2;
    // The field count is written out by hand and must follow the model: 40 texts, 8 counts, 3
    // addresses, 3 flags, 2 integers and 5 single fields make 61. This line is also the first use
    // of reply().
    std::printf("reply: %d records of 61 fields, %.1f MB\n", kRecords, reply().size() / 1e6);
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each ratio is reported first in CPU time, then in real time.
    for (bool cpu : {true, false}) {
        // Of the four ratios only this one is given a goal: mapping may take at most twice as long
        // as parsing. The others are printed for information.
        reporter.PrintRatio("mapping / parsing", "BM_MapOnly", "BM_ParseOnly", cpu, 2.0);
        reporter.PrintRatio("mapping without releasing the models / parsing", "BM_MapOnlyKept", "BM_ParseOnly", cpu);
        reporter.PrintRatio("mapping / hand-written filling", "BM_MapOnly", "BM_HandMapped", cpu);
        reporter.PrintRatio("parsing and mapping / parsing", "BM_ParseAndMap", "BM_ParseOnly", cpu);
    }
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
