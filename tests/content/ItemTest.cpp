/*
 * Checks how item files are parsed, how their data fields are fetched by key, how a preload list
 * is checksummed and how the item module's save section is read back. Each case writes a small
 * text file into the mounted scratch folder and, where an item is needed, has the resource layer
 * load it through the registered handler. Results are then judged from three sides: the returned
 * handle, a copy of the locked item block and the text the module printed. Printed text builds up
 * over a test, so cases that look for a message clear it first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/Item.h"
#include "tests/content/ContentTest.h"

using namespace content_test;

namespace {

class ItemTest : public ContentTest {
protected:
    MHANDLE load(const std::string& name, const std::string& text)
    {
        // put scans the folder again after writing, so the name is known to the resource layer
        // before it is asked for.
        put(name, text);
        return reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), name.c_str()));
    }
    ItemBlock block(MHANDLE h)
    {
        // The block is copied while locked, so its name, checksum and other header fields can
        // still be read after the unlock.
        ItemBlock copy = *static_cast<ItemBlock*>(phs.handleLock(h));
        phs.handleUnlock(h);
        return copy;
    }
};

TEST_F(ItemTest, FieldsAreReadBackWithoutRegardToCase)
{
    // DATA 5 counts the repeated key as a field of its own, but neither the blank line nor the
    // indentation. NAME, ANIM and STR values come back in upper case, while FUNC keeps its
    // spelling.
    MHANDLE h = load("door.itm",
                     "# a door\n"
                     "ITEM 1.0\n"
                     "  NAME door\n"
                     "FUNC Inv_Object\n"
                     "ANIM door.nwx\n"
                     "DATA 5\n"
                     "  INT count 3\n"
                     "  FLOAT Speed 2.5\n"
                     "  STR sound door1.wav\n"
                     "\n"
                     "  INT COUNT 7\n"
                     "  FLOAT ratio 0.25\n");
    ASSERT_NE(h, nullptr) << printed();
    ItemBlock b = block(h);
    EXPECT_STREQ(b.name, "DOOR");
    EXPECT_STREQ(b.func, "Inv_Object");
    EXPECT_STREQ(b.anim, "DOOR.NWX");
    // There is no PRELOAD: line in this file, so the checksum stays 0.
    EXPECT_EQ(b.checksum, 0u);

    int32_t i = -1;
    float f = -1;
    char text[16];
    EXPECT_EQ(Item_GetDataInt(h, "Count", &i), 0);
    EXPECT_EQ(i, 7) << "the later of two equal keys wins";
    EXPECT_EQ(Item_GetDataFloat(h, "speed", &f), 0);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_EQ(Item_GetDataStr(h, "Sound", text, sizeof text), 0);
    EXPECT_STREQ(text, "DOOR1.WAV");
    // A field of another kind is found and delivers the getter's zero.
    EXPECT_EQ(Item_GetDataInt(h, "RATIO", &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Item_GetDataStr(h, "COUNT", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // An absent key: 1 and the zero.
    i = 5;
    EXPECT_EQ(Item_GetDataInt(h, "MISSING", &i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Res_Free(intptr_t(h)), 1);
}

TEST_F(ItemTest, TextCopyIsAlwaysTerminated)
{
    MHANDLE h = load("t.itm", "ITEM 1.0\nDATA 1\nSTR KEY abcdefgh\n");
    ASSERT_NE(h, nullptr);
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    // A size of 5 holds four characters and the terminator, so abcdefgh is cut to ABCD and indexes
    // 0 to 4 are used.
    EXPECT_EQ(Item_GetDataStr(h, "KEY", buffer, 5), 0);
    EXPECT_STREQ(buffer, "ABCD");
    EXPECT_EQ(buffer[5], 'x') << "nothing is written past the size";
    EXPECT_EQ(Item_GetDataStr(h, "KEY", buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    Res_Free(intptr_t(h));
}

TEST_F(ItemTest, DataCountsAndUnknownLinesAreReported)
{
    struct Case {
        const char* text;
        const char* key;      // a field that must exist
        const char* warning;  // a line that must be printed
    };
    // The number reported is the DATA count less the field lines read: 3 - 2 gives 1, -1 - 3 gives
    // -4, and the lowest 32-bit count less 2 gives -2147483650, which needs a wider type. The
    // BOGUS line must not keep the field after it from being read.
    const Case cases[] = {
        {"ITEM 1.0\nDATA 3\nINT A 1\nINT B 2\n", "B", "1 fields in item data field unfilled"},
        {"ITEM 1.0\nDATA -1\nINT A 1\nINT B 2\nFLOAT C 3\n", "C", "-4 fields in item data field unfilled"},
        // The lowest count counts down without wrapping: every line is a field.
        {"ITEM 1.0\nDATA -2147483648\nINT A 1\nSTR B x\n", "B", "-2147483650 fields in item data field unfilled"},
        {"ITEM 1.0\nDATA 2\nINT A 1\nBOGUS 4\nINT B 2\n", "B", "Unknown directive in Item Data field"},
        {"ITEM 1.0\nWHAT now\nDATA 1\nINT A 1\n", "A", "Unknown directive in Item file"},
        {"ITEM 1.0\nNAME abcdefghijklmnopqrstuvwxyz0123456789\nDATA 1\nINT A 1\n", "A",
         "Name exceeds max size of 32 in item case.itm, Name truncated."},
    };
    for (const Case& c : cases) {
        printed().clear();
        MHANDLE h = load("case.itm", c.text);
        ASSERT_NE(h, nullptr) << c.text;
        int32_t v;
        EXPECT_EQ(Item_GetDataInt(h, c.key, &v), 0) << c.text;
        EXPECT_NE(printed().find(c.warning), std::string::npos) << c.text << printed();
        ItemBlock b = block(h);
        EXPECT_LE(strlen(b.name), 32u);
        Res_Free(intptr_t(h));
        // Each pass reuses the name case.itm, so loaded resources are purged before other text is
        // stored under it.
        Res_PurgeAll();
    }
}

TEST_F(ItemTest, BadHeadersAreRefused)
{
    // The version has to be written in full: ITEM 1 is refused although ITEM 1.0 loads.
    const char* cases[] = {"ITEM 2.0\nDATA 0\n", "ITEMS\n", "", "# only a comment\n", "ITEM 1\n"};
    for (const char* text : cases) {
        printed().clear();
        EXPECT_EQ(load("bad.itm", text), nullptr) << text;
        EXPECT_NE(printed().find("Item_LoadItem: "), std::string::npos) << text;
        Res_PurgeAll();
    }
    printed().clear();
    EXPECT_EQ(Res_Alloc(ResType("ITEM"), "absent.itm"), 0);
    EXPECT_EQ(printed().find("item_LoadItemFile: Loading"), std::string::npos);
}

TEST_F(ItemTest, PreloadChecksumIgnoresWhiteSpaceAndStaysInsideTheContent)
{
    // A list line is the resource type as a signed 32-bit decimal number, a space and the file
    // name.
    const std::string list = std::to_string(int32_t(ResType("ITEM"))) + " a.itm\n" +
                             std::to_string(int32_t(ResType("PHYS"))) + " b.phy\n";
    put("pre.lst", list);
    put("a.itm", "ITEM 1.0\nNAME a\n");
    put("b.phy", "PHYS 1.0\nMAX_VEL: 4\n");
    const uint32_t first = Item_ChecksumFileList("pre.lst");
    EXPECT_NE(first, uint32_t(ITEM_CHECKSUM_SEED));

    put("a.itm", "ITEM   1.0\r\n\n  NAME\ta\n");
    EXPECT_EQ(Item_ChecksumFileList("pre.lst"), first) << "white space does not count";
    put("b.phy", "PHYS 1.0\nMAX_VEL: 5\n");
    EXPECT_NE(Item_ChecksumFileList("pre.lst"), first);

    // A missing file leaves the sum as it was; so does a name with a path.
    uint32_t sum = 1234;
    item_ChecksumFile("nothere.itm", &sum);
    EXPECT_EQ(sum, 1234u);
    writeFile("outside.itm", "ITEM 1.0\n");
    item_ChecksumFile("../outside.itm", &sum);
    // This file does exist inside the mounted folder, so it is the path in the name that rules it
    // out.
    item_ChecksumFile((dir + "a.itm").c_str(), &sum);
    EXPECT_EQ(sum, 1234u);
    EXPECT_EQ(Item_ChecksumFileList("nothere.lst"), uint32_t(ITEM_CHECKSUM_SEED));

    // The item file's PRELOAD: line stores the list's checksum.
    MHANDLE h = load("p.itm", "ITEM 1.0\nPRELOAD: pre.lst\n");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(block(h).checksum, Item_ChecksumFileList("pre.lst"));
    Res_Free(intptr_t(h));
}

TEST_F(ItemTest, SaveSectionIsTheHeaderAlone)
{
    // The two callbacks capture nothing, so what they share has to be static; it is reset by hand
    // because statics outlive one run of the test.
    static std::vector<uint8_t> bytes;
    static size_t at;
    bytes.clear();
    auto write = [](void* b, uint32_t n) {
        bytes.insert(bytes.end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + n);
        return 0;
    };
    auto read = [](void* b, uint32_t n) {
        if (at + n > bytes.size())
            return 1;
        memcpy(b, bytes.data() + at, n);
        at += n;
        return 0;
    };
    ASSERT_EQ(Item_SysSave(write), 0);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ItmB");
    at = 0;
    EXPECT_EQ(Item_SysRestore(read), 0);
    // Byte 4 is the first one after the four-letter tag. Changing it must make the restore fail
    // even though the tag and the length still fit.
    bytes[4] = 2;
    at = 0;
    EXPECT_EQ(Item_SysRestore(read), 1);
}

}  // namespace
