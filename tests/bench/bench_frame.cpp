// bench_frame: the time of a whole frame (world step, shadow, main and edge
// passes, HUD) in every level at 1024 x 720, through SDL's offscreen video
// driver on whatever GL the machine has (Mesa's llvmpipe here). Prints the
// median and the 99th percentile. LP_NUM_THREADS limits llvmpipe's threads.
//
//   SDL_VIDEODRIVER=offscreen bench_frame [frames]     (default 300 a level)
#include "Base/nfy.h"
#include "Base/shdw.h"
#include "PI/ctl.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "bench_util.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

void frame()
{
    shdw_bindFramebuffer();
    ctl_drawShadows();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ctl_drawFrame();
    glFinish(); // the frame is done when the pixels are
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int W = 1024, H = 720;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_OPENGL);
    if (!window || !SDL_GL_CreateContext(window)) {
        std::printf("SDL: %s\n", SDL_GetError());
        return 1;
    }
    char dir[] = "/tmp/gh-bench-XXXXXX";
    ctl_dataDir = mkdtemp(dir);
    bool ok = false;
    silently([&] { ok = ctl_init(W, H, true, 1.0f); });
    if (!ok)
        return 1;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("whole frame at %dx%d, %s, llvmpipe threads: %s, %d frames each\n", W, H,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "all", frames);
    for (int level = 0; level < 8; ++level) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "start nr=%d name=bench", level);
        silently([&] { nfy_post(msg); });
        viewEnabled[VIEW_TUTORIAL] = false;
        nfy_post("accelcontrol setting=0.5");
        std::vector<double> ms;
        silently([&] {
            for (int i = 0; i < 30 + frames; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                frame();
                const auto t1 = std::chrono::steady_clock::now();
                if (i >= 30)
                    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
        std::sort(ms.begin(), ms.end());
        std::printf("level %d   median %6.2f ms   p99 %6.2f ms\n", level, ms[ms.size() / 2],
                    ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]);
    }
    silently([] {
        if (wld_created)
            wld_destroy();
        ctl_exit();
    });
    rmdir(dir);
    return 0;
}
