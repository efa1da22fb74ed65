/*
 * Forwards to RandomSource's standard generator, turning any nonzero mode into 1.
 */
#include "ParameterControls/RandomGenerator.h"

#include "Parameters/RandomSource.h"

float randomGenerator(int mode)
{
    return RandomSource::standardGenerator(mode == 0 ? 0 : 1);
}
