#pragma once
#include "port/audio/audiomixer.h"
