/*
 * Builds record XML texts, puts them on disk for a reader to load, and copies out what the reader
 * hands back. Record wraps Module strings in the header from Conf, Load writes the text into a
 * Folder and passes its path to Init, and Drain then copies entries into Taken values that Kinds
 * and Timeline reduce to comparable lists. The Folder must outlive any use of its files, since its
 * destructor deletes them.
 */
#include "recordxml_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "util.h"

namespace xmltest {

Folder::Folder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/recordxml-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
}

Folder::~Folder()
{
    RemoveDirectory(m_path, true);
}

std::string Folder::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = m_path + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

std::string Conf(const std::string& attributes)
{
    std::string conf = "<conf";
    if (attributes.find("duration=") == std::string::npos)
        conf += " duration=\"10\"";
    // A "normal=" attribute also keeps the default flv out, so a test can describe a record
    // without one.
    if (attributes.find("flv=") == std::string::npos && attributes.find("normal=") == std::string::npos)
        conf += " flv=\"a.flv\"";
    if (!attributes.empty())
        conf += " " + attributes;
    return conf + ">";
}

std::string Module(const std::string& name, const std::string& body)
{
    return "<module name=\"" + name + "\">" + body + "</module>\n";
}

std::string Record(const std::string& confAttributes, const std::string& modules)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Conf(confAttributes) + "\n" + modules + "</conf>\n";
}

Loaded Load(CXmlReader& reader, const Folder& folder, const std::string& text, bool vote, bool contentPath,
            bool chatFile)
{
    Loaded loaded;
    loaded.path = folder.Write("record.xml", text);
    loaded.rv = reader.Init(loaded.path, vote, contentPath, chatFile);
    return loaded;
}

std::vector<Taken> Drain(CXmlReader& reader, size_t limit)
{
    std::vector<Taken> taken;
    CXmlDataEntry* entry = nullptr;
    // The limit is tested first, so a full list leaves the next entry in the reader for a later
    // Drain.
    while (taken.size() < limit && reader.GetNextDataItem(entry) == 0)
        taken.push_back({entry->m_dwStart, entry->m_dwEnd, entry->m_strFile, *entry->m_pItem});
    return taken;
}

std::vector<uint32_t> Kinds(const std::vector<Taken>& taken)
{
    std::vector<uint32_t> kinds;
    for (const Taken& t : taken)
        kinds.push_back(t.item.m_dwType);
    return kinds;
}

std::vector<std::string> Timeline(const std::vector<Taken>& taken)
{
    std::vector<std::string> line;
    for (const Taken& t : taken)
        line.push_back(std::to_string(t.item.m_dwType) + "@" + std::to_string(t.start));
    return line;
}

}  // namespace xmltest
