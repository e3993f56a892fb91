#include "game/scene/hinttimer.h"
