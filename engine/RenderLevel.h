// The renderer's view of a loaded level: which texture words of its sectors
// and walls are still textures it may draw, and the level's colour map and
// lamp falloff table for every view of the World.
#pragma once

struct Level;
struct View;

// Takes the level's still textures (the only words the drawers will read as
// textures; any other word draws nothing) and sets colour map 0 and the
// falloff table in every view (and in `extra`, when given). 0 forgets the
// level and its textures.
void Render_UseLevel(const Level* level, View* extra);
// Debug action: negates the texture offsets and angles of every sector and
// wall of the level last given to Render_UseLevel (nothing without one); a
// second call puts them back.
void Render_FlipTextureOffsets(void);
