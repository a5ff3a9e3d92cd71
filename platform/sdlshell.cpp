/*
 * Runs the game on SDL2: sdl_main reads the command line, starts SDL's video, opens a window (MSAA
 * first, then without), makes its GL context, reads the lobby setting and starts the controller,
 * then calls sdl_step forever. Each step hands the pending SDL events to the views and the
 * controller and draws a frame: shadows, then the scene, then the swap. sdl_width, sdl_height and
 * sdl_fullscreen hold the window's size and mode, and a resize rebuilds the controller at the new
 * size.
 */
#include "platform/sdlshell.h"

#include "Base/log.h"
#include "Base/shdw.h"
#include "PI/ctl.h"
#include "PI/view.h"

#include <cstdlib>
#include <cstring>

SDL_Window* sdl_window = nullptr;
int sdl_fullscreen = 0;
int sdl_width = 1024, sdl_height = 720;

void sdl_parseArgs(int argc, char** argv)
{
    // A later fs= argument overrides an earlier one; text that strtol cannot read, as in fs=x,
    // gives 0, a window.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "fs=", 3) == 0)
            sdl_fullscreen = int(std::strtol(argv[i] + 3, nullptr, 10));
}

const char* sdl_keyName(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_w:
    case SDLK_UP:
        return "up";
    case SDLK_s:
    case SDLK_DOWN:
        return "dn";
    case SDLK_a:
    case SDLK_LEFT:
        return "le";
    case SDLK_d:
    case SDLK_RIGHT:
        return "ri";
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return "+";
    case SDLK_MINUS:
    case SDLK_UNDERSCORE:
    case SDLK_KP_MINUS:
        return "-";
    case SDLK_SPACE:
        return " ";
    case SDLK_RETURN:
        return "enter";
    default:
        return nullptr;
    }
}

// SDL counts y down from the top row: with height 720, y 0 becomes 719 and y 719 becomes 0.
void sdl_pointer(int button, int x, int y, int* id, float* px, float* py)
{
    *id = button;
    *px = float(x);
    *py = float(sdl_height - 1 - y);
}

bool sdl_lobbySetting(const char* setting)
{
    // Static because ctl_lobbyHost is pointed at it after the call returns.
    static char host[256];
    if (!setting || !*setting)
        return false;
    // The last colon splits host from port: lobby:4000 gives host lobby and port 4000; a text
    // without a colon keeps the current port.
    const char* colon = std::strrchr(setting, ':');
    const size_t hostLen = colon ? size_t(colon - setting) : std::strlen(setting);
    if (hostLen == 0 || hostLen >= sizeof host) {
        logline("ERR GRAVELHORN_LOBBY is not host[:port]: ignored");
        return false;
    }
    int port = ctl_lobbyPort;
    if (colon) {
        char* end = nullptr;
        const long p = std::strtol(colon + 1, &end, 10);
        // Rejects an empty port (lobby:), trailing text (lobby:40x) and ports outside 1..65535.
        if (end == colon + 1 || *end || p < 1 || p > 65535) {
            logline("ERR GRAVELHORN_LOBBY is not host[:port]: ignored");
            return false;
        }
        port = int(p);
    }
    std::memcpy(host, setting, hostLen);
    host[hostLen] = 0;
    ctl_lobbyHost = host;
    ctl_lobbyPort = port;
    return true;
}

