// Record XML texts written into a private folder and loaded by a reader, and
// the entries a reader hands out, copied for comparison.
#ifndef TESTS_HALVIC_RECORDXML_RECORDXML_SUPPORT_H
#define TESTS_HALVIC_RECORDXML_RECORDXML_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "localxmlreader.h"

namespace xmltest {

// A private folder for the test's files, removed with the object; ends with '/'.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes name (relative) and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

// A header "<conf" + attributes + ">"; duration 10 s and flv "a.flv" unless
// the attributes name them.
std::string Conf(const std::string& attributes = "");
// A module element.
std::string Module(const std::string& name, const std::string& body);
// A whole record XML: the header and the modules, closed by "</conf>".
std::string Record(const std::string& confAttributes, const std::string& modules);

struct Loaded {
    int rv = -1;
    std::string path;
};
// Writes the text as "record.xml" into the folder and loads it.
Loaded Load(CXmlReader& reader, const Folder& folder, const std::string& text, bool vote = true,
            bool contentPath = true, bool chatFile = true);

// An entry as handed out: its fields and a copy of its item.
struct Taken {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string file;
    CXmlDataItem item;
};
// Everything the reader hands out from its position on (at most limit).
std::vector<Taken> Drain(CXmlReader& reader, size_t limit = 100000);
// The kinds of taken entries, in order.
std::vector<uint32_t> Kinds(const std::vector<Taken>& taken);
// "kind@start" of each entry, in order (for readable failures).
std::vector<std::string> Timeline(const std::vector<Taken>& taken);

}  // namespace xmltest

#endif
