// The player's part of its actor in a saved game: the record's changing
// fields and the inventory slot by slot, read back over a fresh record built
// from the same character descriptor.
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ModuleLife.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"
#include "world/Actor.h"

namespace {

// The transfer function works in both directions: it writes the bytes at the pointer or fills
// them, and returns non-zero on failure. This lets the helpers below serve saving and restoring
// with the same code.
int save_U8(SaveTransferFunc t, uint8_t* v)
{
    return t(v, 1);
}

int save_U16(SaveTransferFunc t, uint16_t* v)
{
    uint8_t b[2];
    // Needed for saving; when restoring, the transfer overwrites these bytes, and the read below
    // then gives the new value instead of the old one.
    ByteOrder_PutU16(b, *v);
    if (t(b, 2) != 0)
        return 1;
    *v = ByteOrder_GetU16(b);
    return 0;
}

int save_U32(SaveTransferFunc t, uint32_t* v)
{
    return ModuleLife_TransferDword(t, v);
}

// Goes through the float's bit pattern, so the value is kept exactly. On failure *v is untouched.
int save_F32(SaveTransferFunc t, float* v)
{
    uint32_t bits;
    std::memcpy(&bits, v, sizeof bits);
    if (save_U32(t, &bits) != 0)
        return 1;
    std::memcpy(v, &bits, sizeof bits);
    return 0;
}

int save_I32(SaveTransferFunc t, int32_t* v)
{
    uint32_t u = uint32_t(*v);
    if (save_U32(t, &u) != 0)
        return 1;
    *v = int32_t(u);
    return 0;
}

// A string as a length byte and the characters. Reading, a length that
// does not fit the field fails the restore: the stream is not ours.
int save_String(SaveTransferFunc t, char* text, size_t size, bool saving)
{
    uint8_t length = saving ? uint8_t(strnlen(text, size - 1)) : 0;
    if (t(&length, 1) != 0)
        return 1;
    // A length equal to size would leave no room for the terminator: a field of 16 bytes takes at
    // most 15 characters.
    if (!saving && length >= size)
        return 1;
    if (length && t(text, length) != 0)
        return 1;
    text[length] = 0;
    return 0;
}

// Everything after the descriptor name, in both directions.
int save_Fields(SaveTransferFunc t, PlayerRecord* p, bool saving)
{
    // The order of these calls is the layout of the stream, so changing it makes existing saves
    // unreadable.
    int r = 0;
    r |= save_F32(t, &p->jumpPeak);
    r |= save_F32(t, &p->health);
    r |= save_F32(t, &p->stamina);
    r |= save_U16(t, &p->autoAimPitch);
    r |= save_U16(t, &p->autoAimYaw);
    r |= save_F32(t, &p->pitchReturnTimer);
    r |= save_F32(t, &p->underwaterTime);
    r |= save_F32(t, &p->slopeSpeed);
    r |= save_U32(t, &p->playerFlags);
    r |= save_U16(t, &p->bodyYaw);
    // When restoring, playerFlags has just come from the stream and decides whether mine car data
    // follows, so a failed read has to stop here.
    if (r)
        return 1;
    if (p->playerFlags & PLR_IN_MINECAR) {
        if (saving && Player_hooks.mineCarSave)
            r |= Player_hooks.mineCarSave(t, p->pMineCar);
        else if (!saving && Player_hooks.mineCarRestore)
            r |= Player_hooks.mineCarRestore(t, p->pMineCar);
    }
    r |= save_U8(t, &p->cloakOn);
    r |= save_U8(t, &p->cloakShown);
    r |= save_U8(t, &p->starOn);
    r |= save_U8(t, &p->starShown);
    r |= save_I32(t, &p->currentItem);
    r |= save_I32(t, &p->currentWeapon);
    r |= save_I32(t, &p->itemCursor);
    r |= save_U8(t, &p->selectingItem);
    return r ? 1 : 0;
}

int32_t save_SlotOrZero(int32_t slot)
{
    return slot >= PLAYER_FIRST_SLOT && slot <= PLAYER_LAST_SLOT ? slot : 0;
}

}  // namespace

