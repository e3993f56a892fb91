#include "engine/platform/log.h"
