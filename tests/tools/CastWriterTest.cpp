// The enemy cast table: rows into item descriptors (key types from the
// written values) and costumes with every chor an enemy kind plays; a row
// that cannot be read names its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/CastWriter.h"
#include "tools/WaxWriter.h"

namespace {

TEST(CastWriter, ARowBecomesAnItemDescriptorWithTypedKeys)
{
    std::vector<CastRow> rows;
    std::string error;
    ASSERT_TRUE(CastWriter_Read("# a comment\n\n"
                                "fuse Fuse_New rust 1.1 HEALTH=4.0 AGGRESSIVENESS=5 THROW_ITEM=pdynam.itm "
                                "WEAPON=shotgun DROP_ITEM=NULL # the dynamiter\n",
                                &rows, &error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(CastWriter_Item(rows[0]), "ITEM 1.0\nNAME fuse\nFUNC Fuse_New\nANIM fuse.nwx\nDATA 5\n"
                                        "FLOAT HEALTH 4.0\nINT AGGRESSIVENESS 5\nSTR THROW_ITEM pdynam.itm\n"
                                        "STR WEAPON shotgun\nSTR DROP_ITEM NULL\n");
}

TEST(CastWriter, RowsThatCannotBeReadNameTheirLine)
{
    const struct {
        const char* table;
        const char* error;
    } cases[] = {
        {"pike Pike_New moss\n", "line 1: cannot read <pike Pike_New moss>"},
        {"pike Pike_New moss big\n", "line 1: cannot read <pike Pike_New moss big>"},
        {"pike Pike_New moss 0\n", "line 1: cannot read <pike Pike_New moss 0>"},
        {"pike Pike_New moss 1.0 HEALTH\n", "line 1: cannot read <pike Pike_New moss 1.0 HEALTH>"},
        {"pike Pike_New moss 1.0 =3\n", "line 1: cannot read <pike Pike_New moss 1.0 =3>"},
        {"pike Pike_New moss 1.0 HEALTH=\n", "line 1: cannot read <pike Pike_New moss 1.0 HEALTH=>"},
        // Names longer than the game's eight-letter resource names.
        {"\ndynamiter Dynamite_New rust 1.0\n", "line 2: cannot read <dynamiter Dynamite_New rust 1.0>"},
        {"pike Pike_New moss 1.0\npike Rook_New stone 1.0\n", "line 2: pike comes twice"},
    };
    for (const auto& c : cases) {
        std::vector<CastRow> rows;
        std::string error;
        EXPECT_FALSE(CastWriter_Read(c.table, &rows, &error)) << c.table;
        EXPECT_EQ(error, c.error) << c.table;
    }
}

// Every row of the shipped table makes a costume with the 36 chors of the
// enemy kinds (the burst's shot 34 fires, its rest 35 stands) in the row's
// size.
TEST(CastWriter, EveryCharacterOfTheShippedTableHasItsCostume)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(MR_SOURCE_DIR "/data/cast.txt", "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = fgetc(f)) != EOF;)
        bytes.push_back(uint8_t(c));
    fclose(f);
    std::vector<CastRow> rows;
    std::string error;
    ASSERT_TRUE(CastWriter_Read(std::string(bytes.begin(), bytes.end()), &rows, &error)) << error;
    EXPECT_EQ(rows.size(), 21u);
    for (const CastRow& row : rows) {
        WaxDesc desc;
        ASSERT_TRUE(WaxWriter_Compile(CastWriter_Costume(row), &desc, &error)) << row.name << ": " << error;
        ASSERT_EQ(desc.chors.size(), 36u) << row.name;
        EXPECT_FLOAT_EQ(desc.scale, row.scale) << row.name;
        EXPECT_NE(desc.chors[34].script, desc.chors[35].script) << row.name;
        EXPECT_EQ(desc.chors[35].script, desc.chors[0].script) << row.name;
    }
}

}  // namespace
