// Small vector and matrix library of the renderer and the World's
// directional lights. Vectors are three floats (x, y, z), y up; a matrix is
// nine floats, row-major, applied in column form:
//   v' = (m0 x + m3 y + m6 z, m1 x + m4 y + m7 z, m2 x + m5 y + m8 z).
// Everything works in place on caller storage; nothing allocates except
// Light_Create.
#pragma once

#include <cstdint>

struct SpotLight;

void Mat_Identity(float* m);
void Mat_FromAngles(float* m, int32_t pitch, int32_t yaw, int32_t roll);
// out[r][c] = a[0][c] b[0][r] + a[1][c] b[1][r] + a[2][c] b[2][r]; out is
// neither a nor b.
void Mat_Multiply(const float* a, const float* b, float* out);
void Vec_Rotate(const float* v, const float* m, float* out);
void Vec_TransformPoints(const float* in, float* out, int32_t n, const float* m, const float* t);
float Vec_Dot(const float* a, const float* b);
float Vec_EdgeDot(const float* p0, const float* p1, const float* p2);   // (p1 - p0) . (p2 - p0)
// Unit vector; zero components stay exactly 0; a zero vector gives zero.
// in and out may be the same.
void Vec_Normalize(const float* in, float* out);
void Vec_UnitFrom(const float* a, const float* b, float* out);   // b + (a - b) / |a - b|, b when |a - b| = 0
void Vec_FaceNormal(const float* p0, const float* p1, const float* p2, float* out);

// A light of the given direction (normalised) and intensity; 0 on failure.
SpotLight* Light_Create(float dx, float dy, float dz, float intensity);
void Light_Free(SpotLight* light);
