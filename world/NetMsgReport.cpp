// Reports about what other machines send: at most one line a second for each
// machine and kind of report, so that a peer cannot flood the log.
#include "world/NetMsg.h"

#include "platform/OsClock.h"

namespace {

struct ReportEntry {
    uint32_t peer;
    uint32_t kind;
    uint32_t last;    // platform time of the last report printed
    uint32_t held;    // reports held back since
    bool used;
};

constexpr uint32_t kReportMs = 1000;
ReportEntry netmsg_reports[64];

}  // namespace

uint32_t NetMsg_ReportDue(uint32_t peer, uint32_t kind)
{
    uint32_t now = OsClock_GetTime();
    ReportEntry* slot = nullptr;
    for (ReportEntry& e : netmsg_reports) {
        if (e.used && e.peer == peer && e.kind == kind) {
            slot = &e;
            break;
        }
        // A new pair takes a free entry, else the one reported longest ago.
        if (!slot || (slot->used && (!e.used || int32_t(slot->last - e.last) > 0)))
            slot = &e;
    }
    if (slot->used && slot->peer == peer && slot->kind == kind) {
        if (now - slot->last < kReportMs) {
            ++slot->held;
            return 0;
        }
        uint32_t due = slot->held + 1;
        slot->held = 0;
        slot->last = now;
        return due;
    }
    *slot = ReportEntry{peer, kind, now, 0, true};
    return 1;
}

uint32_t NetMsg_PeerKey(const uint8_t address[16])
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; ++i)
        h = (h ^ address[i]) * 16777619u;
    return h | 0x80000000u;   // apart from client ids
}

void NetMsg_ResetReports(void)
{
    for (ReportEntry& e : netmsg_reports)
        e = ReportEntry{};
}
