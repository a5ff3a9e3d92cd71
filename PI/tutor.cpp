#include "PI/tutor.h"

#include "Base/nfy.h"

bool tutor_init(int, int)
{
    nfy_addObserver("nextTutorialStage", tutor_onNextStage);
    return true;
}
void tutor_onNextStage(const char*) {}
bool tutor_draw(renderctx_t*, float) { return true; }
