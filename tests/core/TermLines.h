// What the console printed during a test, read through the console's mark
// (Term_MarkLines / Term_LinesSinceMark / Term_ClearMark).
//
// A fixture owns one reader: it calls clear() in SetUp (which sets the mark
// and keeps the terminal quiet) and Term_ClearMark() in TearDown; a reader
// made inside a test removes its mark when it goes out of scope. The test
// reads the reader as the text or the list of lines it checks; each look
// fetches the lines printed since the last one. clear() sets the mark afresh,
// so a test forgets what was printed before it. A mark that was set or cleared
// elsewhere is noticed when fewer lines are kept than were already read, and
// the reader starts over. Lines the mark could not keep fail the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/Term.h"

namespace termlines {

// The part both readers share: the mark they set and the lines read so far.
template <class Kept>
class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader()
    {
        if (marking)
            Term_ClearMark();
    }
    // Sets the mark afresh: what was printed before is forgotten.
    void clear()
    {
        Term_MarkLines();
        kept = Kept{};
        read = 0;
        missed = false;
        marking = true;
    }

protected:
    // The lines kept since the mark, fetching those printed since the last
    // look; starts over when the mark was set afresh elsewhere.
    const Kept& Get() const
    {
        const TermMarkedLines marked = Term_LinesSinceMark();
        if (marked.count < read) {
            kept = Kept{};
            read = 0;
        }
        for (; read < marked.count; ++read)
            Append(kept, marked.lines[read]);
        if (marked.notKept && !missed) {
            missed = true;
            ADD_FAILURE() << "the console's mark did not keep " << marked.notKept << " line(s) past its "
                          << TERM_MARK_MAX_LINES << " lines / " << TERM_MARK_MAX_BYTES << " bytes";
        }
        return kept;
    }

private:
    static void Append(std::string& text, const char* line) { text += line; }
    static void Append(std::vector<std::string>& lines, const char* line) { lines.push_back(line); }

    mutable Kept kept{};
    mutable uint32_t read = 0;
    mutable bool missed = false;
    bool marking = false;   // this reader has set the mark
};

// The lines as one text, in order.
class Text : public Reader<std::string> {
public:
    const std::string& str() const { return Get(); }
    operator const std::string&() const { return str(); }

    size_t find(const std::string& what, size_t from = 0) const { return str().find(what, from); }
    size_t find(const char* what, size_t from = 0) const { return str().find(what, from); }
    std::string substr(size_t from, size_t length = std::string::npos) const { return str().substr(from, length); }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }

    friend bool operator==(const Text& a, const std::string& b) { return a.str() == b; }
    friend std::string operator+(const std::string& a, const Text& b) { return a + b.str(); }
    friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.str(); }
};

// The lines one by one, in order.
class List : public Reader<std::vector<std::string>> {
public:
    const std::vector<std::string>& get() const { return Get(); }
    operator const std::vector<std::string>&() const { return get(); }

    size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const std::string& operator[](size_t i) const { return get()[i]; }
    const std::string& back() const { return get().back(); }
    std::vector<std::string>::const_iterator begin() const { return get().begin(); }
    std::vector<std::string>::const_iterator end() const { return get().end(); }

    friend bool operator==(const List& a, const std::vector<std::string>& b) { return a.get() == b; }
    friend std::ostream& operator<<(std::ostream& out, const List& l)
    {
        for (const std::string& line : l.get())
            out << line;
        return out;
    }
};

}  // namespace termlines
