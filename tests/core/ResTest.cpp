/*
 * Tests the resource cache: allocation by type and name, use counts, purging, flushing, hiding and
 * the reports written to text files. A recording handler stands behind one type and logs each
 * request it gets, so a test can tell a cached answer from a new load and see the order of
 * requests. A second type has no handler and goes through the default one, which loads archive
 * members into memory blocks. Tests then inspect the module's linked list of records and the
 * number of live blocks. The recorder is global and is reset before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/core/ResFixture.h"

using namespace content_test;

namespace {

// Type codes packed from four characters. The fixture registers a handler for the first; the
// second is left without one so that the default handler is used.
constexpr uint32_t TYPE_TEST = ResType("TEST");
constexpr uint32_t TYPE_DATA = ResType("DATA");

// A handler of our own: resources are numbers; sizes come from a table; it
// purges to a marker word and reloads when allowed; every request is logged.
struct Recorder {
    // Each request adds its operation number, a colon, the name and a space. The tests below show
    // 1 for load, 2 for free, 3 for size, 4 for purge and 6 for freeing a purged record.
    std::string log;
    // Keys must be in upper case, since the handler converts the name before looking it up.
    std::map<std::string, intptr_t> sizes;
    // Starts above zero because 0 means failure to Res_Alloc, and because the purged form is the
    // negated number and must differ from the live one.
    intptr_t nextData = 100;
    bool purges = false;
    bool reloads = true;
};
// Handlers are plain functions without a context argument, so their state has to be global.
Recorder rec;

int testHandler(ResRequest* r)
{
    rec.log += std::to_string(r->op) + ":" + r->name + " ";
    switch (r->op) {
    case RES_OP_LOAD: {
        intptr_t data = rec.nextData++;
        // Loading means registering the data here as well as returning 1; a handler that just
        // returns 1 makes the allocation fail.
        Res_AddResource(r->type, r->name, data);
        return 1;
    }
    case RES_OP_SIZE: {
        std::string upper = r->name;
        for (char& c : upper)
            c = char(toupper(c));
        // The size travels in `result`, not in the return value. Checking `count` first keeps
        // unknown names from being added to the map.
        r->result = rec.sizes.count(upper) ? rec.sizes[upper] : 0;
        return 0;
    }
    case RES_OP_PURGE:
        if (!rec.purges)
            return 0;
        // Writing to the request changes the record: data 100 becomes -100 and stays there until a
        // reload replaces it.
        r->data = -r->data;  // the purged form
        return 1;
    case RES_OP_RELOAD:
        if (!rec.reloads)
            return 0;
        r->data = rec.nextData++;
        return 1;
    // Takes the free requests too; a resource here is just a number, so there is nothing to
    // release.
    default:
        return 0;
    }
}

class ResTest : public ResFixture {
protected:
    void SetUp() override
    {
        ResFixture::SetUp();
        // Resets the log, the sizes and the switches left by the previous test. The handler is
        // registered afterwards, once the base fixture has started the module.
        rec = Recorder();
        ASSERT_EQ(Res_RegisterType(TYPE_TEST, testHandler), 1);
    }
    // Finds the record by its data. 0xDEAD marks a missing record, which keeps it apart from a
    // cached one whose count is 0.
    uint32_t useCount(intptr_t data)
    {
        for (ResRecord* r = Res_FirstRecord(); r; r = r->next)
            if (r->data == data)
                return r->useCount;
        return 0xDEAD;
    }
    // Lists the records from the front of the module's list, where newly loaded ones appear, so
    // the last name is the first candidate for a purge.
    std::string order()
    {
        std::string names;
        for (ResRecord* r = Res_FirstRecord(); r; r = r->next)
            names += std::string(r->name) + " ";
        return names;
    }
};

}  // namespace

TEST_F(ResTest, NamesMustFollowTheEightDotThreeRule)
{
    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        {"NINECHARS.PCX", "res_CheckISO: non-ISO resource name <NINECHARS.PCX> (name >8 characters)\n"},
        {"A.B.C", "res_CheckISO: non-ISO resource name <A.B.C> (too many periods)\n"},
        {"NAME.PCXX", "res_CheckISO: non-ISO resource name <NAME.PCXX> (extension >3 characters)\n"},
        {"BAD-NAME.PCX", "res_CheckISO: non-ISO resource name <BAD-NAME.PCX> (invalid char '-')\n"},
        {"DIR\\A.PCX", "res_CheckISO: non-ISO resource name <DIR\\A.PCX> (invalid char '\\')\n"},
        {"..", "res_CheckISO: non-ISO resource name <..> (too many periods)\n"},
    };
    for (const Case& c : cases) {
        printed().clear();
        EXPECT_EQ(Res_Alloc(TYPE_TEST, c.name), 0) << c.name;
        EXPECT_NE(printed().find(c.message), std::string::npos) << printed();
    }
    // Bad names must be refused before the handler is asked to load anything.
    EXPECT_EQ(rec.log, "");
    // The eight-character limit applies to names with a period: the first name has 18 letters, no
    // period, and passes. Lower case, digits, an underscore and an empty extension are accepted
    // too.
    for (const char* good : {"ABCDEFGHIJKLMNOPQR", "EIGHTCHR.EXT", "a_1.x", "NOEXT."})
        EXPECT_NE(Res_Alloc(TYPE_TEST, good), 0) << good;
}

TEST_F(ResTest, SharedLoadsCountUsesAndStayCached)
{
    intptr_t a = Res_Alloc(TYPE_TEST, "PIC.PCX");
    ASSERT_NE(a, 0);
    // The second request differs in case alone, so it raises the count to 2 and the log still
    // shows a single load.
    EXPECT_EQ(Res_Alloc(TYPE_TEST, "pic.pcx"), a);
    EXPECT_EQ(rec.log, "1:PIC.PCX ");
    EXPECT_EQ(useCount(a), 2u);
    // Type 0 lets the record be found by its handle alone.
    EXPECT_EQ(Res_AddRef(0, a), a);
    EXPECT_EQ(useCount(a), 3u);
    // Three frees take the count from 3 to 0. The record stays in the list as a cached one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Res_Free(a), 1);
    EXPECT_EQ(useCount(a), 0u);
    EXPECT_EQ(Res_AddRef(0, a), 0);  // not in use
    // Res_Get finds a cached resource without loading it or raising its count.
    EXPECT_EQ(Res_Get(TYPE_TEST, "Pic.Pcx"), a);
    EXPECT_EQ(useCount(a), 0u);
    EXPECT_EQ(rec.log, "1:PIC.PCX ");
    EXPECT_EQ(Res_Free(12345), 0);

    // A free at count 0 is refused with a warning instead of wrapping.
    printed().clear();
    EXPECT_EQ(Res_Free(a), 1);
    EXPECT_EQ(useCount(a), 0u);
    EXPECT_NE(printed().find("Res_Free: resource <PIC.PCX> is not in use"), std::string::npos);

    // Names are compared in upper case; types apart.
    EXPECT_NE(Res_Alloc(ResType("OTHR"), "PIC.PCX"), a);
    // Registering a known type again returns 2, a new type 1.
    EXPECT_EQ(Res_RegisterType(TYPE_TEST, testHandler), 2);
    EXPECT_EQ(Res_RegisterType(ResType("DEFH"), testHandler), 1);
}

TEST_F(ResTest, FailedLoadsAndUnregisteredHandlesFail)
{
    // Two ways to fail: one handler reports failure, the other reports success without registering
    // data. Both allocations must return 0, each with its own message.
    auto refuses = [](ResRequest*) { return 0; };
    auto forgets = [](ResRequest*) { return 1; };
    ASSERT_EQ(Res_RegisterType(ResType("REFU"), refuses), 1);
    ASSERT_EQ(Res_RegisterType(ResType("FORG"), forgets), 1);
    EXPECT_EQ(Res_Alloc(ResType("REFU"), "A.DAT"), 0);
    EXPECT_NE(printed().find("Error loading resource <A.DAT>\n"), std::string::npos);
    EXPECT_NE(printed().find("Res_Alloc: unable to open resource <A.DAT>\n"), std::string::npos);
    EXPECT_EQ(Res_Alloc(ResType("FORG"), "B.DAT"), 0);
    EXPECT_NE(printed().find("Warning: resource <B.DAT> did not register a handle!\n"), std::string::npos);
    EXPECT_EQ(Res_UnregisterType(ResType("REFU")), 1);
    EXPECT_EQ(Res_UnregisterType(ResType("REFU")), 0);
}

TEST_F(ResTest, DefaultHandlerLoadsTheFileIntoOneMovableBlock)
{
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"blob.dat", "0123456789abcdef"}, {"empty.dat", ""}}).c_str()),
              nullptr);
    intptr_t h = Res_Alloc(TYPE_DATA, "BLOB.DAT");
    ASSERT_NE(h, 0);
    EXPECT_EQ(liveHandles(), 1);
    // The default handler's data is a movable handle, a pointer to the block's pointer, so it
    // takes two steps to reach the bytes.
    EXPECT_EQ(memcmp(*reinterpret_cast<MHANDLE>(h), "0123456789abcdef", 16), 0);
    // The record shares the archive entry's name.
    EXPECT_EQ(Res_FirstRecord()->source, Res_FirstFile());

    // An empty file fails softly; a missing one too.
    EXPECT_EQ(Res_Alloc(TYPE_DATA, "EMPTY.DAT"), 0);
    EXPECT_EQ(Res_Alloc(TYPE_DATA, "NONE.DAT"), 0);
    // This type is refused although the file exists and loads under another type.
    EXPECT_EQ(Res_Alloc(ResType("RESF"), "BLOB.DAT"), 0);
    // The failed loads must not leave a block behind; the one counted here is the first
    // resource's.
    EXPECT_EQ(liveHandles(), 1);

    // Records of types without a handler give their block back when released.
    Res_SetFreeOnRelease(h, 1);
    EXPECT_EQ(Res_Free(h), 1);
    EXPECT_EQ(liveHandles(), 0);
    EXPECT_EQ(Res_FirstRecord(), nullptr);

    intptr_t again = Res_Alloc(TYPE_DATA, "blob.dat");
    ASSERT_NE(again, 0);
    // Without the flag the freed record stays cached, so its block lives until Res_PurgeAll.
    Res_Free(again);
    EXPECT_EQ(Res_PurgeAll(), 1);
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(ResTest, UnmountKeepsResourcesInUseAndReleasesTheOthers)
{
    std::string path = archive("lvl.bmb", {{"used.dat", "in use"}, {"cached.dat", "cached"}, {"t.tst", "x"}});
    ASSERT_NE(res_FileOpen(path.c_str()), nullptr);
    intptr_t used = Res_Alloc(TYPE_DATA, "USED.DAT");
    intptr_t cached = Res_Alloc(TYPE_DATA, "CACHED.DAT");
    ASSERT_NE(used, 0);
    ASSERT_NE(cached, 0);
    // A handler's record whose load looked the name up shares it too.
    MFILE f = phs.fileOpen("t.tst", "rb");
    phs.fileClose(f);
    intptr_t tst = Res_Alloc(TYPE_TEST, "T.TST");
    Res_Free(tst);
    Res_Free(cached);
    // Two blocks, not three, because the recorder's resource is a number and owns no memory.
    EXPECT_EQ(liveHandles(), 2);

    // The unmount drops the two unused records, sending a free request for T.TST, and keeps the
    // one in use.
    EXPECT_EQ(res_FileClose(path.c_str()), 1);
    EXPECT_EQ(Res_FirstFile(), nullptr);
    EXPECT_EQ(liveHandles(), 1);
    EXPECT_NE(rec.log.find("2:T.TST"), std::string::npos);
    ASSERT_NE(Res_FirstRecord(), nullptr);
    EXPECT_EQ(Res_FirstRecord()->next, nullptr);
    // The surviving record can't go on pointing into the archive, so its source is cleared while
    // its name and data must stay valid.
    EXPECT_EQ(Res_FirstRecord()->source, nullptr);
    char name[16];
    EXPECT_STREQ(Res_GetName(used, name, sizeof name), "USED.DAT");
    EXPECT_EQ(memcmp(*reinterpret_cast<MHANDLE>(used), "in use", 6), 0);
    // Found in the cache after its archive is gone. This raises the count to 2, so two frees are
    // needed below before the block is released.
    EXPECT_EQ(Res_Alloc(TYPE_DATA, "used.dat"), used);
    Res_SetFreeOnRelease(used, 1);
    Res_Free(used);
    Res_Free(used);
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(ResTest, PurgeReleasesFromTheLeastRecentlyUsedEnd)
{
    rec.sizes = {{"OLD.TST", 1000}, {"NEW.TST", 5000}, {"BUSY.TST", 7000}};
    intptr_t old = Res_Alloc(TYPE_TEST, "OLD.TST");
    intptr_t busy = Res_Alloc(TYPE_TEST, "BUSY.TST");
    intptr_t young = Res_Alloc(TYPE_TEST, "NEW.TST");
    Res_Free(old);
    Res_Free(young);
    // The order follows the allocations, with the latest first; the frees above did not move
    // anything.
    EXPECT_EQ(order(), "NEW.TST BUSY.TST OLD.TST ");
    rec.log.clear();

    uint32_t freed = 0;
    // Whole records are released, so a request for 500 frees the 1000 of the oldest one. That is
    // enough, and NEW.TST stays.
    EXPECT_EQ(Res_Purge(500, &freed), 1);
    EXPECT_EQ(freed, 1000u);
    EXPECT_EQ(rec.log, "3:OLD.TST 4:OLD.TST 2:OLD.TST ");  // size, refused purge, free
    EXPECT_EQ(order(), "NEW.TST BUSY.TST ");

    rec.log.clear();
    // An amount larger than the cache holds releases each unused record, but a record in use stays
    // even then.
    EXPECT_EQ(Res_Purge(0xFFFFFFFF, &freed), 1);
    EXPECT_EQ(freed, 5000u);
    EXPECT_EQ(order(), "BUSY.TST ");
    EXPECT_EQ(Res_Purge(10, &freed), 0);
    EXPECT_EQ(freed, 0u);
    EXPECT_EQ(Res_Alloc(TYPE_TEST, "busy.tst"), busy);

    // The default handler reports no size: a purge then releases everything.
    ASSERT_NE(res_FileOpen(archive("a.bmb", {{"d1.dat", "1"}, {"d2.dat", "2"}}).c_str()), nullptr);
    Res_Free(Res_Alloc(TYPE_DATA, "D1.DAT"));
    Res_Free(Res_Alloc(TYPE_DATA, "D2.DAT"));
    // The two records report size 0, so the total never reaches 2000 and the purge goes on to the
    // end of the unused records.
    EXPECT_EQ(Res_Purge(2000, &freed), 1);
    EXPECT_EQ(freed, 0u);
    EXPECT_EQ(order(), "BUSY.TST ");
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(ResTest, PurgedRecordsReloadAndAFailedReloadHandsOutNothing)
{
    rec.purges = true;
    intptr_t a = Res_Alloc(TYPE_TEST, "SND.WAV");
    // The flag makes the free below ask the handler to purge first. As it agrees, the record
    // stays, marked as purged.
    Res_SetFreeOnRelease(a, 1);
    Res_Free(a);
    ASSERT_NE(Res_FirstRecord(), nullptr);
    EXPECT_EQ(Res_FirstRecord()->flags & RES_PURGED, RES_PURGED);
    EXPECT_EQ(Res_FirstRecord()->data, -a);

    rec.reloads = false;
    printed().clear();
    // The failed reload must leave the count at 0 and must not hand out the purged form, which is
    // -100 here.
    EXPECT_EQ(Res_Alloc(TYPE_TEST, "SND.WAV"), 0);
    EXPECT_EQ(Res_Get(TYPE_TEST, "SND.WAV"), 0);
    EXPECT_EQ(Res_FirstRecord()->useCount, 0u);
    EXPECT_NE(printed().find("Res_Alloc: unable to open resource <SND.WAV>\n"), std::string::npos);

    rec.reloads = true;
    // The reload gives the record new data, 101, clears the purged mark and counts one use.
    intptr_t back = Res_Alloc(TYPE_TEST, "SND.WAV");
    EXPECT_GT(back, 0);
    EXPECT_EQ(Res_FirstRecord()->flags & RES_PURGED, 0);
    EXPECT_EQ(Res_FirstRecord()->useCount, 1u);

    Res_Free(back);  // purged again
    rec.log.clear();
    // Frees the purged record under its own operation number, 6 instead of 2.
    EXPECT_EQ(Res_FreePurged(), 1);
    EXPECT_EQ(rec.log, "6:SND.WAV ");
    EXPECT_EQ(Res_FirstRecord(), nullptr);
}

TEST_F(ResTest, FlushByNameReleasesUnusedRecordsOrAllWithForce)
{
    intptr_t a = Res_Alloc(TYPE_TEST, "F.TST");
    // Without force a record in use is kept and the result is 0. With force it goes despite its
    // count, and its handle is unknown afterwards.
    EXPECT_EQ(Res_FlushByName(TYPE_TEST, "f.tst", 0), 0);
    EXPECT_EQ(Res_FlushByName(TYPE_TEST, "f.tst", 1), 1);
    EXPECT_EQ(Res_FirstRecord(), nullptr);
    EXPECT_EQ(Res_Free(a), 0);
}

TEST_F(ResTest, AddResourceFlagsAndNames)
{
    EXPECT_EQ(Res_AddResource(TYPE_TEST, "mine.dat", 7), 1);
    // The same type and name with different data gives 4 instead of 1.
    EXPECT_EQ(Res_AddResource(TYPE_TEST, "MINE.DAT", 8), 4);
    // No archive entry supplies this name, so the record owns its text, and no other flag is set.
    EXPECT_EQ(Res_FirstRecord()->flags, RES_NAMEOWNED);
    // The setters return the previous state, hence 0 on this first change.
    EXPECT_EQ(Res_SetHidden(7, 1), 0);
    EXPECT_EQ(Res_IsHidden(7), 1);
    EXPECT_EQ(Res_AddResource(TYPE_TEST, "MINE.DAT", 8), 1);  // the first is hidden now
    // The hidden record is skipped by name, so the lookup finds the second one. It can still be
    // reached through its handle, 7.
    EXPECT_EQ(Res_Get(TYPE_TEST, "mine.dat"), 8);
    EXPECT_EQ(Res_SetFreeOnRelease(7, 1), 0);
    EXPECT_EQ(Res_GetFreeOnRelease(7), 1);
    EXPECT_EQ(Res_SetFreeOnRelease(99, 1), 0);

    char buffer[8];
    memset(buffer, 'z', sizeof buffer);
    // A size of 0 leaves the buffer untouched; a size of 5 below holds four characters and the
    // terminator.
    Res_GetName(7, buffer, 0);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_STREQ(Res_GetName(7, buffer, 5), "MINE");
    EXPECT_STREQ(Res_GetName(99, buffer, sizeof buffer), "");

    // The starting values are wrong on purpose, so a 0 found in `a` must have been written by the
    // call.
    uint32_t a = 9, b = 9, count = 0, bytes = 0;
    rec.sizes = {{"MINE.DAT", 300}};
    EXPECT_EQ(Res_GetTypeStats(TYPE_TEST, &a, &b, &count, &bytes), 1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(count, 2u);
    // Both records share the name and so the size: 2 × 300 = 600. The hidden one is counted as
    // well.
    EXPECT_EQ(bytes, 600u);
    EXPECT_EQ(Res_GetTypeStats(ResType("NONE"), &a, &b, &count, &bytes), 0);
}

TEST_F(ResTest, DumpListsRecordsInUseThenTheOthers)
{
    rec.sizes = {{"A.TST", 12}};
    intptr_t a = Res_Alloc(TYPE_TEST, "A.TST");
    // Allocated and freed at once, so this record is unused and belongs in the second group.
    Res_Free(Res_Alloc(TYPE_TEST, "B.TST"));
    ASSERT_EQ(Res_Dump((dir + "dump.txt").c_str(), 0), 1);
    // Records in use come first and show their type; a blank line separates them from the unused
    // ones, which do not. Names are padded to 12 characters.
    EXPECT_EQ(readFile(dir + "dump.txt"),
              "Resource A.TST       , Type: TEST, size =      12, useCount =    1\n"
              "\n"
              "Resource B.TST       , size =       0, useCount =    0\n");
    Res_Free(a);

    ASSERT_EQ(Res_TrackingOn(), 1);
    EXPECT_EQ(Res_TrackingOn(), 0);
    // The two lookups of A.TST differ in case and give one tracked line. B.TST was looked up last
    // and is written first.
    Res_Get(TYPE_TEST, "A.TST");
    Res_Get(TYPE_TEST, "a.tst");
    Res_Get(TYPE_TEST, "B.TST");
    ASSERT_EQ(Res_TrackingOff((dir + "track.txt").c_str()), 1);
    EXPECT_EQ(readFile(dir + "track.txt"), std::to_string(TYPE_TEST) + " B.TST\n" + std::to_string(TYPE_TEST) + " A.TST\n");
    EXPECT_EQ(Res_TrackingOff((dir + "track.txt").c_str()), 0);
    EXPECT_NE(printed().find("Tracking not enabled!\n"), std::string::npos);

    ASSERT_EQ(Res_SetLoadLog((dir + "load.txt").c_str()), 1);
    // The load line keeps the name as the caller wrote it, while the freed line shows the
    // upper-case name.
    intptr_t c = Res_Alloc(TYPE_TEST, "c.tst");
    Res_Free(c);
    // Passing null ends the log before the file is read back.
    Res_SetLoadLog(nullptr);
    EXPECT_EQ(readFile(dir + "load.txt"),
              "Resource <c.tst       > loaded:        0 bytes\nResource <C.TST       > freed\n");
}

TEST_F(ResTest, LifeCycleMessages)
{
    ModuleServices other = services();
    // SetUp has already initialized and started the module, so both calls here are repeats and
    // must return 1. The output is compared as a whole, so any extra line would fail the test.
    EXPECT_EQ(Res_SysInitialize(&other, nullptr), 1);
    EXPECT_EQ(printed(), "Initialize: Resource System (Fail)\n"
                         "Res_SysInitialize: Attempt to reinitialize Resource system\n");
    printed().clear();
    EXPECT_EQ(Res_SysStartup(), 1);
    EXPECT_EQ(printed(), "Startup: Res System (Fail)\nRes_SysStartup: Attempt to restart Res system\n");
}
