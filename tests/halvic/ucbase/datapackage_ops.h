/*
 * Treats the input bytes as a small program: one byte picks an operation, the next ones its sizes
 * and values. Operations work on the chain in m_head, and those that add or consume unread bytes
 * do the same to m_model. After each step Run compares the flattened chain with the model, so
 * damage shows at the step that caused it. Without a chain, reading, cutting, duplicating and
 * reclaiming do nothing.
 */
#pragma once

// Drives a data package chain with a stream of operations and checks it
// against a plain byte string holding the same unread bytes. Shared by the
// randomised test and the fuzz target.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytestream.h"
#include "datapackage.h"

class PackageModelRun {
public:
    // Returns false (with a reason) at the first disagreement with the model.
    bool Run(const uint8_t* ops, size_t size, std::string* why) {
        m_ops = ops;
        m_size = size;
        m_pos = 0;
        bool ok = true;
        while (ok && m_pos < m_size) {
            switch (Next() % 7) {
            case 0: ok = AppendBlock(why); break;
            case 1: ok = ReadSome(why); break;
            case 2: ok = PeekSome(why); break;
            case 3: ok = DisjointAndRejoin(why); break;
            case 4: ok = DuplicateCompare(why); break;
            case 5: ok = Reclaim(why); break;
            case 6: ok = StreamRoundTrip(why); break;
            }
            if (ok && m_head && m_head->FlattenPackage() != m_model) {
                *why = "content differs from the model";
                ok = false;
            }
        }
        if (m_head)
            m_head->DestroyPackage();
        m_head = nullptr;
        return ok;
    }

private:
    // Past the end it gives 0, so an operation cut short still runs, with zero parameters.
    uint8_t Next() { return m_pos < m_size ? m_ops[m_pos++] : 0; }
    // Two bytes give 12 bits, 0 to 4095, folded into 0 to 599: 4095 becomes 495.
    uint32_t NextLength() { return (static_cast<uint32_t>(Next()) << 4 | (Next() & 0xf)) % 600; }

    void Chain(CDataPackage* tail) {
        if (!tail)
            return;
        if (m_head)
            m_head->Append(tail);
        else
            m_head = tail;
    }

    bool AppendBlock(std::string*) {
        uint32_t length = NextLength();
        uint32_t extra = Next() % 8;
        std::string bytes(length, '\0');
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(m_counter++ * 31 + 7);
        // A caller block on the stack, duplicated: the usual hand-over.
        std::vector<char> room(length + extra);
        if (length)
            memcpy(room.data(), bytes.data(), length);
        CDataPackage wrapped(length + extra, room.data(), 0, length);
        // room and wrapped end with this call, so the chain gets a duplicate instead of wrapped
        // itself.
        Chain(wrapped.DuplicatePackage());
        m_model += bytes;
        return true;
    }

    bool ReadSome(std::string* why) {
        if (!m_head)
            return true;
        uint32_t want = NextLength();
        std::string out(want, '\0');
        uint32_t got = 0;
        int rv = m_head->Read(out.data(), want, &got);
        uint32_t expected = want < m_model.size() ? want : static_cast<uint32_t>(m_model.size());
        // With 10 unread bytes, asking for 25 has to give 10 and RV_ERROR_PARTIAL_DATA, while
        // asking for exactly 10 gives RV_OK.
        if (got != expected || rv != (want <= m_model.size() ? RV_OK : RV_ERROR_PARTIAL_DATA) ||
            out.compare(0, got, m_model, 0, got) != 0) {
            *why = "read disagrees";
            return false;
        }
        m_model.erase(0, got);
        return true;
    }

    bool PeekSome(std::string* why) {
        if (!m_head)
            return true;
        uint32_t want = NextLength();
        std::string out(want, '\0');
        uint32_t got = 0;
        // The last argument leaves the bytes unread. m_model is not shortened here, so the
        // comparison in Run would catch a peek that consumed something.
        m_head->Read(out.data(), want, &got, false);
        if (out.compare(0, got, m_model, 0, got) != 0 || got != std::min<size_t>(want, m_model.size())) {
            *why = "peek disagrees";
            return false;
        }
        return true;
    }

    bool DisjointAndRejoin(std::string* why) {
        if (!m_head)
            return true;
        // Adding 1 lets the cut fall behind the last byte too: with 10 bytes, at is 0 to 10.
        uint32_t at = m_model.empty() ? 0 : NextLength() % (m_model.size() + 1);
        CDataPackage* tail = m_head->Disjoint(at);
        std::string kept = m_head->FlattenPackage();
        std::string rest = tail ? tail->FlattenPackage() : std::string();
        if (kept != m_model.substr(0, at) || rest != m_model.substr(at)) {
            *why = "disjoint disagrees";
            // After the cut the tail is no longer part of m_head, so Run would not free it.
            if (tail)
                tail->DestroyPackage();
            return false;
        }
        Chain(tail);
        return true;
    }

    bool DuplicateCompare(std::string* why) {
        if (!m_head)
            return true;
        CDataPackage* dup = m_head->DuplicatePackage();
        bool same = dup->FlattenPackage() == m_model && dup->GetPackageLength() == m_model.size();
        // Using up the duplicate must not move the original's read position; Run compares m_head
        // afterwards.
        dup->AdvancePackageReadPtr(dup->GetPackageLength());
        dup->DestroyPackage();
        if (!same)
            *why = "duplicate disagrees";
        return same;
    }

    bool Reclaim(std::string* why) {
        if (!m_head)
            return true;
        // The returned head replaces the old one. Null is accepted only when nothing was left to
        // read, and the next append then starts a new chain.
        m_head = m_head->ReclaimGarbage();
        if (!m_head && !m_model.empty()) {
            *why = "reclaim dropped unread bytes";
            return false;
        }
        return true;
    }

    bool StreamRoundTrip(std::string* why) {
        uint32_t a = static_cast<uint32_t>(Next()) * 0x01010101u;
        uint16_t b = static_cast<uint16_t>(Next() | Next() << 8);
        CStringWrapper text(Next() % 40, static_cast<char>('a' + Next() % 26));
        CDataPackage block(64);
        CByteStream os(block);
        os << a << b << text;
        if (!os.IsGood()) {
            *why = "stream write failed";
            return false;
        }
        // The model takes the bytes as the stream wrote them, so this checks that the chain
        // carries them, not how values are encoded.
        std::string written = block.FlattenPackage();
        Chain(block.DuplicatePackage());
        m_model += written;
        return true;
    }

    const uint8_t* m_ops = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    CDataPackage* m_head = nullptr;
    std::string m_model;
    uint32_t m_counter = 0;  // block contents: distinct so misplaced bytes show
};
