#include "engine/fat/fatoptions.h"

TFATOptions FATOptions;
