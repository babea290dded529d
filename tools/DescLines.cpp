// The tools' description line reader (tools/DescLines.h).
#include "tools/DescLines.h"

bool DescLines::Next(std::string* first)
{
    while (std::getline(lines_, line_)) {
        ++number_;
        const size_t hash = line_.find('#');
        if (hash != std::string::npos)
            line_.resize(hash);
        // str() keeps the end and failure flags of the previous line; without clear() the reads
        // from later lines would fail.
        words_.clear();
        words_.str(line_);
        if (words_ >> *first)
            return true;
    }
    return false;
}
