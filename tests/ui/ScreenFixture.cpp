/*
 * Stands in for the game behind the status display: one shared fake player answers the display's
 * hooks, so a test changes fake() and the next frame sees it. SetUp resets that player and
 * installs the hooks, then the test calls openScreen before any frame or draw. After that, frame
 * moves the clock and runs the display's logic, while draw paints the result into a buffer.
 * TearDown undoes this in roughly the reverse order.
 */
#include "tests/ui/ScreenFixture.h"

#include "tools/WaxWriter.h"

namespace ui_test {

FakePlayer& fake()
{
    static FakePlayer f;
    return f;
}

std::vector<uint8_t> hudCostume(const std::string& kind)
{
    WaxDesc desc;
    // A failed build is reported but does not stop the test, since a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(HudArt_Build(kind, &desc)) << kind;
    return WaxWriter_Build(desc);
}

namespace {

int fake_ReadPlayer(void*, ScreenPlayer* out)
{
    *out = fake().p;
    return 0;
}

// Returns 0 on success and 1 for an empty slot, in which case *out is left untouched.
int fake_ReadItem(void*, int32_t slot, ScreenItem* out)
{
    auto it = fake().items.find(slot);
    if (it == fake().items.end())
        return 1;
    *out = it->second.item;
    return 0;
}

int fake_ReadWeapon(void*, int32_t slot, ScreenWeapon* out)
{
    auto it = fake().weapons.find(slot);
    if (it == fake().weapons.end())
        return 1;
    *out = it->second;
    return 0;
}

// A miss gives 0, so slot 0 cannot hold an item that must be found. Of items with equal names the
// lowest slot wins, as the map is ordered.
int32_t fake_FindItem(void*, const char* name)
{
    for (auto& [slot, item] : fake().items)
        if (item.name == name)
            return slot;
    return 0;
}

int32_t fake_FindItemOfClass(void*, const char* kind, int32_t n)
{
    // n drops only on items of the right kind. With matches in slots 9, 10 and 11, n = 1 passes
    // over 9 and returns 10.
    for (auto& [slot, item] : fake().items)
        if (item.kind == kind && n-- == 0)
            return slot;
    return 0;
}

int32_t fake_Count(void*)
{
    int32_t n = 0;
    for (auto& [slot, item] : fake().items)
        n += item.item.noShow ? 0 : 1;
    return n;
}

int32_t fake_Next(void*, int32_t slot)
{
    // Slots come in ascending order, so the first match is the nearest. The end is reported as -1,
    // not 0 as in the find functions.
    for (auto& [s, item] : fake().items)
        if (s > slot && !item.item.noShow)
            return s;
    return -1;
}

int32_t fake_Prev(void*, int32_t slot)
{
    int32_t found = -1;
    // Each later match replaces the earlier one: from slot 11, with 9 and 10 filled, found ends at
    // 10.
    for (auto& [s, item] : fake().items)
        if (s < slot && !item.item.noShow)
            found = s;
    return found;
}

}  // namespace

void ScreenTest::SetUp()
{
    UiTest::SetUp();
    fake() = FakePlayer{};
    Wax_SysInitialize(&uiServices(), nullptr);
    Wax_SysStartup();
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    Task_SysInitialize(&uiServices(), nullptr);
    Task_SysStartup();
    ScreenHooks_Reset();
    Map_ResetState();
    ScreenGameHooks& g = ScreenGame_hooks;
    g.localPlayer = [] { return static_cast<void*>(&fake()); };
    g.readPlayer = fake_ReadPlayer;
    g.readItem = fake_ReadItem;
    g.readWeapon = fake_ReadWeapon;
    g.findItem = fake_FindItem;
    g.findItemOfClass = fake_FindItemOfClass;
    g.countItems = fake_Count;
    g.nextItemSlot = fake_Next;
    g.prevItemSlot = fake_Prev;
    g.setItemCursor = [](void*, int32_t slot) { fake().p.itemCursor = slot; };
    g.setStripShown = [](void*, int shown) { fake().p.stripShown = uint8_t(shown); };
    g.getMapMode = [](void*) { return fake().mapMode; };
    g.setMapMode = [](void*, int mode) { fake().mapMode = mode; };
    g.getMapFlags = [](void*) { return fake().mapFlags; };
    g.setMapFlags = [](void*, uint32_t flags) { fake().mapFlags = flags; };
    g.scopeOn = [] { return fake().scope; };
    g.reloading = [] { return fake().reloading; };
    ScreenShellHooks& s = ScreenShell_hooks;
    s.gameFlags = [] { return fake().gameFlags; };
    // Bits are cleared before they are set, so a bit named in both masks ends up set.
    s.setGameFlags = [](uint32_t set, uint32_t clear) { fake().gameFlags = (fake().gameFlags & ~clear) | set; };
    s.gameType = [] { return fake().gameType; };
    s.gameClass = [] { return fake().gameClass; };
    s.cheatFlags = [] { return fake().cheats; };
    s.setBorderRedraw = [](int32_t n) { fake().border = n; };
    s.borderRedraw = [] { return fake().border; };
    s.setScopePosition = [](int32_t x, int32_t y) {
        fake().scopeX = x;
        fake().scopeY = y;
    };
    // The actor and the player point at each other. This has to follow the reset of fake() above,
    // which would wipe p.actor.
    actor.logicData = &fake();
    fake().p.actor = &actor;
    fake().p.health = 10.0f;
    fake().p.percentage = 100.0f;
    fake().p.timerLimit = 30.0f;
    view.cameraActor = &actor;
    // Copied once: a test that changes viewBox later leaves these at 640 x 440.
    view.winWidth = viewBox.width;
    view.winHeight = viewBox.height;
}

void ScreenTest::openScreen(const std::string& localMsg)
{
    for (const char* kind : {"interfac", "intheart", "numbers", "hbadge", "croshair", "sheriff"})
        put(std::string(kind) + ".nwx", hudCostume(kind));
    put("gun.nwx", hudCostume("weapon"));
    put("thing.nwx", hudCostume("item"));
    startModules(localMsg);
    Wax_SysInitialize(&uiServices(), nullptr);
    Task_SysInitialize(&uiServices(), nullptr);
    ASSERT_EQ(Screen_SysInitialize(&uiServices(), nullptr), 0);
    ASSERT_EQ(Screen_SysStartup(), 0);
    ASSERT_EQ(Screen_SysOpen(), 0) << content_test::printed();
    // Reached only if the three calls above succeed; otherwise TearDown leaves the Screen module
    // alone.
    screenOpen = true;
    itemCostume = Res_Alloc(ResType("WAXF"), "thing.nwx");
    ASSERT_NE(itemCostume, 0);
}

void ScreenTest::frame(uint32_t ms)
{
    world().now += ms;
    Screen_Draw(&view, &screen, &viewBox);
}

void ScreenTest::draw(std::vector<uint8_t>& buffer)
{
    // Cleared on each call, so any nonzero pixel was painted by this call and a skipped repaint
    // shows as zeros.
    buffer.assign(size_t(screen.width) * size_t(screen.height), 0);
    Bitmap bitmap{};
    bitmap.bits = buffer.data();
    bitmap.width = screen.width;
    bitmap.height = screen.height;
    bitmap.bytesPerPixel = 1;
    Screen_DrawCrosshair(&view, &bitmap, &screen, &viewBox);
    Screen_DrawInventory(&view, &bitmap, &screen, &viewBox);
}

void ScreenTest::TearDown()
{
    if (itemCostume)
        Res_Free(itemCostume);
    // A test that closes Screen itself must clear screenOpen, because a second Screen_SysClose
    // fails.
    if (screenOpen) {
        Screen_SysClose();
        Screen_SysShutdown();
        Screen_SysTerminate();
    }
    Map_SysClose();
    Map_ResetState();
    ScreenHooks_Reset();
    Task_SysShutdown();
    Wax_SysShutdown();
    UiTest::TearDown();
}

}  // namespace ui_test
