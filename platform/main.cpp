// Gravelhorn's entry point on Linux desktops.
#include "platform/sdlshell.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Line-buffered, so that every log line is out before an assertion stops us.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return sdl_main(argc, argv);
}
