// The pump works (data/levels/works.lvd), the demo mission's third level,
// played by the program itself: headless `mr -dev 1 -rcp works.rcs` (a
// mission of the works alone, so that its end goes to the level's summary)
// on the fixed game clock, a scripted player walking the gallery east room
// by room.
// In developer mode the program logs the level machinery's trace (a trigger
// fired on an event, a message reached an elevator, an elevator reached a
// stop or played a sound), so each room's checks read what its machinery did
// from the log. The checks are grouped by room in one table; a failing check
// names its room.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

using mrrun::KeyScript;

enum : int {
    KEY_UP = 0x48, KEY_DOWN = 0x50, KEY_SPACE = 0x39, KEY_CENTER = 0x4C, KEY_ENTER = 0x1C, KEY_ESCAPE = 0x01,
    KEY_A = 0x1E, KEY_B = 0x30, KEY_PGDN = 0x51, KEY_0 = 0x0B, KEY_2 = 0x03, KEY_5 = 0x06, KEY_8 = 0x09, KEY_9 = 0x0A, KEY_CTRL = 0x1D,
};

// The walk, on 40 ms passes. Walking east the player covers 1.28 units a
// pass and coasts 7.04 units after the key is let go.
enum : int { kAfterLoad = 140 };   // the passes the save and the load take
enum : int { kFight = 300 };       // the passes the Gatling fires into the pen
std::string WorksScript()
{
    KeyScript s(40);
    // Through the engine hall, the door hall and the crossing room, to a
    // stop before the east wall of the first used switch.
    s.At(20).Hold({KEY_UP}, 127);
    s.At(165).Tap(KEY_SPACE);   // the switch: used twice, each switch room
    s.At(175).Tap(KEY_SPACE);
    s.At(185).Hold({KEY_UP}, 10);
    s.At(205).Tap(KEY_SPACE);
    s.At(215).Tap(KEY_SPACE);
    s.At(225).Hold({KEY_UP}, 10);
    s.At(245).Tap(KEY_SPACE);
    s.At(255).Tap(KEY_SPACE);
    // The game saved in the middle: Escape, "Save game" (the fifth
    // choice), slot 7, "ab", Enter; then loaded: Escape, "Load game" (the
    // sixth), slot 7, Enter. The rest is played from the loaded game.
    // Taps Down `downs` times from the pass given.
    auto down = [&s](long pass, int downs) -> KeyScript& {
        s.At(pass);
        for (int i = 0; i < downs; ++i)
            s.Tap(KEY_DOWN);
        return s;
    };
    s.At(270).Tap(KEY_ESCAPE);
    down(274, 4).Tap(KEY_ENTER);
    down(290, 7).Tap(KEY_A).Tap(KEY_B).Tap(KEY_ENTER);
    s.At(330).Tap(KEY_ESCAPE);
    down(334, 5).Tap(KEY_ENTER);
    down(350, 7).Tap(KEY_ENTER);
    const int o = kAfterLoad;
    // Through the relay room onto the plate; the plate is used, and the
    // player rides it up (a look-ahead key logs the place).
    s.At(o + 265).Hold({KEY_UP}, 27);
    s.At(o + 305).Tap(KEY_SPACE);
    s.At(o + 330).Tap(KEY_CENTER);
    // Off the plate into the picture room (its film plays as the player
    // steps in), on into the valve room; a use there takes him down into the
    // valve chamber, where he walks east into its outlet and comes back.
    s.At(o + 370).Hold({KEY_UP}, 6);
    s.At(o + 400).Hold({KEY_UP}, 6);
    s.At(o + 430).Hold({KEY_UP}, 6);
    s.At(o + 460).Tap(KEY_SPACE);
    s.At(o + 500).Hold({KEY_UP}, 10);
    // Into the store yard, over the key lying there, to the door east of
    // it: the key is used on the door (Enter uses the current item) and used
    // again, when it is gone.
    s.At(o + 560).Hold({KEY_UP}, 20);
    s.At(o + 600).Tap(KEY_ENTER);
    s.At(o + 640).Tap(KEY_ENTER);
    // Through the door into the pump room, to a stop before the valve wheel
    // in its east doorway: the wheel is used twice.
    s.At(o + 700).Hold({KEY_UP}, 12);
    s.At(o + 740).Tap(KEY_SPACE);
    s.At(o + 760).Tap(KEY_SPACE);
    // On into the gauge room, to a stop before its glass pane; the pistol
    // picked up in the gate room is taken in hand (2) and fired at the pane.
    s.At(o + 780).Hold({KEY_UP}, 4);
    s.At(o + 800).Tap(KEY_2);
    s.At(o + 830).Hold({KEY_CTRL}, 1);
    s.At(o + 850).Tap(KEY_CENTER);
    // Through the broken pane, over the niche behind it, across the pump hall
    // and the arms yard (the three guns and the valve wheel picked up on the
    // way) to a stop before the pad's edge.
    s.At(o + 860).Hold({KEY_UP}, 45);
    s.At(o + 910).Tap(KEY_CENTER);
    s.At(o + 960).Hold({KEY_UP}, 9);
    // Each gun taken in hand and fired once: the double-barrelled shotgun
    // (5), the sawed-off (8), the Gatling (9, held: one cartridge a turn).
    s.At(o + 1000).Tap(KEY_5);
    s.At(o + 1030).Hold({KEY_CTRL}, 1);
    s.At(o + 1060).Tap(KEY_8);
    s.At(o + 1090).Hold({KEY_CTRL}, 1);
    s.At(o + 1120).Tap(KEY_9);
    s.At(o + 1150).Hold({KEY_CTRL}, 10);
    // The Gatling kept firing through the pad's window into the rustlers'
    // pen until the hiding boss shows himself and shoots.
    s.At(o + 1170).Hold({KEY_CTRL}, kFight);
    const int f = o + kFight;
    // The Gatling put away (while it is drawn the rider cannot walk), the
    // hatch at the pad's edge used: down into the valve chamber, east into
    // its outlet and back; then onto the pad, less than ten seconds after
    // the chamber's end: the level's end is taken all the same, and the
    // level's summary follows; Escape ends its waits.
    s.At(f + 1170).Tap(KEY_0);
    // The pistol fired down at the pad: the shot lands on it.
    s.At(f + 1180).Tap(KEY_2);
    s.At(f + 1182).Hold({KEY_PGDN}, 20);
    s.At(f + 1215).Hold({KEY_CTRL}, 2);
    s.At(f + 1225).Tap(KEY_CENTER);
    s.At(f + 1226).Tap(KEY_SPACE);
    s.At(f + 1265).Hold({KEY_UP}, 10);
    s.At(f + 1305).Tap(KEY_CENTER);
    s.At(f + 1306).Hold({KEY_UP}, 10);
    for (int i = 0; i < 12; ++i)
        s.At(f + 1365 + 10 * i).Tap(KEY_ESCAPE);
    return s.Text();
}

