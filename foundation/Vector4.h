// Four-wide length and normalisation shared by OrvVector and CVector3D. Operates in place on
// four consecutive floats (x, y, z, w), read and written unaligned. Internal to foundation.
#pragma once

namespace orv::vec4 {

// Sets w = 0, returns the exact single-precision root of (x² + z²) + y², then sets w = 1.
float Length(float* v);
// Sets w = 0; unless x² + y² + z² is 0, multiplies all four lanes by the packed
// reciprocal-square-root estimate of it; then sets w = 1.
void Normalize(float* v);

}  // namespace orv::vec4
