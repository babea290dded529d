// Copies of the game program run side by side on the loopback for the
// network tests: each headless `mr` gets a home, a runtime folder and a log
// of its own under the test run's scratch folder, its own environment and
// arguments; the test reads the log's lines as they grow and waits on them.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/OsUdp.h"
#include "tests/net/NetState.h"

namespace mrtest {

// The scratch folder of this test run: homes, logs, scripts. Made again
// when a test that passed has removed it: a key script written into a
// missing folder is no script, and a headless host with no keys leaves its
// setup dialog at once.
inline std::string Scratch()
{
    const std::string dir = "/tmp/mesarider-net-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Removes the scratch folder (a test that passed; a failed one leaves its
// logs for a look).
inline void RemoveScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
}

// Writes a key script into the scratch folder; returns its path.
inline std::string WriteScript(const std::string& name, const std::string& text)
{
    const std::string path = Scratch() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

// A free UDP port of the loopback.
inline int FreePort()
{
    OsUdp s = OsUdp_Open(OS_UDP_LOOPBACK, 0);
    const int port = OsUdp_GetPort(s);
    OsUdp_Close(s);
    return port;
}

// One copy of the program (that of `gameDir`, with its data). `onLine`
// sees every complete log line.
class MrMachine {
public:
    MrMachine(const std::string& tag, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& gameDir = MR_GAME_DIR)
    {
        home_ = Scratch() + "/" + tag;
        mkdir(home_.c_str(), 0700);
        log_ = home_ + "/mr.log";
        std::remove(log_.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(gameDir.c_str()) != 0)
                _exit(127);
            setenv("MR_PLATFORM", "headless", 1);
            setenv("MR_HOME", home_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
            setenv("MR_RUN_FRAMES", "100000", 1);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<std::string> all = {"./mr", "-nosound", "-df", log_};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(127);
            execv("./mr", argv.data());
            _exit(127);
        }
    }
    ~MrMachine() { Kill(); }
    MrMachine(const MrMachine&) = delete;
    MrMachine& operator=(const MrMachine&) = delete;

    // Reads the lines the log gained since the last call.
    void Read()
    {
        FILE* f = std::fopen(log_.c_str(), "rb");
        if (!f)
            return;
        std::fseek(f, long(offset_), SEEK_SET);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            pending_.append(buffer, n);
            offset_ += n;
        }
        std::fclose(f);
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            text += line + "\n";
            if (line.find("(E) ") == 0 || line.find("(F) ") == 0)
                errors.push_back(line);
            if (onLine)
                onLine(line);
        }
    }
    void Kill()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // False once the program has ended (it is then reaped: a later Kill
    // never reaches another process that took its number).
    bool Running()
    {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }
    const std::string& Home() const { return home_; }

    std::function<void(const std::string&)> onLine;
    std::string text;                  // every line read so far
    std::vector<std::string> errors;   // its (E) and (F) lines

private:
    pid_t pid_ = -1;
    std::string home_, log_;
    size_t offset_ = 0;
    std::string pending_;
};

// The client id of the machine's last state line, -1 before one.
inline int OwnId(const MrMachine& m)
{
    const size_t at = m.text.rfind("NetPlay: state own=");
    return at == std::string::npos ? -1 : std::atoi(m.text.c_str() + at + 19);
}

// The machine's last state line (a State of own -1 before one).
inline nettest::State LastState(const MrMachine& m)
{
    const size_t at = m.text.rfind("NetPlay: state ");
    return at == std::string::npos ? nettest::State{}
                                   : nettest::ParseState(m.text.substr(at, m.text.find('\n', at) - at));
}

// Waits on the machines' logs (each one's Read()) until done() holds.
using nettest::WaitFor;

// Waits on what the programs write, not on the time it takes a loaded
// machine to get there: reads the machines' logs until done() holds (true)
// or one of them has ended with done() still false (false), as a program
// does when its passes (MR_RUN_FRAMES) are used up, it quits or it crashes.
// The guard only ends a wait on a program that hangs.
inline bool WaitOn(std::initializer_list<MrMachine*> machines, const std::function<bool()>& done)
{
    constexpr uint32_t HANG_GUARD_MS = 15 * 60 * 1000;
    const uint32_t start = OsClock_GetTime();
    while (OsClock_GetTime() - start < HANG_GUARD_MS) {
        bool ended = false;
        for (MrMachine* m : machines) {
            ended = !m->Running() || ended;
            m->Read();
        }
        if (done())
            return true;
        if (ended)
            return false;
        OsClock_Sleep(20);
    }
    return false;
}

}  // namespace mrtest