int Player_SaveActorData(SaveTransferFunc transfer, const Level*, PlayerRecord* p)
{
    if (!p)
        return 1;
    uint8_t identity = uint8_t(p->identity);
    int r = save_U8(transfer, &identity);
    r |= save_String(transfer, p->descriptorName, sizeof p->descriptorName, true);
    r |= save_Fields(transfer, p, true);
    // Each slot is a presence byte, followed by the item only when that byte is 1. The loop ends
    // at the first failure.
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT && !r; ++s) {
        uint8_t present = p->slots[s] ? 1 : 0;
        r |= save_U8(transfer, &present);
        if (present)
            r |= Inv_SaveItem(transfer, p->slots[s]);
    }
    r |= save_String(transfer, p->costumeName, sizeof p->costumeName, true);
    return r ? 1 : 0;
}

int Player_RestoreActorData(SaveTransferFunc transfer, const Level*, Actor* actor, void** pLogicData)
{
    if (pLogicData)
        *pLogicData = nullptr;
    uint8_t identity = 0;
    char descriptor[PLAYER_NAME_SIZE];
    // Read into locals before anything is replaced: if this fails, the current player is still in
    // place.
    if (save_U8(transfer, &identity) != 0 ||
        save_String(transfer, descriptor, sizeof descriptor, false) != 0)
        return 1;
    if (PlayerRecord* old = Player_GetCurrent()) {
        if (old->pActor)
            Player_DetachActor(old);
        Player_Free(old);
    }
    PlayerRecord* p = Main_StartPlayer(descriptor, char(identity));
    if (!p)
        return 1;
    // Handed out before the rest is read, so the caller has the record even when a later step
    // fails.
    if (pLogicData)
        *pLogicData = p;
    Actor_ClearLogic(actor);
    Player_AttachActor(p, actor);
    Player_SetCurrent(p);
    // The fresh record is emptied before its slots are filled from the stream.
    Player_ClearInventory(p, 0);
    if (save_Fields(transfer, p, false) != 0)
        return 1;
    int r = 0;
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT && !r; ++s) {
        uint8_t present = 0;
        r |= save_U8(transfer, &present);
        if (r || !present)
            continue;
        MHANDLE h = nullptr;
        r |= Inv_RestoreItem(transfer, &h);
        p->slots[s] = h;
    }
    r |= save_String(transfer, p->costumeName, sizeof p->costumeName, false);
    // Selections from the stream name slots that hold items, or none.
    p->currentItem = save_SlotOrZero(p->currentItem);
    p->currentWeapon = save_SlotOrZero(p->currentWeapon);
    p->itemCursor = save_SlotOrZero(p->itemCursor);
    // The range check above has to come first, because the number is used as an index here. A
    // selection of an empty slot becomes 0.
    if (p->currentItem && !p->slots[p->currentItem])
        p->currentItem = 0;
    if (p->currentWeapon && !p->slots[p->currentWeapon])
        p->currentWeapon = 0;
    // The negated test also catches NaN, for which <= is false. A health of 25 becomes 10; lower
    // values stay.
    if (!(p->health <= 10.0f))
        p->health = 10.0f;
    // Anything outside the range, or NaN, becomes 100, so -5 gives 100 and not 0.
    if (!(p->stamina >= 0.0f && p->stamina <= 100.0f))
        p->stamina = 100.0f;
    actor->logicData = p;
    if (p->playerFlags & PLR_LAMP_ON) {
        // The flag is cleared first so that the toggle starts from an unlit lamp.
        p->playerFlags &= ~uint32_t(PLR_LAMP_ON);
        Player_ToggleLamp(p);
    }
    // A failed slot or costume name is reported only here, after the selections, health and
    // stamina were brought into range.
    return r ? 1 : 0;
}
