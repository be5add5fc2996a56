// The record XML reader on any text: a load, a fold of a companion file,
// seeks, and everything handed out after each.
// Input: a control byte, four seek times (4 bytes each), then the record XML
// and the companion file's text split at the first NUL.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lecturepath.h"
#include "localxmlreader.h"
#include "logwrapper.h"
#include "util.h"

namespace {

// Never destroyed: the exit handler that removes it runs after static destructors.
const std::string& Folder()
{
    static const std::string* folder = [] {
        // A writable array, because mkdtemp replaces the X's in place. If it fails the folder name
        // stays empty and each input is skipped.
        char pattern[] = "/tmp/fuzz-record-xml-XXXXXX";
        auto* made = new std::string(mkdtemp(pattern) ? std::string(pattern) + "/" : std::string());
        atexit([] {
            if (!Folder().empty())
                RemoveDirectory(Folder(), true);
        });
        return made;
    }();
    return *folder;
}

void WriteText(const std::string& path, const std::string& text)
{
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

void Check(bool condition)
{
    // A trap stops the process in any build type, whereas assert disappears under NDEBUG.
    if (!condition)
        __builtin_trap();
}

void DrainAll(CXmlReader& reader)
{
    CXmlDataEntry* entry = nullptr;
    // The cap ends the drain even if the reader never runs out of items.
    for (int i = 0; i < 4096 && reader.GetNextDataItem(entry) == 0; ++i) {
        Check(entry && entry->m_pItem);
        Check(entry->m_dwEnd >= entry->m_dwStart);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        CLogWrapper::Instance()->SetSink([](int, const char*) {});
        CLogWrapper::Instance()->SetLevel(0);
        return true;
    }();
    (void)quiet;
    // One control byte and four seek times of 4 bytes make 17; the XML after them may be empty.
    if (size < 17)
        return 0;
    uint8_t control = data[0];
    uint32_t seeks[4];
    // Copied because data + 1 need not be aligned for 32-bit reads.
    memcpy(seeks, data + 1, sizeof seeks);
    std::string rest(reinterpret_cast<const char*>(data + 17), size - 17);
    size_t nul = rest.find('\0');
    std::string xml = rest.substr(0, nul);
    std::string companion = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    // Supplies an element that names both companion files, so the input need not find those names
    // by chance.
    if (control & 1)
        xml = "<conf duration=\"9\" flv=\"a.flv\" annofile=\"anno.xml\" chatfile=\"chat.xml\">" + xml;

    const std::string& folder = Folder();
    if (folder.empty())
        return 0;
    WriteText(folder + "record.xml", xml);
    // The folder outlives each input. Files left from the last one would make a result depend on
    // more than its own bytes.
    unlink((folder + "anno.xml").c_str());
    unlink((folder + "chat.xml").c_str());
    if (control & 2)
        WriteText(folder + "anno.xml", companion);

    CXmlReader reader;
    int rv = reader.Init(folder + "record.xml", control & 4, control & 8, control & 16);
    if (rv != 0)
        return 0;
    CXmlDataEntry* doc = nullptr;
    reader.SetDataItemTimeStamp(seeks[0], doc);
    DrainAll(reader);
    // The chat file appears after loading and a first drain, like a download that ends late. It is
    // then announced twice, so folding the same file again is covered too.
    WriteText(folder + "chat.xml", companion);
    reader.SetDataItemTimeStamp(seeks[1], doc);
    reader.NotifyFileDownload(folder + "chat.xml");
    reader.NotifyFileDownload(folder + "chat.xml");
    DrainAll(reader);
    for (int i = 2; i < 4; ++i) {
        reader.SetDataItemTimeStamp(seeks[i], doc);
        // A seek may leave doc null; if it does not, the entry must be a document.
        if (doc)
            Check(doc->m_pItem && doc->m_pItem->m_dwType == DATA_DOCUMENT);
        DrainAll(reader);
    }

    std::vector<std::string> files;
    reader.GetAllDataFiles(files);
    // The seek times are unordered, so this range can also run backwards.
    reader.GetPageFiles(files, seeks[0], seeks[1]);
    for (const std::string& name : files)
        Check(IsLectureFileName(name));
    CReaderRecordLists lists;
    reader.GetDocRecordLists(lists);
    std::vector<CXmlDataEntry*> entries;
    uint32_t docId = 0;
    // From here on the results are not checked; the calls just have to return without a crash.
    reader.GetPageAndAnnotations(seeks[2], entries, docId);
    std::vector<CXmlPageRef> pages;
    reader.GetPageList(pages, seeks[3]);
    std::string text;
    reader.GetPageFileAt(seeks[3], text);
    reader.GetDocumentXml(text, true);
    uint32_t value = 0;
    reader.GetScreenShareAt(seeks[0], 1, &value);
    reader.HasVideoAt(seeks[1]);
    return 0;
}
