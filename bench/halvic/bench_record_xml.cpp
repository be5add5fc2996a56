// Loading a generated 50 MB record XML with the record XML reader
// (CXmlReader::Init: read, parse, every item stored) against one expat pass
// over the same file in the same run (read, then parse with element and
// attribute callbacks that only count, no tree). Prints the ratio of the
// times (goal <= 1.0).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "localxmlreader.h"
#include "util.h"

namespace {

constexpr size_t kTargetBytes = size_t(50) << 20;

std::string Sec(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// A lecture of about 50 MB with every module: documents and pages, screen
// shares, photos, video parameters, votes, chat, annotations (some split),
// lotteries, layouts, web pages and a key-frame index; chat and annotations
// make up most of it, as in long lectures.
std::string MakeRecordXml()
{
    std::string x;
    x.reserve(kTargetBytes + (1 << 20));
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf duration=\"36000.5\" starttime=\"2024-03-01 08:00:00\" "
         "endtime=\"2024-03-01 18:00:00\" novideo=\"false\" videowidth=\"1280\" videoheight=\"720\" flv=\"main.flv\" "
         "flvstarttimestamp=\"0.2\" audiocodec=\"10\" annofile=\"anno.xml\" chatfile=\"chat.xml\" hls=\"index.m3u8\" "
         "hlsaudioonly=\"audio.m3u8\" continue=\"true\">\n";
    x += "<module name=\"animationsetting\">\n";
    for (int page = 1; page <= 200; ++page)
        x += "<docpage docid=\"1\" pageid=\"" + std::to_string(page) +
             "\"><slide effect=\"fade\" steps=\"3\"><step at=\"1\"/><step at=\"2\"/></slide></docpage>\n";
    x += "</module>\n<module name=\"document\">\n";
    for (int doc = 1; doc <= 20; ++doc) {
        x += "<document name=\"Deck " + std::to_string(doc) + "\" id=\"" + std::to_string(doc) +
             "\" type=\"1\" timestamp=\"" + Sec((doc - 1) * 1800000ull) + "\">\n";
        for (int page = 1; page <= 200; ++page) {
            uint64_t start = (doc - 1) * 1800000ull + (page - 1) * 9000ull;
            std::string stem = "d" + std::to_string(doc) + "p" + std::to_string(page);
            x += "<page id=\"" + std::to_string(page) + "\" title=\"Page " + std::to_string(page) + "\" thumb=\"" + stem +
                 ".jpg\" content=\"" + stem + ".swf\" hls=\"" + stem + ".png\" height=\"720\" width=\"1280\" "
                 "starttimestamp=\"" + Sec(start) + "\" stoptimestamp=\"" + Sec(start + 9000) + "\"/>\n";
        }
        x += "</document>\n";
    }
    x += "</module>\n<module name=\"as\">\n";
    for (int i = 0; i < 100; ++i)
        x += "<screen width=\"1280\" height=\"720\" fps=\"10\" timestamp=\"" + Sec(i * 360000ull + 1000) + "\" stop=\"" +
             Sec(i * 360000ull + 61000) + "\"/>\n";
    x += "</module>\n<module name=\"photo\">\n";
    for (int i = 0; i < 100; ++i)
        x += "<photo file=\"photo" + std::to_string(i) + ".jpg\" width=\"640\" height=\"480\" starttime=\"" +
             Sec(i * 360000ull + 5000) + "\" stoptime=\"" + Sec(i * 360000ull + 9000) + "\"/>\n";
    x += "</module>\n<module name=\"videoparam\">\n<videoparam timestamp=\"60\" width=\"640\" height=\"360\" fps=\"25\"/>\n";
    x += "</module>\n<module name=\"lottery\">\n<lottery timestamp=\"120\" cmd=\"1\" info=\"prize\"/>\n</module>\n";
    x += "<module name=\"layout\">\n<layout timestamp=\"130\" type=\"2\"/>\n</module>\n";
    x += "<module name=\"browser\">\n<url timestamp=\"140\"><![CDATA[http://127.0.0.1/board]]></url>\n</module>\n";
    x += "<module name=\"vote\">\n";
    for (int i = 0; i < 100; ++i)
        x += "<command timestamp=\"" + Sec(i * 300000ull + 700) + "\" id=\"" + std::to_string(i) +
             "\"><question>Which one?</question><option id=\"1\">A</option><option id=\"2\">B</option></command>\n";
    x += "</module>\n<module name=\"videokey\">\n";
    for (uint64_t t = 0; t < 36000000; t += 2000)
        x += "<videokey timestamp=\"" + Sec(t) + "\" filepos=\"" + std::to_string(t * 40 + 13) + "\"/>\n";
    x += "</module>\n";
    // Chat and annotations fill the rest, in time order.
    std::string chat = "<module name=\"chat\">\n";
    std::string anno = "<module name=\"annotation\">\n";
    uint64_t t = 0;
    for (int i = 0; x.size() + chat.size() + anno.size() < kTargetBytes; ++i, t += 157) {
        chat += "<chat timestamp=\"" + Sec(t) + "\" sender=\"student" + std::to_string(i % 97) +
                "\" senderid=\"" + std::to_string(1000 + i % 97) + "\">Question number " + std::to_string(i) +
                " about the slide shown now, please explain again</chat>\n";
        if (i % 5 == 0) {
            anno += "<command timestamp=\"" + Sec(t + 3) + "\" flag=\"begin\" type=\"pen\" color=\"255\"><p>" +
                    std::to_string(i) + ",10,20,30</p></command>\n";
            anno += "<command timestamp=\"" + Sec(t + 40) + "\" flag=\"end\" type=\"pen\"><p>40,50,60,70</p></command>\n";
        } else {
            anno += "<command timestamp=\"" + Sec(t + 5) + "\" type=\"line\" color=\"65280\"><p>" + std::to_string(i) +
                    ",1,2,3,4</p></command>\n";
        }
    }
    x += chat + "</module>\n" + anno + "</module>\n</conf>\n";
    return x;
}

struct Fixture {
    std::string folder;
    std::string path;
    size_t size = 0;
};

const Fixture& RecordXml()
{
    static const Fixture fixture = [] {
        Fixture f;
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/bench-record-xml-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return f;
        f.folder = pattern + "/";
        std::string text = MakeRecordXml();
        f.path = f.folder + "record.xml";
        if (FILE* out = std::fopen(f.path.c_str(), "wb")) {
            f.size = std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        std::atexit([] { RemoveDirectory(RecordXml().folder, true); });
        return f;
    }();
    return fixture;
}

void BM_CXmlReaderInit(benchmark::State& state)
{
    const Fixture& f = RecordXml();
    size_t items = 0;
    for (auto _ : state) {
        CXmlReader reader;
        if (reader.Init(f.path, true, true, true) != 0) {
            state.SkipWithError("CXmlReader::Init failed");
            return;
        }
        CXmlDataEntry* entry = nullptr;
        state.PauseTiming();
        items = 0;
        while (reader.GetNextDataItem(entry) == 0)
            ++items;
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

struct ExpatCounts {
    size_t elements = 0;
    size_t attributes = 0;
    size_t textBytes = 0;
};

void BM_ExpatPass(benchmark::State& state)
{
    const Fixture& f = RecordXml();
    ExpatCounts counts;
    for (auto _ : state) {
        // Read whole, as the record XML reader reads it.
        std::string text;
        if (FILE* in = std::fopen(f.path.c_str(), "rb")) {
            text.resize(f.size);
            text.resize(std::fread(text.data(), 1, text.size(), in));
            std::fclose(in);
        }
        counts = ExpatCounts();
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &counts);
        XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char** attributes) {
            auto* c = static_cast<ExpatCounts*>(data);
            ++c->elements;
            for (const XML_Char** a = attributes; *a; a += 2)
                ++c->attributes;
        });
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
            static_cast<ExpatCounts*>(data)->textBytes += static_cast<size_t>(length);
        });
        const bool parsed = !text.empty() && XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) ==
                                                 XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!parsed) {
            state.SkipWithError("expat could not parse the file");
            return;
        }
    }
    state.counters["elements"] = static_cast<double>(counts.elements);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

BENCHMARK(BM_CXmlReaderInit)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_ExpatPass)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    if (RecordXml().size == 0) {
        benchstats::verdict().failed("CXmlReader::Init", "cannot write the record XML");
        return benchstats::verdict().exitStatus();
    }
    std::printf("record XML: %zu bytes\n", RecordXml().size);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Report("CXmlReader::Init (time)", "expat pass", "BM_CXmlReaderInit", "BM_ExpatPass",
                    benchstats::Goal::atMost(1.0), true);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
