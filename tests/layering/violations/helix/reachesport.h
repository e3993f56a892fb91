#pragma once
#include "port/gfx/device.h"
