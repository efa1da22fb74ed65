#include "synth/Voice.h"
