// The renderer's view of a loaded level: which texture words of its sectors
// and walls are still textures it may draw, and the level's colour map and
// lamp falloff table for every view of the World.
#pragma once

#include <cstdint>

struct Level;
struct View;
struct RenderTexture;

// Takes the level's still textures (the only words the drawers will read as
// textures; any other word draws nothing) and sets colour map 0 and the
// falloff table in every view (and in `extra`, when given). 0 forgets the
// level and its textures.
void Render_UseLevel(const Level* level, View* extra);
// The texels of a 'TXTM' resource (its data word, a TextureInfo handle) as
// the drawers see them; false when the word is 0, a side is beyond
// RENDER_TEXTURE_LIMIT or the record does not hold width columns of height
// texels inside its block. Any width and height: the walls draw them whole,
// the flats, the sky and the polygons refuse a height that is not a power of
// two by their own tests.
bool Render_TextureFromInfo(intptr_t word, RenderTexture* out);
// Debug action: negates the texture offsets and angles of every sector and
// wall of the level last given to Render_UseLevel (nothing without one); a
// second call puts them back.
void Render_FlipTextureOffsets(void);
