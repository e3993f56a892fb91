#pragma once
#include "engine/wrapsport.h"
