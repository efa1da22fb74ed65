#pragma once

// How long an envelope segment takes between two levels at a rate of 0..1 (1 the fastest): the
// decibels to travel divided by the rate's speed in decibels per second. Rising segments are
// faster than falling ones.

// Levels of either sign (the modulation envelope runs -1..+1); each magnitude is floored at
// 2^-10, a segment across zero counts as travelling (|start| + |end|) x 1024. The fourth argument
// is not used; it keeps the form of ampSegmentTimeFromRate.
float segmentTimeFromRate(float startLevel, float endLevel, float rate, float unused = 0.0f);

// The operator envelope's form: both levels scaled by the operator's amplitude factor (floored at
// 2^-16) before the decibels are taken; a factor of 0 takes no time.
float ampSegmentTimeFromRate(float a, float b, float rate, float factor);
