// CVector2D and CRect2D: the planar vector and the axis-aligned box of the ball objects.
// Plain single-precision values in playing-field units; no checks, IEEE results throughout.
#pragma once
#include <cmath>

class CVector2D {
 public:
  float x, y;

  CVector2D() {}  // leaves both fields unset
  CVector2D(const float& fX, const float& fY) : x(fX), y(fY) {}
  CVector2D(const CVector2D&) = default;
  CVector2D& operator=(const CVector2D&) = default;

  void operator+=(const CVector2D& o) {
    x += o.x;
    y += o.y;
  }
  CVector2D operator+(const CVector2D& o) const { return CVector2D(x + o.x, y + o.y); }
  CVector2D operator-(const CVector2D& o) const { return CVector2D(x - o.x, y - o.y); }
  CVector2D operator*(float s) const { return CVector2D(x * s, y * s); }
  // Multiplies by the single-precision reciprocal 1/s (not a true division per component).
  CVector2D operator/(float s) const {
    const float r = 1.0f / s;
    return CVector2D(x * r, y * r);
  }

  // sqrt(x² + y²) in single precision.
  float GetLength() const { return std::sqrt(x * x + y * y); }
  // Scales to unit length; a vector of length 0 becomes (0, 0) instead of NaN.
  void Normalize() {
    const float fLength = GetLength();
    if (fLength == 0.0f) {
      x = 0.0f;
      y = 0.0f;
      return;
    }
    x /= fLength;
    y /= fLength;
  }
};

inline float Dot(const CVector2D& a, const CVector2D& b) { return a.x * b.x + a.y * b.y; }
inline float Length(const CVector2D& v) { return v.GetLength(); }
// A normalised copy; v itself is unchanged.
inline CVector2D Normalized(const CVector2D& v) {
  CVector2D r(v);
  r.Normalize();
  return r;
}

// Axis-aligned box: horizontal limits first, then vertical ones.
class CRect2D {
 public:
  float fMinX, fMaxX, fMinY, fMaxY;

  CRect2D() {}  // leaves all four limits unset
  void Set(float fNewMinX, float fNewMaxX, float fNewMinY, float fNewMaxY) {
    fMinX = fNewMinX;
    fMaxX = fNewMaxX;
    fMinY = fNewMinY;
    fMaxY = fNewMaxY;
  }
};