// The log of one run of the walk, made once for the whole file, in a game
// folder and a preference store of its own (the save goes beside the
// program).
const mrrun::MrResult& WorksRun()
{
    static const mrrun::MrResult run = [] {
        mrrun::OwnGame own;
        EXPECT_TRUE(own.MakeGame(mrrun::WorkDir() + "works/"));
        // A mission of the works alone, as a player would write it: its end
        // goes to the level's summary (the summary follows a level of a
        // mission, not one started by name).
        std::ofstream(own.game + "works.rcs", std::ios::binary)
            << "RCP 1.0\nNAME: The Works\nSTORY:\nBEGIN\n  LEVEL: works\nEND\n";
        return own.RunGame({.args = "-dev 1 -rcp works.rcs", .frames = 2000 + kFight + 250, .script = WorksScript()});
    }();
    return run;
}

std::string Elevator(int sector, const std::string& what)
{
    return "(D) Mech: elevator of sector " + std::to_string(sector) + " " + what + "\n";
}
std::string AtStop(int sector, int stop, const char* value)
{
    return Elevator(sector, "at stop " + std::to_string(stop) + " (" + value + ")");
}
std::string Message(int sector, int code, bool masterOff = false)
{
    return Elevator(sector, "gets message " + std::to_string(code) + (masterOff ? " (master off)" : ""));
}
// A trigger's firing on an event ("" : on any event, to count them).
std::string Fires(int sector, int wall, const std::string& event)
{
    return "(D) Mech: trigger of sector " + std::to_string(sector) +
           (wall >= 0 ? " wall " + std::to_string(wall) : std::string()) + " fires on event " + event +
           (event.empty() ? "" : "\n");
}
std::string Place(int pass, const char* where)
{
    return "(S) Main: pass " + std::to_string(pass) + ", player at " + where + "\n";
}

// One room's checks: lines that stand in the log in this order, and lines
// that stand in it an exact number of times.
struct RoomCheck {
    std::string room;
    std::vector<std::string> inOrder;
    std::vector<std::pair<std::string, size_t>> counts;
};

// Sector numbers of the level (its sectors in file order).
enum : int {
    ENGINES_FIRST_BAY = 2,
    DOORS = 19,
    CROSSROOM = 32, CROSSLIFT, ONCEROOM, ONCELIFT, FLIPROOM, FLIPLIFT, SINGLEROOM, SINGLELIFT,
    RELAY, MASTER, LOCKED, PICKER, ONESHOT, PLATE, PAD, LEDGE, CINEMA, VALVEROOM, YARD, KEYDOOR, MEDSTORE, PEN,
    PUMPROOM, GAUGES, NICHE, PUMPHALL, ARMSYARD,
    VALVE_OUTLET = 1,   // in the valve chamber
};

