#include "PI/sensor.h"

namespace {

struct pair_t {
    VantorObj* observer;
    VantorObj* target;
};

pair_t pairs[SENSOR_MAX];
int numPairs = 0;

} // namespace

void sensor_clearAll()
{
    for (pair_t& p : pairs)
        p = {nullptr, nullptr};
    numPairs = 0;
}

bool sensor_add(VantorObj* observer, VantorObj* target)
{
    if (numPairs >= SENSOR_MAX)
        return false;
    pairs[numPairs++] = {observer, target};
    return true;
}

bool sensor_remove(VantorObj* observer)
{
    bool removed = false;
    for (int i = 0; i < numPairs;) {
        if (pairs[i].observer == observer) {
            pairs[i] = pairs[--numPairs];
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

void sensor_update(float, dSpaceID) {}

int sensor_count() { return numPairs; }
