// The shell's pure helpers: command line, key names and the pointer that a
// mouse event becomes.
#include "platform/sdlshell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a real argv for the parser: the arguments are copied into owned strings so each entry is
// a writable char*, and the array ends in a null pointer. The parsed value of sdl_fullscreen is
// returned.
int parse(const std::vector<const char*>& args)
{
    // The first entry plays the program name, which the parser does not read as a setting.
    std::vector<std::string> store = {"gravelhorn"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // store is not resized after this, so these pointers into its strings stay valid until the
    // parse returns.
    for (std::string& s : store)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    // Reset first, so a case that sets nothing must give 0 rather than what the previous case
    // left.
    sdl_fullscreen = 0;
    sdl_parseArgs(int(store.size()), argv.data());
    return sdl_fullscreen;
}

} // namespace

// The cases pin the rules. A later "fs=" overrides an earlier one. Only the leading integer
// counts, so "fs=7x" gives 7. "fs=abc" and "fs=" give 0. The prefix must be exactly "fs=" in lower
// case, so "xfs=1", "FS=1" and "fs1" are ignored.
TEST(ShellArgs, FullscreenFromCommandLine)
{
    struct {
        std::vector<const char*> args;
        int fullscreen;
    } cases[] = {
        {{}, 0},
        {{"fs=1"}, 1},
        {{"fs=-3"}, -3},
        {{"fs="}, 0},
        {{"fs=abc"}, 0},
        {{"fs=1", "fs=0"}, 0},
        {{"fs=0", "fs=2"}, 2},
        {{"fs=1", "other"}, 1},
        {{"xfs=1"}, 0},
        {{"fs=4", "xfs=1"}, 4},
        {{"fs=4", "fs1"}, 4},
        {{"fs1"}, 0},
        {{"FS=1"}, 0},
        {{"fs=7x"}, 7},
        {{"fs"}, 0},
        {{""}, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* a : c.args)
            shown += std::string(" \"") + a + "\"";
        // Each argument is printed quoted, so a failing case shows which list it came from, even
        // an empty string.
        EXPECT_EQ(parse(c.args), c.fullscreen) << "args:" << shown;
    }
}

// The name alone is in argv, so argc is 1; a parse that started at index 0 would give 5 here.
TEST(ShellArgs, ProgramNameIsNotAnArgument)
{
    char name[] = "fs=5";
    char* argv[] = {name, nullptr};
    sdl_fullscreen = 0;
    sdl_parseArgs(1, argv);
    EXPECT_EQ(sdl_fullscreen, 0);
}

// WASD and the arrows share one name per direction, and three keys each give "+" or "-". Every
// other key, including keypad enter, gives a null pointer.
TEST(ShellKeys, KeyNames)
{
    struct {
        SDL_Keycode sym;
        const char* name;
    } cases[] = {
        {SDLK_w, "up"},      {SDLK_UP, "up"},
        {SDLK_s, "dn"},      {SDLK_DOWN, "dn"},
        {SDLK_a, "le"},      {SDLK_LEFT, "le"},
        {SDLK_d, "ri"},      {SDLK_RIGHT, "ri"},
        {SDLK_PLUS, "+"},    {SDLK_EQUALS, "+"},      {SDLK_KP_PLUS, "+"},
        {SDLK_MINUS, "-"},   {SDLK_UNDERSCORE, "-"},  {SDLK_KP_MINUS, "-"},
        {SDLK_SPACE, " "},
        {SDLK_RETURN, "enter"},
        // Ignored keys.
        {SDLK_KP_ENTER, nullptr}, {SDLK_q, nullptr},      {SDLK_RETURN2, nullptr},
        {SDLK_ESCAPE, nullptr},   {SDLK_TAB, nullptr},
        {SDLK_KP_8, nullptr},     {SDLK_UNKNOWN, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = sdl_keyName(c.sym);
        if (c.name == nullptr)
            EXPECT_EQ(got, nullptr) << SDL_GetKeyName(c.sym) << " gave \"" << got << "\"";
        else
            EXPECT_STREQ(got, c.name) << SDL_GetKeyName(c.sym);
    }
}

// Buttons map left, middle and right to 1, 2 and 3. x passes unchanged and y is flipped against
// the height: y 360 at height 720 gives 720 - 1 - 360 = 359.
TEST(ShellPointer, ButtonIdsAndFlippedY)
{
    sdl_height = 720;
    struct {
        int button, x, y;
        int id;
        float px, py;
    } cases[] = {
        {SDL_BUTTON_LEFT, 0, 0, 1, 0.0f, 719.0f},     // top-left pixel
        {SDL_BUTTON_LEFT, 0, 719, 1, 0.0f, 0.0f},     // bottom-left pixel
        {SDL_BUTTON_MIDDLE, 1023, 0, 2, 1023.0f, 719.0f},
        {SDL_BUTTON_RIGHT, 512, 360, 3, 512.0f, 359.0f},
    };
    for (const auto& c : cases) {
        int id = -1;
        float px = -1, py = -1;
        sdl_pointer(c.button, c.x, c.y, &id, &px, &py);
        EXPECT_EQ(id, c.id) << "button " << c.button;
        EXPECT_EQ(px, c.px) << "at " << c.x << "," << c.y;
        EXPECT_EQ(py, c.py) << "at " << c.x << "," << c.y;
    }
}

// sdl_height is read on each call, so changing it alone moves the flip.
TEST(ShellPointer, FlipFollowsWindowHeight)
{
    // After a resize the flip is against the new height.
    sdl_height = 600;
    int id;
    float px, py;
    sdl_pointer(1, 10, 0, &id, &px, &py);
    EXPECT_EQ(py, 599.0f);
    sdl_pointer(1, 10, 599, &id, &px, &py);
    EXPECT_EQ(py, 0.0f);
}

#include "PI/ctl.h"

namespace {

// A host with an optional port in 1 to 65535 is taken. Anything else is refused and leaves both
// globals as they were, which is why they are reset before each case.
TEST(ShellLobbySetting, HostAndPortFromTheEnvironmentsForm)
{
    const struct {
        const char* setting;
        bool taken;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:7461", true, "127.0.0.1", 7461},
        {"lobby.example.org", true, "lobby.example.org", CTL_LOBBY_PORT},
        {"", false, "localhost", CTL_LOBBY_PORT},
        {":7461", false, "localhost", CTL_LOBBY_PORT},
        {"host:", false, "localhost", CTL_LOBBY_PORT},
        {"host:0", false, "localhost", CTL_LOBBY_PORT},
        {"host:65536", false, "localhost", CTL_LOBBY_PORT},
        {"host:12ab", false, "localhost", CTL_LOBBY_PORT},
    };
    for (const auto& c : cases) {
        ctl_lobbyHost = "localhost";
        ctl_lobbyPort = CTL_LOBBY_PORT;
        // What the setter prints is captured and thrown away to keep the test output quiet.
        testing::internal::CaptureStdout();
        EXPECT_EQ(sdl_lobbySetting(c.setting), c.taken) << c.setting;
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(ctl_lobbyHost, c.host) << c.setting;
        EXPECT_EQ(ctl_lobbyPort, c.port) << c.setting;
    }
    // A null pointer and a 300-character setting are refused too.
    EXPECT_FALSE(sdl_lobbySetting(nullptr));
    EXPECT_FALSE(sdl_lobbySetting(std::string(300, 'h').c_str()));
}

} // namespace