std::vector<RoomCheck> RoomChecks()
{
    std::vector<RoomCheck> rooms;
    // The engine hall: each bay's mover runs on its own between its two
    // stops, resting a second at each: to stop 1 and back to stop 0.
    const struct {
        const char* mover;
        const char* top;
        const char* bottom;
    } bays[] = {
        {"move_floor", "4.00", "0.00"},        {"move_ceiling", "12.00", "20.00"},
        {"move_fc", "4.00", "0.00"},           {"move_offset", "4.00", "0.00"},
        {"move_wall", "1.00", "0.00"},         {"rotate_wall", "455.00", "0.00"},
        {"scroll_wall", "16.00", "0.00"},      {"scroll_floor", "16.00", "0.00"},
        {"scroll_ceiling", "16.00", "0.00"},   {"change_light", "6.00", "31.00"},
        {"change_wall_light", "12.00", "0.00"}, {"slope_floor", "455.00", "0.00"},
        {"slope_ceiling", "455.00", "0.00"},   {"change_friction", "0.20", "1.00"},
        {"velocity_x", "2.00", "0.00"},        {"velocity_y", "2.00", "0.00"},
        {"velocity_z", "2.00", "0.00"},
    };
    int sector = ENGINES_FIRST_BAY;
    for (const auto& bay : bays) {
        rooms.push_back({std::string("engine hall, the ") + bay.mover + " bay",
                         {AtStop(sector, 1, bay.top), AtStop(sector, 0, bay.bottom)},
                         {}});
        ++sector;
    }
    // The floor lift's sounds: start and move sounds as it leaves, the stop
    // sound as it arrives, at each stop.
    rooms.push_back({"engine hall, the lift's sounds",
                     {Elevator(2, "plays its start sound"), Elevator(2, "plays its move sound"), AtStop(2, 1, "4.00"),
                      Elevator(2, "plays its stop sound"), Elevator(2, "plays its start sound"), AtStop(2, 0, "0.00"),
                      Elevator(2, "plays its stop sound")},
                     {}});

    // The door hall: stepping in (event 4) sends each bay's preset on to
    // its next stop; stepping out (event 8) fires the trigger too, but its
    // clients take the entry only. The door-mid bay holds two elevators.
    const struct {
        const char* preset;
        const char* reached;
        const char* back;   // the stop it returns to on its own; 0: it waits
    } presets[] = {
        {"basic", "4.00", nullptr},        {"basic_auto", "0.00", "6.00"},   {"inv", "12.00", nullptr},
        {"door", "20.00", "0.00"},         {"swing", "3868.00", nullptr},    {"door_inv", "0.00", "20.00"},
        {"door_mid", "0.00", "-10.00"},    {"morph_spin1", "910.00", nullptr}, {"morph_spin2", "910.00", nullptr},
        {"morph_move1", "1.00", nullptr},  {"morph_move2", "1.00", nullptr}, {"explode", "20.00", nullptr},
    };
    sector = DOORS + 1;
    for (const auto& p : presets) {
        RoomCheck check{std::string("door hall, the ") + p.preset + " bay",
                        {Fires(DOORS, -1, "0x4"), Message(sector, 2007), AtStop(sector, 1, p.reached)},
                        {{Message(sector, 2007), sector == DOORS + 7 ? 2u : 1u}}};
        if (p.back)
            check.inOrder.push_back(AtStop(sector, 0, p.back));
        rooms.push_back(check);
        ++sector;
    }
    rooms.push_back({"door hall, the door's sounds",
                     {Elevator(DOORS + 4, "plays its start sound"), AtStop(DOORS + 4, 1, "20.00"),
                      Elevator(DOORS + 4, "plays its stop sound")},
                     {}});
    rooms.push_back({"door hall, the explode bay frees itself at its last stop",
                     {},
                     {{"(D) Mech: elevator of sector 31 at stop", 1u}}});
    rooms.push_back({"door hall, its trigger on the way out",
                     {Fires(DOORS, -1, "0x4"), Fires(DOORS, -1, "0x8")},
                     {{Fires(DOORS, -1, "0x4"), 1u}, {Fires(DOORS, -1, "0x8"), 1u}}});

    // The switch rooms: a standard line trigger fires on the crossing of its
    // wall, once a crossing; a switch1 and a single fire on the first use
    // only; a toggle on each use.
    rooms.push_back({"switch room 1 (standard, crossed)",
                     {Fires(CROSSROOM, 4, "0x1"), Message(CROSSLIFT, 2007), AtStop(CROSSLIFT, 1, "3.00")},
                     {{Fires(CROSSROOM, 4, ""), 1u}}});
    rooms.push_back({"switch room 2 (switch1, used twice)",
                     {Place(165, "(169.76, 0.00, 8.00) facing 4096 in sector 34"), Fires(ONCEROOM, 4, "0x10"),
                      Message(ONCELIFT, 2007), Place(175, "(169.76, 0.00, 8.00) facing 4096 in sector 34"),
                      AtStop(ONCELIFT, 1, "3.00")},
                     {{Fires(ONCEROOM, 4, ""), 1u}, {Message(ONCELIFT, 2007), 1u}}});
    rooms.push_back({"switch room 3 (toggle, used twice)",
                     {Place(205, "(185.76, 0.00, 8.00) facing 4096 in sector 36"), Fires(FLIPROOM, 4, "0x10"),
                      Place(215, "(185.76, 0.00, 8.00) facing 4096 in sector 36"), AtStop(FLIPLIFT, 1, "3.00"),
                      Fires(FLIPROOM, 4, "0x10"), AtStop(FLIPLIFT, 0, "0.00")},
                     {{Fires(FLIPROOM, 4, ""), 2u}, {Message(FLIPLIFT, 2007), 2u}}});
    rooms.push_back({"switch room 4 (single, used twice)",
                     {Place(245, "(201.76, 0.00, 8.00) facing 4096 in sector 38"), Fires(SINGLEROOM, 4, "0x10"),
                      Place(255, "(201.76, 0.00, 8.00) facing 4096 in sector 38"), AtStop(SINGLELIFT, 1, "3.00")},
                     {{Fires(SINGLEROOM, 4, ""), 1u}, {Message(SINGLELIFT, 2007), 1u}}});

    // The game saved in the single switch room and loaded back: the player
    // stands where he stood, and the rooms after it are played from the
    // loaded game (their checks below).
    rooms.push_back({"the save in the middle and the load",
                     {Place(255, "(201.76, 0.00, 8.00) facing 4096 in sector 38"),
                      "(S) Save Game Succeded:(S) Main: pass 309, player at (201.76, 0.00, 8.00) facing 4096 in sector 38\n",
                      "(S) Restoring: Server System (S) (Success)\n", "(S) Restore/Pop Game Succeded:",
                      Place(405, "(201.76, 0.00, 8.00) facing 4096 in sector 38"), Fires(PLATE, -1, "0x10")},
                     {{"Save Game Succeded:", 3u}, {"Restore/Pop Game Succeded:", 3u}, {"Game Failed", 0u}}});

    // The relay room: the plate used (event 0x10) sends the master lift up;
    // the plate is its slave and carries the player to 6. At the master's
    // top stop its messages go out in order: the locked gate refuses a
    // move while its master is off, takes MASTER_ON and then moves; the
    // picker goes straight to its stop 2 (GOTO_STOP), where its COMPLETE
    // hold lets it leave at once for stop 0; the one-shot lift reaches its
    // TERMINATE stop and is gone, so the gate's own stop message to it
    // reaches no elevator.
    rooms.push_back({"relay room, the master and its slave",
                     {Place(445, "(239.52, 0.00, 8.00) facing 4096 in sector 45"), Fires(PLATE, -1, "0x10"),
                      Message(MASTER, 2007), AtStop(MASTER, 1, "6.00"),
                      Place(470, "(239.52, 6.00, 8.00) facing 4096 in sector 45")},
                     {{Message(MASTER, 2007), 1u}}});
    rooms.push_back({"relay room, the stop messages, MASTER_ON and MASTER_OFF",
                     {AtStop(MASTER, 1, "6.00"), Message(LOCKED, 2007, true), Message(LOCKED, 2013),
                      Message(LOCKED, 2007), Message(PICKER, 2010), Message(ONESHOT, 2007), AtStop(LOCKED, 1, "12.00")},
                     {}});
    rooms.push_back({"relay room, GOTO_STOP and the COMPLETE hold",
                     {Message(PICKER, 2010), AtStop(PICKER, 2, "4.00"), AtStop(PICKER, 0, "0.00")},
                     {{AtStop(PICKER, 1, "2.00"), 0u}}});
    rooms.push_back({"relay room, the TERMINATE hold",
                     {Message(ONESHOT, 2007), AtStop(ONESHOT, 1, "4.00")},
                     {{"(D) Mech: elevator of sector 44 ", 2u}}});

    // The picture room: stepping in plays the works' film inside the level.
    rooms.push_back({"picture room (a movie trigger)",
                     {Fires(CINEMA, -1, "0x4"), "(S) Movie_Play: playing <WORKS.FLK>\n",
                      "(S) Movie_Play: <WORKS.FLK> ended\n"},
                     {{"Movie_Play: playing <WORKS.FLK>", 1u}, {"Movie_Play: Error", 0u}}});
    // The valve room: a use pushes the running game for the valve chamber;
    // the chamber's outlet ends it and pops the game back: the player stands
    // where he stood, and the room hears the chamber's outcome (0x10000).
    rooms.push_back({"valve room (a spawned level pushed and popped)",
                     {Place(600, "(267.49, 0.00, 8.00) facing 4096 in sector 49"), Fires(VALVEROOM, -1, "0x10"),
                      "(S) Loading level file <VALVE.lvt>\n",
                      "(S) Main: state 0-6 -> 1-2\n(S) Main: pass 603, player at (4.00, 0.00, 6.00) facing 4096 in "
                      "sector 0\n",
                      Fires(VALVE_OUTLET, -1, "0x4"), "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 651\n",
                      "(S) Main: state 0-1 -> 5-1\n", "(S) Restore/Pop Game Succeded:",
                      Fires(VALVEROOM, -1, "0x10000"), Place(700, "(267.49, 0.00, 8.00) facing 4096 in sector 49")},
                     {{Fires(VALVEROOM, -1, ""), 2u}, {"Restore/Pop Game Failed", 0u}}});

    // The store yard: the key picked up on the way is used on the door's
    // trigger (it requires use number 7 and uses the key up): the door opens;
    // the second use finds no key and is refused.
    rooms.push_back({"store yard (a key that opens a door and is used up)",
                     {Place(740, "(296.29, 0.00, 8.00) facing 4096 in sector 50"), Fires(YARD, 2, "0x10"),
                      Message(KEYDOOR, 2007), Place(780, "(296.29, 0.00, 8.00) facing 4096 in sector 50"),
                      AtStop(KEYDOOR, 1, "24.00")},
                     {{Fires(YARD, 2, ""), 1u}, {Message(KEYDOOR, 2007), 1u}}});

    // The sounds: the gate room's floor clanks at the first footstep on it;
    // the pump room's point sound (on a layer of its own) starts as the
    // player comes in and stops as he leaves, in the game loaded and popped
    // back (its point sounds are read again from the object file); each use
    // of the valve wheel steps its animated texture, which plays its sound.
    rooms.push_back({"gate room, its floor sound",
                     {"(D) Mech: a footstep in sector 0 plays its floor sound\n",
                      "(S) Save Game Succeded:"},
                     {{"(D) Mech: a footstep in sector 0 plays its floor sound\n", 1u}}});
    // A floor sound after the load: the store yard's iron plates clank at
    // the footstep on them. (The pump room's floor clanks too, but the walk
    // crosses it in 13 units, a stride being 15, just after a step in the
    // store door: no stride lands on it.)
    const std::string yardStep = "(D) Mech: a footstep in sector 50 plays its floor sound\n";
    rooms.push_back({"store yard, its floor sound after the load",
                     {"(S) Restore/Pop Game Succeded:", Place(700, "(267.49, 0.00, 8.00) facing 4096 in sector 49"),
                      Place(720, "(289.25, 0.00, 8.00) facing 4096 in sector 50"), yardStep,
                      Place(740, "(296.29, 0.00, 8.00) facing 4096 in sector 50")},
                     {{yardStep, 1u}}});
    const std::string shaft = "(D) Mech: point sound at (310.00, 12.00, 8.00) ";
    rooms.push_back({"pump room, its point sound",
                     {"(S) Restore/Pop Game Succeded:", Place(840, "(296.29, 0.00, 8.00) facing 4096 in sector 50"),
                      shaft + "starts\n", Place(852, "(307.81, 0.00, 8.00) facing 4096 in sector 54"), Place(924, "(316.39, 0.00, 8.00) facing 4096 in sector 54"),
                      shaft + "stops\n", Place(940, "(321.00, 0.00, 8.00) facing 4096 in sector 55")},
                     {{shaft + "starts", 1u}, {shaft + "stops", 1u}}});
    const std::string wheel = "(D) Mech: animated texture of sector 54 wall 3 plays its sound\n";
    rooms.push_back({"pump room, the valve wheel (a toggle stepping an animated texture with sounds)",
                     {Place(880, "(314.85, 0.00, 8.00) facing 4096 in sector 54"), Fires(PUMPROOM, 3, "0x10"), wheel,
                      Place(900, "(314.85, 0.00, 8.00) facing 4096 in sector 54"), Fires(PUMPROOM, 3, "0x10"), wheel},
                     {{wheel, 2u}, {"(D) Mech: animated texture", 2u}}});

    // The gauge room: the pistol's shot at the glass pane shatters it (its
    // trigger hears the hit, once: then it is gone) and the player walks
    // through. Crossing from the niche behind it into the pump hall, a
    // trigger whose client is the system shows the works' text to everyone;
    // the niche is a secret, counted as the player enters it.
    rooms.push_back({"gauge room, a pane shattered by a shot",
                     {Place(970, "(321.00, 0.00, 8.00) facing 4096 in sector 55"), Fires(GAUGES, 4, "0x101"),
                      Place(1100, "(381.80, 0.00, 8.00) facing 4096 in sector 58")},
                     {{Fires(GAUGES, 4, ""), 1u}}});
    const std::string valvesOpen = "(D) NetPlay: shown text 950 <The valves are open: the water rises to the mesa.>\n";
    rooms.push_back({"pump hall, a system client's USER_MSG",
                     {Fires(GAUGES, 4, "0x101"), Fires(NICHE, 2, "0x1"), valvesOpen,
                      Place(1100, "(381.80, 0.00, 8.00) facing 4096 in sector 58")},
                     {{Fires(NICHE, 2, ""), 1u}, {"(D) NetPlay: shown text", 1u}}});
    auto carrying = [](const std::string& what) { return "(D) Main: carrying " + what + "\n"; };
    const std::string kArmed = "IPISTOL 1, IDBSHOT 1, ISAWED 1, IGATLING 1, IAMMO 6, ISHELLS 12, IWHEEL 1";
    rooms.push_back({"niche, a secret found",
                     {Place(1000, "(321.00, 0.00, 8.00) facing 4096 in sector 55"),
                      carrying("IPISTOL 1, IAMMO 6; kills 1/16, items 3/13, secrets 0/1"),
                      Place(1100, "(381.80, 0.00, 8.00) facing 4096 in sector 58"),
                      carrying(kArmed + ", IROUNDS 20; kills 1/16, items 12/13, secrets 1/1")},
                     {{"secrets 2/", 0u}}});
    // The pushes carry the inventory down and the pops bring back the same:
    // the pistol, its cartridges and the store key (picked up in the valve
    // room) through the valve room's push; the pistol and its cartridges
    // (the key used up on the store door) through the hatch's.
    rooms.push_back({"valve room, the same inventory after the pop",
                     {Place(600, "(267.49, 0.00, 8.00) facing 4096 in sector 49"),
                      carrying("IPISTOL 1, IAMMO 6, IKEY 1; kills 0/16, items 3/13, secrets 0/1"),
                      "(S) Restore/Pop Game Succeded:", Place(700, "(267.49, 0.00, 8.00) facing 4096 in sector 49"),
                      carrying("IPISTOL 1, IAMMO 6, IKEY 1; kills 0/16, items 3/13, secrets 0/1")},
                     {}});
    // The arms yard: every kind of the works' cast is made by its own
    // constructor (the drifter counts for no total); the hiding boss is made
    // hidden, his further placements are his hiding points; the guards'
    // marks are hiding and navigation nodes, each seeing the four.
    RoomCheck cast{"arms yard, every enemy kind", {}, {}};
    for (const char* made :
         {"SHADE is made by Shade_New, kind HidingBossStatic", "CHICKEN is made by Chicken_New, kind ChickenStatic",
          "CIVILIAN is made by Civilian_New, kind CivilianStatic", "DRIFTER is made by Generic_New, not counted",
          "MARSHAL is made by Marshal_New, kind MarshalStatic", "PIKE is made by Pike_New, kind BGYStatic",
          "TANNER is made by Tanner_New, kind BGYStatic", "ROOK is made by Rook_New, kind BGYStatic",
          "LARKIN is made by Larkin_New, kind BGYStatic", "KETCH is made by Ketch_New, kind BGYStatic",
          "VOSS is made by Voss_New, kind BGYStatic", "MABRY is made by Mabry_New, kind BGYStatic",
          "FUSE is made by Fuse_New, kind BGYStatic", "SAPPER is made by Dynamite_New, kind BGYStatic",
          "HOLLIS is made by Hollis_New, kind BGYStatic", "HOLLISB is made by Hollis_New, kind BGYStatic",
          "CROWE is made by Crowe_New, kind BossBStatic", "DRUMMOND is made by BGY_New, kind BGYStatic",
          "MARROW is made by Marrow_New, kind BossBStatic", "GUNNER is made by Gatling_New, kind BossCStatic"}) {
        cast.inOrder.push_back("(D) Enemy: " + std::string(made) + "\n");
        cast.counts.push_back({"(D) Enemy: " + std::string(made) + "\n", 1u});
    }
    rooms.push_back(cast);
    rooms.push_back({"arms yard, the hiding boss hides",
                     {"(D) Enemy: SHADE is made by Shade_New, kind HidingBossStatic\n",
                      "(D) Enemy: a hiding point of the hiding boss in sector 58\n",
                      "(D) Enemy: a hiding point of the hiding boss in sector 58\n"},
                     {{"(D) Enemy: a hiding point of the hiding boss", 2u}}});
    // The guards' marks are made at the level's load, see each other, and
    // are made again with a level loaded for a restored game (the load in the
    // middle and each pop back from the valve chamber): a saved game keeps no
    // marks, and the enemies' saved marks name them by their order.
    const std::vector<std::string> marks = {
        "(D) Node: a hiding node in sector 58 at (362.00, 0.00, 36.00)\n",
        "(D) Node: a hiding node in sector 58 at (394.00, 0.00, 36.00)\n",
        "(D) Node: a navigation node in sector 58 at (362.00, 0.00, 20.00)\n",
        "(D) Node: a navigation node in sector 58 at (394.00, 0.00, 20.00)\n",
        "(D) Node: a hiding node in sector 81 at (425.00, 4.00, 16.00)\n",
        "(D) Node: node 1 sees 4 nodes\n", "(D) Node: node 2 sees 4 nodes\n",
        "(D) Node: node 3 sees 4 nodes\n", "(D) Node: node 4 sees 4 nodes\n",
        "(D) Node: node 5 sees 1 nodes\n"};
    RoomCheck guards{"arms yard, the guards' marks (nodes), made again for a loaded game", marks,
                     {{"(D) Node: a ", 20u}, {"(D) Node: node ", 20u}}};
    guards.inOrder.push_back("(S) Main: state 0-6 -> 1-2\n");
    guards.inOrder.push_back("(S) Save Game Succeded:");
    guards.inOrder.insert(guards.inOrder.end(), marks.begin(), marks.end());
    guards.inOrder.push_back("(S) Restore/Pop Game Succeded:");
    rooms.push_back(guards);
    // The gunner at his post south of the yard sees the player through its
    // window as he stops before it: a burst of one, then a burst of three
    // cut short as the player walks on out of his sight.
    const std::string shoots = "(D) Enemy: GUNNER shoots at the player\n";
    rooms.push_back({"arms yard, the gunner's burst fire",
                     {Place(1051, "(380.52, 0.00, 8.00) facing 4096 in sector 58"),
                      "(D) Enemy: GUNNER starts a burst of 1\n", shoots, "(D) Enemy: GUNNER starts a burst of 3\n",
                      shoots, shoots, Place(1100, "(381.80, 0.00, 8.00) facing 4096 in sector 58"),
                      Place(1109, "(389.48, 0.00, 8.00) facing 4096 in sector 58")},
                     {{"(D) Enemy: GUNNER starts a burst", 2u}, {shoots, 3u}, {"health 0.00", 0u}}});
    // The three guns picked up with their ammunition and each fired: the
    // double barrels both at once from the shells, the Gatling a cartridge a
    // turn from its hopper, refilled from the boxes of cartridges on the way.
    rooms.push_back({"arms yard, the three guns fire with their ammunition",
                     {"(D) Inventory: ISHELLS in slot 12, count 8, class AMMO\n",
                      "(D) Inventory: IDBSHOT in slot 5, count 1, class WEAP\n",
                      "(D) Inventory: ISAWED in slot 8, count 1, class WEAP\n",
                      "(D) Inventory: IROUNDS in slot 13, count 30, class AMMO\n",
                      "(D) Inventory: IGATLING in slot 9, count 1, class WEAP\n",
                      "(D) Inventory: IROUNDS in slot 14, count 30, class AMMO\n",
                      Place(1171, "(396.52, 0.00, 8.00) facing 4157 in sector 58"),
                      "(D) Weapon: IDBSHOT fires 2 round(s) in mode 0: 0 loaded, 12 carried\n",
                      Place(1231, "(396.52, 0.00, 8.00) facing 4100 in sector 58"),
                      "(D) Weapon: ISAWED fires 2 round(s) in mode 0: 0 loaded, 12 carried\n",
                      Place(1290, "(396.52, 0.00, 8.00) facing 4009 in sector 58"),
                      "(D) Weapon: IGATLING fires 1 round(s) in mode 0: 29 loaded, 30 carried\n",
                      "(D) Weapon: IGATLING fires 1 round(s) in mode 0: 28 loaded, 30 carried\n",
                      "(D) Weapon: IGATLING fires 1 round(s) in mode 0: 0 loaded, 30 carried\n",
                      "(D) Weapon: IGATLING fires 1 round(s) in mode 0: 29 loaded, 0 carried\n"},
                     {{"(D) Weapon: IDBSHOT fires", 1u}, {"(D) Weapon: ISAWED fires", 1u},
                      {"(D) Weapon: IGATLING fires", 52u}}});
    // The rustlers' pen: its generator wakes them two at a time behind the
    // pad's window, sixteen in all; the pistol's shot at the pane flies on
    // down the gallery and fells the first, the Gatling most of the rest.
    // With more than half of the level's counted enemies down (the rustlers
    // are not counted, but their deaths are) the hiding boss shadows the
    // rider unseen; with more than four fifths he shows himself at his hiding
    // point and shoots. The rider (a medikit picked up on the way) lives on.
    const std::string rustlerDown = "(D) Enemy: RUSTLER is killed\n";
    rooms.push_back({"rustlers' pen, the hiding boss shows himself and shoots",
                     {Fires(GAUGES, 4, "0x101"), rustlerDown, Place(1290, "(396.52, 0.00, 8.00) facing 4009 in sector 58"),
                      "(D) Enemy: SHADE shadows the player unseen (10 of 16 killed)\n",
                      "(D) Enemies: a kill (13 in the level's statistics)\n",
                      "(D) Enemy: SHADE shows itself at hiding point 1 of 3, the player its target (13 of 16 killed)\n",
                      "(D) Enemy: SHADE shoots at the player\n",
                      "(D) Player_TakeDamage: a shot took 1.50, health 7.12\n",
                      "(D) Player_TakeDamage: a shot took 1.50, health 4.12\n", Fires(PAD, -1, "0x4")},
                     {{"(S) gen_Generate: <RUSTLER> is actor ", 15u}, {rustlerDown, 13u},
                      {"SHADE shows itself", 1u}, {"health 0.00", 0u}}});
    // A rustler under fire whose courage fails goes to hide at the mark in
    // the pen's corner that the rider cannot see (the game was loaded:
    // the marks were made again with it).
    rooms.push_back({"rustlers' pen, a rustler hides at a node",
                     {"(S) Restore/Pop Game Succeded:", Place(1051, "(380.52, 0.00, 8.00) facing 4096 in sector 58"),
                      "(D) Enemy: RUSTLER goes to hide at node 5 (425.00, 16.00)\n",
                      "(D) Enemy: RUSTLER goes to hide at node 5 (425.00, 16.00)\n"},
                     {{"goes to hide at node", 2u}}});
    // The valve wheel, a piece of the works (PUZZ), stays with its level
    // when the hatch's push leaves it; back from the chamber it is carried.
    const std::string kSpent = kArmed + "; kills 13/16, items 13/13, secrets 1/1";
    rooms.push_back({"arms yard, the valve wheel (a PUZZ item)",
                     {"(D) Inventory: IWHEEL in slot 13, count 1, class PUZZ\n", Fires(ARMSYARD, 4, "0x10"),
                      "(D) Inventory: IWHEEL of slot 13 stays with the level\n", "(S) Restore/Pop Game Succeded:",
                      Place(1745, "(396.52, 0.00, 8.00) facing 4103 in sector 58"), carrying(kSpent)},
                     {}});
    // The hatch at the pad's edge: a use of the wall pushes the game for
    // the valve chamber again, the wall itself as the spawn client: back
    // from the chamber, the player stands where he stood, the wall hears the
    // chamber's outcome, and the inventory is the same. The Gatling is put
    // away first: while it is drawn the rider cannot walk.
    rooms.push_back({"arms yard, the hatch (a spawned level from a wall)",
                     {Place(1666, "(396.52, 0.00, 8.00) facing 4160 in sector 58"), carrying(kSpent),
                      Fires(ARMSYARD, 4, "0x10"), "(S) Loading level file <VALVE.lvt>\n",
                      Fires(VALVE_OUTLET, -1, "0x4"), Place(1715, "(12.96, 0.00, 6.00) facing 4096 in sector 1"),
                      "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 1716\n", "(S) Restore/Pop Game Succeded:",
                      Fires(ARMSYARD, 4, "0x10000"), Place(1745, "(396.52, 0.00, 8.00) facing 4103 in sector 58"),
                      carrying(kSpent)},
                     {{Fires(ARMSYARD, 4, "0x10"), 1u}, {Fires(ARMSYARD, 4, "0x10000"), 1u}}});
    // No round is lost in the chamber, and none is fired there: its start
    // tops up each gun's magazine from the carried rounds (the pistol's 4
    // loaded take 2 of its 6 cartridges, each shotgun 2 of the 12 shells),
    // and the chamber's guns, put away at the pop, hand every round back:
    // 4 + 6 cartridges, 8 + 2 + 2 shells, the Gatling's 8 loaded rounds.
    const std::string kChamber = "IPISTOL 1, IDBSHOT 1, ISAWED 1, IGATLING 1, ";
    rooms.push_back({"arms yard, the hatch: the chamber loses no round",
                     {Fires(ARMSYARD, 4, "0x10"), "(S) Loading level file <VALVE.lvt>\n",
                      carrying(kChamber + "IAMMO 6, ISHELLS 12; kills 0/0, items 0/0, secrets 0/0"),
                      "(S) Main: state 0-6 -> 1-2\n",
                      carrying(kChamber + "IAMMO 4, ISHELLS 8; kills 0/0, items 0/0, secrets 0/0"),
                      "(D) Inventory: IAMMO in slot 11, count 10, class AMMO\n",
                      "(D) Inventory: ISHELLS in slot 12, count 12, class AMMO\n",
                      "(D) Inventory: IROUNDS in slot 13, count 8, class AMMO\n", "(S) Restore/Pop Game Succeded:",
                      carrying(kSpent)},
                     {}});

    // The pad: the crossing from the plate locked the gate (MASTER_OFF);
    // stepping onto the pad asks it to move and it refuses; the level ends.
    // The pistol's shot, fired down at the pad before the hatch, landed on
    // it: its sparks are no one's, and the pad's trigger, meant for the
    // rider, did not fire.
    rooms.push_back({"the signal pad",
                     {Fires(PLATE, 2, "0x1"), Message(LOCKED, 2014),
                      "(D) Shot: a bullet lands in sector 46 at (401.29, 0.00, 7.68)\n",
                      "(D) Weapon: IPISTOL fires 1 round(s) in mode 0: 4 loaded, 6 carried\n",
                      Place(1746, "(396.52, 0.00, 8.00) facing 4103 in sector 58"), Fires(PAD, -1, "0x4"),
                      Message(LOCKED, 2007, true)},
                     {{Fires(PLATE, 2, ""), 1u}, {Fires(PAD, -1, ""), 1u}, {"lands in sector 46 ", 1u}}});
    // The level ends into its summary (the works' item asks for it, and the
    // game is a mission's): the boss shown is the last named outlaw made,
    // Fuse (fourth), who got away; the rows: no gold, thirteen down, nine
    // of health lost, no bonus and no score for a boss not taken. The
    // totals: thirteen kills (the rustlers are not among the sixteen counted
    // enemies, but their deaths are kills), all thirteen findable items of
    // the level taken, the one secret.
    rooms.push_back({"the level's summary with its totals",
                     {carrying(kSpent), Fires(PAD, -1, "0x4"),
                      "(D) Summary: boss 4, outcome 0: bossd.pcx loaded, ebossd.pcx loaded\n",
                      "(D) Summary: rows 0 13 9 0 0 0\n", "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 1815\n",
                      "(S) Main: state 0-1 -> 8-1\n"},
                     {{"(D) Summary: rows ", 1u}}});
    return rooms;
}

