#include "PI/ai.h"

void wld_think(float) {}
void wld_endAction(int) {}
