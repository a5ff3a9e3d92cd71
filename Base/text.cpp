#include "Base/text.h"

#include "Base/nfy.h"

#include <cmath>
#include <cstring>

namespace {

// The console.
char rows[TTY_ROWS][TTY_COLS];
float shown = 1000.0f; // update time since the last print
bool hidden = true;    // nothing is drawn
float typed = 0.0f;    // round(37 * typed) characters of the bottom row show
float ttyVertices[TTY_MAX_VERTICES][4];

// The text staging area.
float textVertices[TEXT_MAX_VERTICES][4];

// Appends the glyph of ch, in a cell w x h centred at (cx, cy), to the
// staging area while it holds fewer than limit vertices.
void placeGlyph(float (*area)[4], int* count, int limit, char ch, float cx, float cy, float w, float h)
{
    const int c = static_cast<unsigned char>(ch);
    if (c < TEXT_FIRST_CHAR || c > TEXT_LAST_CHAR)
        return;
    const int first = text_glyphIndex[c - TEXT_FIRST_CHAR];
    const int end = text_glyphIndex[c - TEXT_FIRST_CHAR + 1];
    for (int i = first; i < end && *count < limit; ++i) {
        float* v = area[*count];
        v[0] = cx + text_glyphPoints[i][0] / 6.0f * w;
        v[1] = cy + text_glyphPoints[i][1] / 6.0f * h;
        v[2] = 0.0f;
        v[3] = 1.0f;
        ++*count;
    }
}

// Draws count staged vertices as lines with the Edge program and an
// identity matrix through a stream buffer of its own, with the given line
// width (0 keeps the caller's); leaves attribute 0 disabled and no array
// buffer bound.
void drawLines(const float (*area)[4], int count, renderctx_t* ctx, float lineWidth)
{
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * GLsizeiptr(4 * sizeof(float)), area, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    const Matrix4<float> identity;
    glUniformMatrix4fv(ctx->edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, identity.data);
    if (lineWidth > 0.0f)
        glLineWidth(lineWidth);
    glDrawArrays(GL_LINES, 0, count);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
}

} // namespace

void tty_init()
{
    tty_clear();
    shown = 1000.0f;
    hidden = true;
    nfy_addObserver("TTY", tty_onTTY);
}

void tty_onTTY(const char*) {}

void tty_clear() { std::memset(rows, ' ', sizeof rows); }

void tty_hide()
{
    tty_clear();
    shown = 1000.0f;
    hidden = true;
}

void tty_print(const char* text)
{
    std::memmove(rows[0], rows[1], sizeof rows[0] * (TTY_ROWS - 1));
    std::memset(rows[TTY_ROWS - 1], ' ', TTY_COLS);
    typed = 0.0f;
    if (text) {
        size_t n = std::strlen(text);
        if (n > TTY_COLS)
            n = TTY_COLS;
        std::memcpy(rows[TTY_ROWS - 1], text, n);
    }
    hidden = false;
    shown = 0.0f;
}

void tty_update(float dt)
{
    shown += dt;
    typed += 0.5f * dt;
    if (shown > 7.0f)
        hidden = true;
}

int tty_stage()
{
    if (hidden)
        return 0;
    const long revealed = std::lround(TTY_COLS * typed);
    const float w = 2.0f / TTY_COLS;
    const float h = 0.5f;
    int count = 0;
    for (int r = 0; r < TTY_ROWS; ++r)
        for (int c = 0; c < TTY_COLS; ++c) {
            if (r == TTY_ROWS - 1 && c >= revealed)
                break;
            const float cx = float(c) * (2.0f / TTY_COLS) - float(TTY_COLS - 1) / TTY_COLS;
            const float cy = float(TTY_ROWS - 1 - r) * 0.5f - 0.75f;
            placeGlyph(ttyVertices, &count, TTY_MAX_VERTICES, rows[r][c], cx, cy, w, h);
        }
    return count;
}

const float* tty_staged() { return ttyVertices[0]; }

void tty_draw(const char*, renderctx_t* ctx)
{
    const int count = tty_stage();
    if (count == 0)
        return;
    drawLines(ttyVertices, count, ctx, 2.0f);
}

int text_stage(const char* text, const float pos[2], const float cell[2], const char* align)
{
    const size_t n = std::strlen(text);
    const float w = cell[0];
    const float h = cell[1];
    float x = pos[0];
    if (std::strcmp(align, "right") == 0)
        x -= float(n) * w;
    else if (std::strcmp(align, "center") == 0)
        x -= float(n) * 0.5f * w;
    int count = 0;
    for (size_t i = 0; i < n && count < TEXT_FILL_VERTICES; ++i)
        placeGlyph(textVertices, &count, TEXT_FILL_VERTICES, text[i], x + float(i) * w + 0.5f * w,
                   pos[1] + 0.5f * h, w, h);
    return count;
}

const float* text_staged() { return textVertices[0]; }

void text_draw(const char* text, renderctx_t* ctx, const float pos[2], const float cell[2], const char* align)
{
    const int count = text_stage(text, pos, cell, align);
    drawLines(textVertices, count, ctx, 0.0f);
}

const char* tty_row(int r) { return rows[r]; }

bool tty_hidden() { return hidden; }
