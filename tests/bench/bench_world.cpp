// bench_world: the cost of one world step (1/60 s: object updates, sensors,
// routes, planning, physics sub-steps, rules) in every level and arena, with
// the player driving and steering. Prints the median and the 99th
// percentile over many steps.
//
//   bench_world [steps]      (default 1200 steps a level)
#include "Base/geomdb.h"
#include "Base/nfy.h"
#include "PI/wld.h"
#include "bench_util.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

GLuint nextId = 1;
GLuint fakeCreate(const void*, int) { return nextId++; }
void fakeDestroy(GLuint) {}
const geomdb_backend_t noGL = {fakeCreate, fakeDestroy};

void quiet(const char*) {}

void bench(const char* what, int level, int arena, int steps)
{
    std::srand(1);
    silently([&] { wld_create(level, level < 0, 0, arena); });
    if (!wld_created)
        return;
    nfy_post("accelcontrol setting=1.0");
    std::vector<double> times;
    times.reserve(size_t(steps));
    silently([&] { // the opponents' log lines stay out of the timing and the table
        for (int i = 0; i < 60 + steps; ++i) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "steer setting=%f", 0.8 * std::sin(i / 90.0));
            nfy_post(msg);
            const auto t0 = std::chrono::steady_clock::now();
            wld_update(1.0f / 60.0f);
            const auto t1 = std::chrono::steady_clock::now();
            if (i >= 60)
                times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    });
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    std::printf("%-10s median %8.1f us   p99 %8.1f us\n", what, median, p99);
    silently([] {
        wld_destroy();
        geomdb_clear();
    });
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1200;
    geomdb_setBackend(&noGL);
    nfy_addObserver("endGame", quiet);
    std::printf("one world step of 1/60 s, player driving, %d steps each\n", steps);
    for (int level = 0; level < 8; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "level %d", level);
        bench(name, level, 0, steps);
    }
    for (int arena = 0; arena < 3; ++arena) {
        char name[16];
        std::snprintf(name, sizeof name, "arena %d", arena);
        bench(name, -1, arena, steps);
    }
    return 0;
}