TEST(WorksRunTest, TheScriptedPlayerWalksThePumpWorksAndEachRoomsMachineryActs)
{
    const mrrun::MrResult& run = WorksRun();
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    ASSERT_TRUE(mrrun::InOrder(run.log, {"(S) Loading level file <works.lvt>\n", "(S) Inf_Load: Loading .inf file...\n",
                                         "(S) Main: state 0-6 -> 1-2\n"}));
    EXPECT_EQ(run.log.find("Inf_Load: Unknown"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("INVALID ELEVATOR TYPE"), std::string::npos) << run.log;
    for (const RoomCheck& room : RoomChecks()) {
        std::string missing;
        EXPECT_NE(mrrun::FindInOrder(run.log, room.inOrder, &missing), std::string::npos)
            << room.room << ": missing or out of order: " << missing;
        for (const auto& [line, count] : room.counts)
            EXPECT_EQ(mrrun::CountOf(run.log, line), count) << room.room << ": how often " << line;
    }
    // The stores' generators: one medikit a second and one bandit every two,
    // each up to its limit of live ones (3 and 2), which holds across the
    // load and the pop: what they made comes back with the game and counts.
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) gen_Generate: <MEDIKIT> is actor 42\n", "(S) Save Game Succeded:"}))
        << "store yard, the generators fill up before the save";
    EXPECT_EQ(mrrun::CountOf(run.log, "(S) gen_Generate: <MEDIKIT> is actor "), 3u) << "store yard, the medikits";
    EXPECT_EQ(mrrun::CountOf(run.log, "(S) gen_Generate: <BANDIT> is actor "), 2u) << "store yard, the bandits";
}

}  // namespace
