// The line reader of the tools' description texts (cast tables, model and
// costume descriptions): one statement a line, '#' begins a comment that
// runs to the end of the line, and lines without a word are passed over.
//
//     DescLines lines(text);
//     std::string word;
//     while (lines.Next(&word)) {   // the line's first word
//         lines.Words() >> ...;     // the words after it
//         ...  "line " + std::to_string(lines.Number()) + ": " + lines.Line()
//     }
#pragma once

#include <sstream>
#include <string>

class DescLines {
public:
    explicit DescLines(const std::string& text) : lines_(text) {}
    // Steps to the next line that holds a word and reads that word into
    // *first; false at the end of the text.
    bool Next(std::string* first);
    int Number() const { return number_; }                   // that line's number, from 1
    const std::string& Line() const { return line_; }        // the line without its comment
    std::istringstream& Words() { return words_; }           // its words after the first

private:
    std::istringstream lines_;
    std::istringstream words_;
    std::string line_;
    int number_ = 0;
};
