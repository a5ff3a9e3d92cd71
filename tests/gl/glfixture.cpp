/*
 * Gives each GL test a fresh window and context and reads single pixels back; SetUp starts video
 * through glTestVideoInit, and TearDown frees whatever SetUp managed to create, then quits SDL.
 */
#include "glfixture.h"

void GLTest::SetUp()
{
    glTestVideoInit();
    // A failed ASSERT inside glTestVideoInit only returns from that helper, so this check keeps
    // SetUp from making a window without video.
    if (HasFatalFailure())
        return;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("test", 0, 0, W, H, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    glViewport(0, 0, W, H);
}

void GLTest::TearDown()
{
    if (context)
        SDL_GL_DeleteContext(context);
    if (window)
        SDL_DestroyWindow(window);
    SDL_Quit();
}

std::vector<unsigned char> GLTest::pixel(int x, int y)
{
    std::vector<unsigned char> px(4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}
