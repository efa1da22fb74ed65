#pragma once

// The generator bound controls hand to RandomSource: mode 0 a uniform value in [0, 1), any other
// mode a normal value with mean 0.5 and deviation 1/6 (Marsaglia's polar method, which keeps the
// second value of each pair for the next call). Both draw from the calling thread's engine.
float randomGenerator(int mode);
