#pragma once

// Scalar helpers of the parameter model and the tempo divisions.
namespace DSPScalar {

// sign(x) |x|^e for x in -1..1 and e > 0.
float signedPow(float baseNormal, float exp);

// trunc(f) and trunc(f + 0.5) (rounding half up) of a value that is not negative.
int truncNonNegative(float f);
int roundHalfUp(float f);

}  // namespace DSPScalar
