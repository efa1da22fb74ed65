#include "synth/PartEngine.h"
