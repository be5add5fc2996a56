// Interned names of HTTP header fields and methods. Every header manager
// stores and compares atoms, never raw strings: two atoms name the same
// field exactly when their text pointers are equal, and the atom's text is
// the form written on the wire.
#ifndef HALVIC_PLATFORM_HTTPATOM_H
#define HALVIC_PLATFORM_HTTPATOM_H

#include <set>
#include <string>
#include <vector>

#include "threadctl.h"
#include "utiltemplate.h"

class CHttpAtom {
public:
    CHttpAtom() = default;
    explicit CHttpAtom(const char* inText) : m_text(inText) {}

    const char* get() const { return m_text; }
    const char* c_str() const { return m_text ? m_text : ""; }
    explicit operator bool() const { return m_text != nullptr; }
    bool operator==(const CHttpAtom& o) const { return m_text == o.m_text; }
    bool operator!=(const CHttpAtom& o) const { return m_text != o.m_text; }

private:
    const char* m_text = nullptr;
};

// The process-wide atom table (CSingletonT<CHttpAtomList>::Instance()).
// Look-up ignores ASCII case; the first form stored is the canonical one.
class CHttpAtomList {
public:
    CHttpAtomList();
    ~CHttpAtomList();
    CHttpAtomList(const CHttpAtomList&) = delete;
    CHttpAtomList& operator=(const CHttpAtomList&) = delete;

    static CHttpAtomList* Instance();

    // The atom of the name with 0x20 spaces trimmed at both ends; null for an
    // empty name, or for an unknown one when inCreate is false.
    CHttpAtom ResolveAtom(const std::string& inName, bool inCreate);

    // Loads the built-in names (done on first look-up).
    void Init();

    // Names are never removed, and peers choose header names: past this many
    // new names, unknown ones are no longer stored (look-up yields null).
    static constexpr size_t kMaxCreatedAtoms = 4096;

    // The built-in table: 3 scheme names, then the names loaded as atoms.
    static const char* const s_builtinNames[85];

private:
    struct LessNoCase {
        bool operator()(const char* a, const char* b) const;
    };
    std::set<const char*, LessNoCase> m_atoms;
    bool m_bInited = false;
    std::vector<char*> m_allocated;
    CMutexWrapper m_mutex;
};

// Shortcut for the atom of a known name (created when absent).
CHttpAtom HttpAtom(const char* inName);

#endif
