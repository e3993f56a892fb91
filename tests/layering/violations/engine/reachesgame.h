#pragma once
#include "game/scene.h"
