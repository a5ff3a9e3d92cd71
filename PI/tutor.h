// Tutorial: the six-stage overlay that the first start of level 0 runs.
// Main thread only.
//
// For now the tutorial registers its observer and finishes at once.
#pragma once

#include "Base/shader.h"

bool tutor_init(int width, int height);
void tutor_onNextStage(const char* msg);
// One frame of the overlay; true when the tutorial is over.
bool tutor_draw(renderctx_t* ctx, float dt);
