// What the machines of the multi-process network tests report: the state
// line each prints (a machine's own client number, its clock, the players
// it sees and where, the clock offsets it measured, its level words), read
// into a State; and the wait on several machines of any kind (each with a
// Read()) until a condition holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "platform/OsClock.h"

namespace nettest {

struct State {
    int own = -1;        // its own client number
    uint32_t time = 0;   // its clock
    int clients = 0;
    int scenario = -1;
    float x = 0, z = 0;  // its player
    std::string level;   // its level words
    std::string critical;   // holders of the ball, the red flag, the blue flag, "it"
    std::string teams;      // "client:letter," for every player, its own too
    std::map<int, std::pair<int32_t, uint32_t>> offsets;   // client: offset, round trip
    std::map<int, std::pair<float, float>> actors;         // client: x, z
};

// The "key=value" fields of a state line; other words (the line's tag) are
// passed over.
inline State ParseState(const std::string& line)
{
    State s;
    std::istringstream in(line);
    std::string field;
    while (in >> field) {
        const size_t eq = field.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "own")
            s.own = std::atoi(value.c_str());
        else if (key == "time")
            s.time = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "clients")
            s.clients = std::atoi(value.c_str());
        else if (key == "scenario")
            s.scenario = std::atoi(value.c_str());
        else if (key == "pos")
            std::sscanf(value.c_str(), "%f,%f", &s.x, &s.z);
        else if (key == "level")
            s.level = value;
        else if (key == "critical")
            s.critical = value;
        else if (key == "teams")
            s.teams = value;
        else if (key == "offsets" || key == "actors") {
            std::istringstream items(value);
            std::string item;
            while (std::getline(items, item, ',')) {
                if (item.empty())
                    continue;
                if (key == "offsets") {
                    int c;
                    int32_t o;
                    uint32_t rt;
                    if (std::sscanf(item.c_str(), "%d:%d:%u", &c, &o, &rt) == 3)
                        s.offsets[c] = {o, rt};
                } else {
                    int c;
                    float x;
                    std::string rest;
                    if (std::sscanf(item.c_str(), "%d:%f", &c, &x) == 2 && std::getline(items, rest, ','))
                        s.actors[c] = {x, std::strtof(rest.c_str(), nullptr)};
                }
            }
        }
    }
    return s;
}

// Reads what the machines reported (each one's Read()) every pollMs until
// done() holds (true) or ms have passed (false).
template <typename Machine, typename Done>
bool WaitFor(std::initializer_list<Machine*> machines, uint32_t ms, Done done, uint32_t pollMs = 20)
{
    const uint32_t start = OsClock_GetTime();
    while (OsClock_GetTime() - start < ms) {
        for (Machine* m : machines)
            m->Read();
        if (done())
            return true;
        OsClock_Sleep(pollMs);
    }
    return false;
}

}  // namespace nettest
