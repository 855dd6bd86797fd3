#include "engine/model/modeloptions.h"

TModelOptions ModelOptions;

TModelOptions GetModelOptions() { return ModelOptions; }
