// CVector3D: the game program's own vector, exported by the game. Same layout, members and
// results as OrvVector, except that operator*(const CVector3D&) is the component-wise
// product (w = 1), not a dot product, and there is no AngleWith.
#pragma once

#define ORV_VECTOR3D_API __attribute__((visibility("default")))

class CVector3D {
 public:
  float x, y, z, w;

  ORV_VECTOR3D_API CVector3D();                           // (0, 0, 0, 1)
  ORV_VECTOR3D_API CVector3D(float x, float y, float z);  // w = 1
  CVector3D(const CVector3D& o) = default;                // plain copy of the four fields
  ORV_VECTOR3D_API CVector3D& operator=(const CVector3D& o);

  ORV_VECTOR3D_API void operator+=(const CVector3D& o);
  ORV_VECTOR3D_API void operator-=(const CVector3D& o);
  ORV_VECTOR3D_API void operator*=(float s);
  ORV_VECTOR3D_API void operator/=(float s);
  ORV_VECTOR3D_API void operator+=(float s);
  ORV_VECTOR3D_API void operator-=(float s);

  ORV_VECTOR3D_API CVector3D operator+(const CVector3D& o) const;
  ORV_VECTOR3D_API CVector3D operator-(const CVector3D& o) const;
  ORV_VECTOR3D_API CVector3D operator*(float s) const;
  ORV_VECTOR3D_API CVector3D operator/(float s) const;
  ORV_VECTOR3D_API CVector3D operator+(float s) const;
  ORV_VECTOR3D_API CVector3D operator-(float s) const;
  ORV_VECTOR3D_API CVector3D operator*(const CVector3D& o) const;  // component-wise

  ORV_VECTOR3D_API void Set(float x, float y, float z, float w);
  ORV_VECTOR3D_API float GetSqrLength() const;
  ORV_VECTOR3D_API float GetLength();  // as OrvVector::GetLength
  ORV_VECTOR3D_API void Negate();
  ORV_VECTOR3D_API void Normalize();  // as OrvVector::Normalize (12-bit estimate)
  ORV_VECTOR3D_API void Difference(const CVector3D& a, const CVector3D& b);  // b - a
  ORV_VECTOR3D_API void Cross(const CVector3D& a, const CVector3D& b);
};
