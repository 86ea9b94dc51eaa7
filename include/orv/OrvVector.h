// OrvVector: the engine's single-precision 3D vector with a homogeneous w, exported by every
// deliverable with this exact layout (four consecutive floats x, y, z, w; float alignment).
// Plain value: no virtuals, no heap. Nothing checks its arguments: dividing by zero gives the
// IEEE result. Compound operators never touch w; operators that make a vector set w = 1.
#pragma once

#if defined(ORV_VECTOR_AUDIO_EXPORTS)
// The audio module exports only the constructors and the assignment.
#define ORV_VECTOR_CORE __attribute__((visibility("default")))
#define ORV_VECTOR_EXT
#else
#define ORV_VECTOR_CORE __attribute__((visibility("default")))
#define ORV_VECTOR_EXT __attribute__((visibility("default")))
#endif

class OrvVector {
 public:
  float x, y, z, w;

  ORV_VECTOR_CORE OrvVector();                               // (0, 0, 0, 1)
  ORV_VECTOR_CORE OrvVector(float x, float y, float z);      // w = 1
  OrvVector(const OrvVector& o) = default;                   // plain copy of the four fields
  ORV_VECTOR_CORE OrvVector& operator=(const OrvVector& o);  // copies all four fields

  ORV_VECTOR_EXT void operator+=(const OrvVector& o);
  ORV_VECTOR_EXT void operator-=(const OrvVector& o);
  ORV_VECTOR_EXT void operator*=(float s);
  ORV_VECTOR_EXT void operator/=(float s);
  ORV_VECTOR_EXT void operator+=(float s);  // adds s to each of x, y, z
  ORV_VECTOR_EXT void operator-=(float s);

  ORV_VECTOR_EXT OrvVector operator+(const OrvVector& o) const;
  ORV_VECTOR_EXT OrvVector operator-(const OrvVector& o) const;
  ORV_VECTOR_EXT OrvVector operator*(float s) const;
  ORV_VECTOR_EXT OrvVector operator/(float s) const;
  ORV_VECTOR_EXT OrvVector operator+(float s) const;
  ORV_VECTOR_EXT OrvVector operator-(float s) const;
  ORV_VECTOR_EXT float operator*(const OrvVector& o) const;  // dot product of x, y, z

  ORV_VECTOR_EXT void Set(float x, float y, float z, float w);
  ORV_VECTOR_EXT float GetSqrLength() const;
  // sqrt(x² + y² + z²) computed four-wide; sets w = 1 whatever it was.
  ORV_VECTOR_EXT float GetLength();
  ORV_VECTOR_EXT void Negate();  // x, y, z negated; w unchanged
  // Scales x, y, z by the processor's reciprocal-square-root estimate (relative error
  // <= 1.5 * 2^-12, no refinement): unit length to about 12 bits only. A zero vector
  // stays zero. Sets w = 1.
  ORV_VECTOR_EXT void Normalize();
  ORV_VECTOR_EXT void Difference(const OrvVector& a, const OrvVector& b);  // this = b - a, w = 1
  ORV_VECTOR_EXT void Cross(const OrvVector& a, const OrvVector& b);       // this = a x b, w = 1
  // Angle in radians: acos(dot / (|other| * |this|)), unclamped, so NaN for a zero operand
  // or a rounded quotient outside [-1, 1]. Sets w = 1 on both vectors.
  ORV_VECTOR_EXT float AngleWith(OrvVector& other);
};