bool sdl_createWindow(bool msaa)
{
    // The GL attributes must be set before the window is created for them to apply to it.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa ? 4 : 0);
    const Uint32 flags = sdl_fullscreen ? (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL)
                                        : (SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    sdl_window = SDL_CreateWindow("Gravelhorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, sdl_width,
                                  sdl_height, flags);
    if (!sdl_window) {
        logline("ERR Unable to create %s window: %s\n", msaa ? "MSAA" : "non AA", SDL_GetError());
        return false;
    }
    return true;
}

[[noreturn]] void sdl_quit(int status)
{
    ctl_quit(); // the lobby or the peer learns that we are gone
    ctl_exit();
    SDL_Quit();
    std::fflush(stdout);
    std::exit(status);
}

namespace {

// Initialises the controller; a game that cannot build its GL programs has
// nothing to show, so it says so and ends rather than run a blank window.
void initController()
{
    if (!ctl_init(sdl_width, sdl_height, true, 1.0f)) {
        logline("ERR The game cannot run without its GL programs.");
        sdl_quit(1);
    }
}

} // namespace

void sdl_onKey(SDL_Keycode sym, bool down, bool repeat)
{
    if (sym == SDLK_ESCAPE) {
        // ESC acts on its first key-down only: the auto-repeats of a held
        // ESC would otherwise go on from the menu it paused into to quitting,
        // or skip through the tutorial's stages.
        if (repeat)
            return;
        // In the tutorial, both the press and the release of ESC are passed on as enter, and ESC
        // never quits.
        if (viewEnabled[VIEW_TUTORIAL]) {
            view_key("enter", down);
            return;
        }
        // Quits only when ctl_back finds nothing to go back from.
        if (down && !ctl_back())
            sdl_quit(0);
        return;
    }
    if (const char* name = sdl_keyName(sym)) {
        if (down && repeat)
            view_keyRepeat(name);
        else
            view_key(name, down);
    }
}

void sdl_handleEvent(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_QUIT:
        // sdl_quit never returns, so no break is needed.
        sdl_quit(0);
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_RESIZED) {
            // The controller is released before the size changes and rebuilt at the new size;
            // initController ends the process if that fails.
            ctl_exit();
            sdl_width = ev.window.data1;
            sdl_height = ev.window.data2;
            std::printf("VIDEORESIZE %dx%d\n", sdl_width, sdl_height);
            initController();
        }
        break;
    case SDL_KEYDOWN:
        sdl_onKey(ev.key.keysym.sym, true, ev.key.repeat != 0);
        break;
    case SDL_KEYUP:
        sdl_onKey(ev.key.keysym.sym, false);
        break;
    case SDL_MOUSEMOTION:
        // In mouse look, relative motion turns the view, with y negated so that moving up is
        // positive; otherwise the cursor drags as pointer 1.
        if (sdl_fullscreen) {
            view_mouseLook(float(ev.motion.xrel), float(-ev.motion.yrel));
        } else {
            int id;
            float x, y;
            sdl_pointer(1, ev.motion.x, ev.motion.y, &id, &x, &y);
            view_touchMove(1, 0, &id, &x, &y);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int id;
        float x, y;
        sdl_pointer(ev.button.button, ev.button.x, ev.button.y, &id, &x, &y);
        if (sdl_mouseLookOn()) {
            // The cursor is hidden, and SDL's position of it has drifted
            // wherever the mouse look took it: a press is a tap on the scene
            // in the gun sight's column, never on a widget the player cannot
            // see the cursor over.
            const rect_t scene = view_rect(VIEW_SCENE);
            x = float(scene.x + scene.w / 2);
            y = float(scene.y + scene.h / 2);
        }
        if (ev.type == SDL_MOUSEBUTTONDOWN)
            view_touchDown(1, 0, &id, &x, &y);
        else
            view_touchUp(1, 0, &id);
        break;
    }
    default:
        break;
    }
}

void sdl_pollEvents()
{
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        sdl_handleEvent(ev);
}

bool sdl_mouseLookOn() { return sdl_fullscreen && viewEnabled[VIEW_SCENE]; }

void sdl_drawFrame()
{
    if (sdl_fullscreen) {
        // The cursor and relative mode change only when mouse look switches on or off.
        const bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
        if (shown && sdl_mouseLookOn()) {
            SDL_ShowCursor(SDL_DISABLE);
            SDL_SetRelativeMouseMode(SDL_TRUE);
        } else if (!shown && !sdl_mouseLookOn()) {
            SDL_ShowCursor(SDL_ENABLE);
            SDL_SetRelativeMouseMode(SDL_FALSE);
        }
    }
    // ctl_drawShadows draws into the framebuffer that shdw_bindFramebuffer bound, so framebuffer
    // 0, the window's, is bound again before ctl_drawFrame.
    shdw_bindFramebuffer();
    ctl_drawShadows();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ctl_drawFrame();
    SDL_GL_SwapWindow(sdl_window);
}

void sdl_step()
{
    sdl_pollEvents();
    sdl_drawFrame();
}

int sdl_main(int argc, char** argv)
{
    sdl_parseArgs(argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        logline("ERR Unable to initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    if (!sdl_createWindow(true) && !sdl_createWindow(false)) {
        logline("ERR Could not create a window. Neither MSAA or standard window.");
        return 1;
    }
    SDL_GL_CreateContext(sdl_window);
    ctl_dataDir = ".";
    // With the variable unset, getenv gives null, which sdl_lobbySetting refuses, so the built-in
    // lobby is kept.
    sdl_lobbySetting(std::getenv("GRAVELHORN_LOBBY"));
    initController();
    // An interval of -1 asks for adaptive vsync; where SDL cannot provide it the call returns a
    // negative value and plain vsync is tried.
    if (SDL_GL_SetSwapInterval(-1) >= 0) {
        logline("Can use late vsync swap.");
    } else {
        logline("Late swap tearing not available. Using hard v-sync with display.");
        if (SDL_GL_SetSwapInterval(1) < 0)
            logline("ERR SDL_GL_SetSwapInterval() failed.");
    }
    for (;;)
        sdl_step();
}
