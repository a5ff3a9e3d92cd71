// The computer opponents' minds: each frame every computer-driven vehicle in
// the world's two slots plans how to destroy the player and runs the first
// action of its plan (scout, aim or fire). Main thread only.
//
// For now the opponents only drive their routes; they do not plan yet.
#pragma once

// The per-frame planning and action update of both slots.
void wld_think(float dt);
// Ends the running action of a slot.
void wld_endAction(int slot);
