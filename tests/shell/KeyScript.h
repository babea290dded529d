// A key script for a headless run of the program (MR_INPUT_SCRIPT), built
// pass by pass on the fixed game clock ("step <ms>"): keys held together for
// some passes, single taps, cheat codes typed after the code keys, and the
// window's close.
//
//     mrrun::KeyScript s(40);
//     s.At(30).Hold({0x20}, 10).Code("mrarsenal").Tap(0x05);
//     mrrun::Run({.args = "-level demo1", .frames = 200, .script = s.Text()});
#pragma once

#include <initializer_list>
#include <string>

namespace mrrun {

class KeyScript {
public:
    explicit KeyScript(int stepMs) { text_ = "step " + std::to_string(stepMs) + "\n"; }
    KeyScript& At(long pass)
    {
        pass_ = pass;
        return *this;
    }
    // Holds the keys together for a number of passes.
    KeyScript& Hold(std::initializer_list<int> keys, long passes)
    {
        for (int key : keys)
            Line(pass_, "down", key);
        for (int key : keys)
            Line(pass_ + passes, "up", key);
        pass_ += passes + 2;
        return *this;
    }
    // A cheat code: the code keys (M, R), then the word.
    KeyScript& Code(const char* word)
    {
        Tap(0x32);
        Tap(0x13);
        // The keyboard's rows: 1..0 from 0x02, q..p from 0x10, a..l from 0x1E, z..m from 0x2C.
        static const struct {
            const char* keys;
            int first;
        } rows[] = {{"1234567890", 0x02}, {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
        for (const char* c = word; *c; ++c)
            for (const auto& row : rows)
                for (int i = 0; row.keys[i]; ++i)
                    if (row.keys[i] == *c)
                        Tap(row.first + i);
        return *this;
    }
    // One press and release of a key (set-1 scan code); the next event comes two passes later.
    KeyScript& Tap(int key)
    {
        Line(pass_, "tap", key);
        pass_ += 2;
        return *this;
    }
    KeyScript& Close()
    {
        text_ += std::to_string(pass_) + " close\n";
        return *this;
    }
    long Pass() const { return pass_; }
    const std::string& Text() const { return text_; }

private:
    void Line(long pass, const char* what, int key)
    {
        text_ += std::to_string(pass) + " " + what + " " + std::to_string(key) + "\n";
    }
    std::string text_;
    long pass_ = 0;
};

}  // namespace mrrun
