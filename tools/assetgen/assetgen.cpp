// assetgen: draws the game's textures from a readable description and
// writes them as a C++ source that builds into an asset side library.
//
//   assetgen <input.pic> <output.cpp> [--preview <dir>]
//
// For every texture "foo" the output defines, with C linkage and default
// visibility, exactly three data symbols: "foo", the pixels (RGBA, 8 bits a
// channel, premultiplied alpha, rows bottom first as glTexImage2D takes
// them; the array holds one spare zero byte after the pixels, the end of the
// string literal that initialises it), and the ints "foo_w" and "foo_h".
// None of them is const, so that all are exported. --preview also writes
// <dir>/<foo>.png, the texture over a grey checkerboard, to look at.
//
// Pictures are drawn at 4 x 4 samples a pixel (every sample is inside a
// shape or not, composited "over" in premultiplied form) and averaged down.
//
// The description is one statement a line; '#' starts a comment (outside a
// quoted text, and unless it begins a colour #rrggbb); numbers are plain
// decimals. Coordinates are in the current
// picture's design units, x to the right and y DOWN from the top left.
//
// Pictures:
//   texture <name> <w> <h> [units <ux> <uy>]
//                            a new w x h texture, transparent; design
//                            units span the whole picture (pixels when no
//                            units are given)
//   atlas <name> <w> <h> <cols> <rows> [units <ux> <uy>]
//                            a texture made of cols x rows equal cells;
//                            units span one cell
//   cells <name> ...         the atlas' cells in order, row by row from the
//                            top left (may repeat to continue the list)
//   cell <name>              what follows draws into that cell
//   fallback <name>          cells with no drawing of their own are drawn
//                            like that cell
//   border <colour> <px>     a frame of px pixels drawn around every cell,
//                            after its drawing
//   define <macro> ... end   a named group of drawing statements
//   include <file>           reads another description (relative path)
//
// Drawing (into the current texture or cell):
//   colour <colour> [<alpha>]   colour of what follows: a name (see
//                            palette below) or #rrggbb; alpha 0 to 1
//   rect <x0> <y0> <x1> <y1>
//   roundrect <x0> <y0> <x1> <y1> <radius>
//   roundframe <x0> <y0> <x1> <y1> <radius> <width>
//                            a stroke along the border of that roundrect
//   disc <cx> <cy> <r>
//   ellipse <cx> <cy> <rx> <ry>
//   ring <cx> <cy> <r> <width>  an annulus: outer radius r
//   crescent <cx> <cy> <r> <dx> <dy> <r2>
//                            the disc at (cx, cy) less the disc of radius
//                            r2 at (cx + dx, cy + dy)
//   poly <x> <y> <x> <y> ...    a filled polygon (non-zero winding)
//   line <width> <x0> <y0> <x1> <y1>       a stroke with round ends
//   bar <width> <x0> <y0> <x1> <y1>        a stroke with square-cut ends
//   path <width> <x> <y> <x> <y> ...       a polyline with round joints
//   arc <width> <cx> <cy> <r> <a0> <a1>    a circular stroke from angle a0
//                            to a1, degrees, 0 to the right, 90 up
//   star <cx> <cy> <r> [<points> [<inner> [<turn>]]]
//                            a regular star, one point up (5 points, inner
//                            radius 0.382 r, turn in degrees clockwise)
//   text <x> <y> <height> <width> left|centre|right "<TEXT>"
//                            capitals and digits in a stroke font; x is
//                            the anchor, y the middle of the capitals
//   gradient <x0> <y0> <x1> <y1> <colour> <colour>
//                            a rectangle shaded from top to bottom
//   hbands <colour> ...      equal horizontal bands over the whole picture
//                            (or cell), top first
//   vbands <colour> ...      equal vertical bands, left first
//   clip <x0> <y0> <x1> <y1> later drawing stays inside the rectangle
//   unclip                   back to the whole picture (or cell)
//   use <macro> [scale <s>] [move <dx> <dy>] [grow <d>]
//                            draws a macro, scaled about the origin and
//                            moved; grow widens every shape by d (an
//                            outline when drawn first in another colour);
//                            colour and clip are restored afterwards
//   like <texture>           draws what an earlier texture drew
//   mirror                   flips what is drawn so far left to right
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SS = 4; // samples per pixel along each axis
constexpr double PI = 3.14159265358979323846;

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "assetgen: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- statements

struct Stmt {
    std::string where; // file:line
    std::vector<std::string> tok;
};

// "#rrggbb" standing alone is a colour, not the start of a comment.
bool isColourAt(const std::string& line, size_t i)
{
    if (i + 7 > line.size())
        return false;
    for (size_t k = i + 1; k < i + 7; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(line[k])))
            return false;
    return i + 7 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 7]));
}

std::vector<std::string> tokenize(const std::string& line, const std::string& where)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' && !isColourAt(line, i)) {
            break;
        } else if (c == '"') {
            size_t j = line.find('"', i + 1);
            if (j == std::string::npos)
                fail(where, "unterminated text");
            out.push_back(line.substr(i, j - i + 1));
            i = j + 1;
        } else {
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                ++j;
            out.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

void readFile(const std::string& path, std::vector<Stmt>& out, int depth)
{
    if (depth > 8)
        fail(path, "includes nest too deep");
    std::ifstream in(path);
    if (!in)
        fail(path, "cannot read");
    const std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string where = path + ":" + std::to_string(n);
        std::vector<std::string> tok = tokenize(line, where);
        if (tok.empty())
            continue;
        if (tok[0] == "include") {
            if (tok.size() != 2)
                fail(where, "include takes one file");
            readFile(dir + tok[1], out, depth + 1);
            continue;
        }
        out.push_back({where, tok});
    }
}

double num(const Stmt& s, size_t i)
{
    if (i >= s.tok.size())
        fail(s.where, "'" + s.tok[0] + "' needs more numbers");
    const std::string& t = s.tok[i];
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != 0 || !std::isfinite(v))
        fail(s.where, "'" + t + "' is not a number");
    return v;
}

int integer(const Stmt& s, size_t i)
{
    const double v = num(s, i);
    if (v != std::floor(v) || v < 1 || v > 4096)
        fail(s.where, "'" + s.tok[i] + "' is not a size from 1 to 4096");
    return static_cast<int>(v);
}

void arity(const Stmt& s, size_t lo, size_t hi)
{
    if (s.tok.size() < lo + 1 || s.tok.size() > hi + 1)
        fail(s.where, "'" + s.tok[0] + "' takes " +
                          (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                          " arguments");
}

bool validName(const std::string& n)
{
    if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_'))
        return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// ------------------------------------------------------------------- colours

struct Colour {
    double r, g, b, a; // straight alpha, 0..1
};

const std::map<std::string, uint32_t>& palette()
{
    static const std::map<std::string, uint32_t> p = {
        {"black", 0x000000},    {"white", 0xffffff},     {"red", 0xd52b1e},      {"crimson", 0xc8102e},
        {"maroon", 0x8d1b3d},   {"orange", 0xff8200},    {"saffron", 0xff9933},  {"yellow", 0xffd100},
        {"gold", 0xf5c000},     {"green", 0x009a44},     {"darkgreen", 0x00573f}, {"lime", 0x7ac143},
        {"blue", 0x0033a0},     {"navy", 0x012169},      {"sky", 0x6cace4},      {"azure", 0x0072ce},
        {"teal", 0x00a3b4},     {"purple", 0x6c3c8c},    {"grey", 0x808080},     {"darkgrey", 0x404040},
        {"lightgrey", 0xc0c0c0}, {"silver", 0xd8dde2},   {"brown", 0x7b4a2a},    {"tan", 0xd2b48c},
        {"olive", 0x556b2f},    {"khaki", 0x8f8a55},     {"skin", 0xf2c9a0},     {"sand", 0xd9c48f},
        {"ocean", 0x1d4f7a},    {"land", 0x5f9a4c},      {"ice", 0xe8eef2},      {"copper", 0xd57800},
    };
    return p;
}

Colour parseColour(const Stmt& s, const std::string& t)
{
    uint32_t rgb = 0;
    if (t.size() == 7 && t[0] == '#') {
        for (size_t i = 1; i < 7; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(t[i])))
                fail(s.where, "bad colour '" + t + "'");
        rgb = static_cast<uint32_t>(std::strtoul(t.c_str() + 1, nullptr, 16));
    } else {
        auto it = palette().find(t);
        if (it == palette().end())
            fail(s.where, "unknown colour '" + t + "'");
        rgb = it->second;
    }
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1.0};
}

// -------------------------------------------------------------------- shapes

struct Box {
    double x0, y0, x1, y1;
};

// A shape in its own coordinates; inside(x, y, g) tells whether the point
// lies in the shape widened by g.
struct Shape {
    virtual ~Shape() = default;
    virtual bool inside(double x, double y, double g) const = 0;
    virtual Box box() const = 0; // bounds of the unwidened shape
};

double segDist(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

struct Rect : Shape {
    double x0, y0, x1, y1, r;
    double stroke; // 0: filled; else the width of a stroke along the border
    Rect(double a, double b, double c, double d, double rad, double frame = 0)
        : x0(std::min(a, c)), y0(std::min(b, d)), x1(std::max(a, c)), y1(std::max(b, d)),
          r(std::min(rad, std::min(std::abs(c - a), std::abs(d - b)) / 2)), stroke(frame)
    {
    }
    bool inside(double x, double y, double g) const override
    {
        // Signed distance of a rounded box.
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double qx = std::abs(x - cx) - ((x1 - x0) / 2 - r);
        const double qy = std::abs(y - cy) - ((y1 - y0) / 2 - r);
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        const double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        return stroke > 0 ? std::abs(d) <= stroke / 2 + g : d <= g;
    }
    Box box() const override { return {x0 - stroke / 2, y0 - stroke / 2, x1 + stroke / 2, y1 + stroke / 2}; }
};

struct Ellipse : Shape {
    double cx, cy, rx, ry;
    Ellipse(double a, double b, double c, double d) : cx(a), cy(b), rx(std::abs(c)), ry(std::abs(d)) {}
    bool inside(double x, double y, double g) const override
    {
        const double ex = (x - cx) / (rx + g), ey = (y - cy) / (ry + g);
        return rx + g > 0 && ry + g > 0 && ex * ex + ey * ey <= 1.0;
    }
    Box box() const override { return {cx - rx, cy - ry, cx + rx, cy + ry}; }
};

struct Ring : Shape {
    double cx, cy, r, w;
    Ring(double a, double b, double c, double d) : cx(a), cy(b), r(c), w(d) {}
    bool inside(double x, double y, double g) const override
    {
        const double d = std::hypot(x - cx, y - cy);
        return std::abs(d - (r - w / 2)) <= w / 2 + g;
    }
    Box box() const override { return {cx - r, cy - r, cx + r, cy + r}; }
};

struct Crescent : Shape {
    double cx, cy, r, dx, dy, r2;
    Crescent(double a, double b, double c, double d, double e, double f) : cx(a), cy(b), r(c), dx(d), dy(e), r2(f) {}
    bool inside(double x, double y, double g) const override
    {
        return std::hypot(x - cx, y - cy) <= r + g && std::hypot(x - cx - dx, y - cy - dy) > r2 - g;
    }
    Box box() const override { return {cx - r, cy - r, cx + r, cy + r}; }
};

struct Poly : Shape {
    std::vector<double> p; // x0 y0 x1 y1 ...
    explicit Poly(std::vector<double> pts) : p(std::move(pts)) {}
    bool inside(double x, double y, double g) const override
    {
        const size_t n = p.size() / 2;
        int wind = 0;
        for (size_t i = 0; i < n; ++i) {
            const double ax = p[2 * i], ay = p[2 * i + 1];
            const double bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
            const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
            if (ay <= y) {
                if (by > y && side > 0)
                    ++wind;
            } else if (by <= y && side < 0) {
                --wind;
            }
        }
        if (wind != 0)
            return true;
        if (g <= 0)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (segDist(x, y, p[2 * i], p[2 * i + 1], p[2 * ((i + 1) % n)], p[2 * ((i + 1) % n) + 1]) <= g)
                return true;
        return false;
    }
    Box box() const override
    {
        Box b{1e30, 1e30, -1e30, -1e30};
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            b.x0 = std::min(b.x0, p[i]);
            b.x1 = std::max(b.x1, p[i]);
            b.y0 = std::min(b.y0, p[i + 1]);
            b.y1 = std::max(b.y1, p[i + 1]);
        }
        return b;
    }
};

// Segments of width w with round ends and joints.
struct Strokes : Shape {
    std::vector<double> seg; // ax ay bx by ...
    double w;
    Strokes(std::vector<double> s, double width) : seg(std::move(s)), w(width) {}
    bool inside(double x, double y, double g) const override
    {
        const double lim = w / 2 + g;
        for (size_t i = 0; i + 3 < seg.size(); i += 4)
            if (segDist(x, y, seg[i], seg[i + 1], seg[i + 2], seg[i + 3]) <= lim)
                return true;
        return false;
    }
    Box box() const override
    {
        Box b{1e30, 1e30, -1e30, -1e30};
        for (size_t i = 0; i + 1 < seg.size(); i += 2) {
            b.x0 = std::min(b.x0, seg[i] - w / 2);
            b.x1 = std::max(b.x1, seg[i] + w / 2);
            b.y0 = std::min(b.y0, seg[i + 1] - w / 2);
            b.y1 = std::max(b.y1, seg[i + 1] + w / 2);
        }
        return b;
    }
};

struct Arc : Shape {
    double cx, cy, r, w, a0, a1; // radians, a1 > a0
    Arc(double x, double y, double rad, double width, double from, double to)
        : cx(x), cy(y), r(rad), w(width), a0(from), a1(to)
    {
        if (a1 < a0)
            std::swap(a0, a1);
    }
    bool inside(double x, double y, double g) const override
    {
        const double lim = w / 2 + g;
        // Angles count up anticlockwise on screen, where y points down.
        double a = std::atan2(-(y - cy), x - cx);
        while (a < a0)
            a += 2 * PI;
        if (a <= a1 && std::abs(std::hypot(x - cx, y - cy) - r) <= lim)
            return true;
        const double ex0 = cx + r * std::cos(a0), ey0 = cy - r * std::sin(a0);
        const double ex1 = cx + r * std::cos(a1), ey1 = cy - r * std::sin(a1);
        return std::hypot(x - ex0, y - ey0) <= lim || std::hypot(x - ex1, y - ey1) <= lim;
    }
    Box box() const override { return {cx - r - w / 2, cy - r - w / 2, cx + r + w / 2, cy + r + w / 2}; }
};

// ------------------------------------------------------------- stroke font

// Glyphs on a grid 4 wide and 6 tall (y down): strokes separated by ';',
// points "x,y" separated by blanks. A one-point stroke is a dot.
const std::map<char, const char*>& font()
{
    static const std::map<char, const char*> f = {
        {'A', "0,6 0,2 2,0 4,2 4,6; 0,3.5 4,3.5"},
        {'B', "0,0 0,6 3,6 4,5 4,4 3,3 0,3; 0,0 3,0 4,1 4,2 3,3"},
        {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
        {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
        {'E', "4,0 0,0 0,6 4,6; 0,3 3,3"},
        {'F', "4,0 0,0 0,6; 0,3 3,3"},
        {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3"},
        {'H', "0,0 0,6; 4,0 4,6; 0,3 4,3"},
        {'I', "1,0 3,0; 2,0 2,6; 1,6 3,6"},
        {'J', "4,0 4,5 3,6 1,6 0,5"},
        {'K', "0,0 0,6; 4,0 0,4; 1,3 4,6"},
        {'L', "0,0 0,6 4,6"},
        {'M', "0,6 0,0 2,3 4,0 4,6"},
        {'N', "0,6 0,0 4,6 4,0"},
        {'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
        {'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
        {'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0; 2,4 4,6"},
        {'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3; 2,3 4,6"},
        {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
        {'T', "0,0 4,0; 2,0 2,6"},
        {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
        {'V', "0,0 2,6 4,0"},
        {'W', "0,0 1,6 2,3 3,6 4,0"},
        {'X', "0,0 4,6; 4,0 0,6"},
        {'Y', "0,0 2,3 4,0; 2,3 2,6"},
        {'Z', "0,0 4,0 0,6 4,6"},
        {'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0; 4,1 0,5"},
        {'1', "1,1 2,0 2,6; 1,6 3,6"},
        {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
        {'3', "0,1 1,0 3,0 4,1 4,2 3,3 4,4 4,5 3,6 1,6 0,5; 1,3 3,3"},
        {'4', "3,6 3,0 0,4 4,4"},
        {'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
        {'6', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
        {'7', "0,0 4,0 1,6"},
        {'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0; 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
        {'9', "0,5 1,6 3,6 4,5 4,1 3,0 1,0 0,1 0,2 1,3 4,3"},
        {'-', "1,3 3,3"},
        {'+', "2,1 2,5; 0,3 4,3"},
        {'.', "2,6"},
        {'/', "0,6 4,0"},
        {'?', "0,1 1,0 3,0 4,1 4,2 2,3.5 2,4.2; 2,6"},
        {'!', "2,0 2,4.2; 2,6"},
        {' ', ""},
    };
    return f;
}

// The segments of a text whose capitals are h tall, anchored as asked.
std::vector<double> textSegments(const Stmt& s, const std::string& text, double x, double y, double h,
                                 const std::string& align)
{
    const double u = h / 6;
    const double width = text.empty() ? 0 : (6.0 * text.size() - 2) * u;
    double left = x;
    if (align == "centre")
        left = x - width / 2;
    else if (align == "right")
        left = x - width;
    else if (align != "left")
        fail(s.where, "alignment is left, centre or right");
    const double top = y - h / 2;
    std::vector<double> seg;
    for (size_t i = 0; i < text.size(); ++i) {
        auto it = font().find(text[i]);
        if (it == font().end())
            fail(s.where, std::string("no glyph for '") + text[i] + "'");
        const double ox = left + 6.0 * u * i;
        std::stringstream strokes(it->second);
        std::string stroke;
        while (std::getline(strokes, stroke, ';')) {
            std::stringstream pts(stroke);
            std::vector<double> p;
            std::string pt;
            while (pts >> pt) {
                const size_t comma = pt.find(',');
                p.push_back(ox + std::atof(pt.substr(0, comma).c_str()) * u);
                p.push_back(top + std::atof(pt.substr(comma + 1).c_str()) * u);
            }
            if (p.size() == 2)
                p.insert(p.end(), {p[0], p[1]});
            for (size_t k = 0; k + 3 < p.size(); k += 2)
                seg.insert(seg.end(), {p[k], p[k + 1], p[k + 2], p[k + 3]});
        }
    }
    return seg;
}

// ------------------------------------------------------------------- canvas

struct Canvas {
    int w = 0, h = 0;          // pixels
    std::vector<float> s;      // (w SS) x (h SS) samples, premultiplied RGBA
    int sw() const { return w * SS; }
    int sh() const { return h * SS; }
    float* at(int x, int y) { return &s[(static_cast<size_t>(y) * sw() + x) * 4]; }
};

// A region of the canvas (the whole texture or one atlas cell) with its
// design units.
struct Frame {
    int x0, y0, x1, y1; // samples
    double ux, uy;      // design units across the frame
};

struct Picture {
    std::string name;
    std::string where;
    int w = 0, h = 0;
    bool atlas = false;
    int cols = 1, rows = 1;
    double ux = 0, uy = 0;
    std::vector<Stmt> body;                       // a texture's drawing
    std::vector<std::string> cellNames;           // an atlas' cells
    std::map<std::string, std::vector<Stmt>> cells;
    std::string fallback;
    bool hasBorder = false;
    Colour borderColour{0, 0, 0, 1};
    double borderPx = 0;
    Canvas canvas;
};

struct Macro {
    std::vector<Stmt> body;
};

struct Painter {
    Canvas& cv;
    Frame frame;
    const std::map<std::string, Macro>& macros;
    const std::map<std::string, const Picture*>& earlier;
    // Macro coordinates -> design: d = m s + o.
    double s = 1, ox = 0, oy = 0;
    double grow = 0; // design units
    Colour colour{0, 0, 0, 1};
    int cx0, cy0, cx1, cy1; // clip, samples
    int depth = 0;

    Painter(Canvas& c, Frame f, const std::map<std::string, Macro>& m, const std::map<std::string, const Picture*>& e)
        : cv(c), frame(f), macros(m), earlier(e), cx0(f.x0), cy0(f.y0), cx1(f.x1), cy1(f.y1)
    {
    }

    double sx() const { return (frame.x1 - frame.x0) / frame.ux; }
    double sy() const { return (frame.y1 - frame.y0) / frame.uy; }

    void blend(float* d, const Colour& c)
    {
        const double a = c.a;
        d[0] = static_cast<float>(c.r * a + d[0] * (1 - a));
        d[1] = static_cast<float>(c.g * a + d[1] * (1 - a));
        d[2] = static_cast<float>(c.b * a + d[2] * (1 - a));
        d[3] = static_cast<float>(a + d[3] * (1 - a));
    }

    // Fills every sample inside the shape (in macro coordinates), or shades
    // it from colour top to colour bottom between design heights gy0 and gy1.
    void fill(const Shape& sh, const Colour* bottom = nullptr, double gy0 = 0, double gy1 = 1)
    {
        const Box b = sh.box();
        const double pad = grow + 1e-9;
        // Bounds in samples.
        const int x0 = std::max(cx0, static_cast<int>(std::floor(frame.x0 + ((b.x0 * s + ox) - pad) * sx())) - 1);
        const int x1 = std::min(cx1, static_cast<int>(std::ceil(frame.x0 + ((b.x1 * s + ox) + pad) * sx())) + 1);
        const int y0 = std::max(cy0, static_cast<int>(std::floor(frame.y0 + ((b.y0 * s + oy) - pad) * sy())) - 1);
        const int y1 = std::min(cy1, static_cast<int>(std::ceil(frame.y0 + ((b.y1 * s + oy) + pad) * sy())) + 1);
        const double g = grow / s;
        for (int y = y0; y < y1; ++y) {
            const double dy = (y + 0.5 - frame.y0) / sy();
            const double my = (dy - oy) / s;
            Colour c = colour;
            if (bottom) {
                const double t = std::clamp((dy - gy0) / (gy1 - gy0), 0.0, 1.0);
                c = {colour.r + (bottom->r - colour.r) * t, colour.g + (bottom->g - colour.g) * t,
                     colour.b + (bottom->b - colour.b) * t, colour.a + (bottom->a - colour.a) * t};
            }
            for (int x = x0; x < x1; ++x) {
                const double mx = ((x + 0.5 - frame.x0) / sx() - ox) / s;
                if (sh.inside(mx, my, g))
                    blend(cv.at(x, y), c);
            }
        }
    }

    std::vector<double> nums(const Stmt& st, size_t from)
    {
        std::vector<double> v;
        for (size_t i = from; i < st.tok.size(); ++i)
            v.push_back(num(st, i));
        return v;
    }

    void setClip(double x0, double y0, double x1, double y1)
    {
        auto toSx = [&](double m) { return frame.x0 + (m * s + ox) * sx(); };
        auto toSy = [&](double m) { return frame.y0 + (m * s + oy) * sy(); };
        cx0 = std::max(cx0, static_cast<int>(std::lround(toSx(std::min(x0, x1)))));
        cx1 = std::min(cx1, static_cast<int>(std::lround(toSx(std::max(x0, x1)))));
        cy0 = std::max(cy0, static_cast<int>(std::lround(toSy(std::min(y0, y1)))));
        cy1 = std::min(cy1, static_cast<int>(std::lround(toSy(std::max(y0, y1)))));
    }

    void run(const std::vector<Stmt>& body)
    {
        const int fx0 = cx0, fy0 = cy0, fx1 = cx1, fy1 = cy1;
        for (const Stmt& st : body)
            exec(st, fx0, fy0, fx1, fy1);
    }

    void exec(const Stmt& st, int fx0, int fy0, int fx1, int fy1)
    {
        const std::string& k = st.tok[0];
        const double ux = frame.ux, uy = frame.uy;
        if (k == "colour") {
            arity(st, 1, 2);
            colour = parseColour(st, st.tok[1]);
            if (st.tok.size() == 3) {
                colour.a = num(st, 2);
                if (colour.a < 0 || colour.a > 1)
                    fail(st.where, "alpha is from 0 to 1");
            }
        } else if (k == "rect") {
            arity(st, 4, 4);
            fill(Rect(num(st, 1), num(st, 2), num(st, 3), num(st, 4), 0));
        } else if (k == "roundrect") {
            arity(st, 5, 5);
            fill(Rect(num(st, 1), num(st, 2), num(st, 3), num(st, 4), num(st, 5)));
        } else if (k == "roundframe") {
            arity(st, 6, 6);
            if (num(st, 6) <= 0)
                fail(st.where, "the frame needs a width");
            fill(Rect(num(st, 1), num(st, 2), num(st, 3), num(st, 4), num(st, 5), num(st, 6)));
        } else if (k == "disc") {
            arity(st, 3, 3);
            fill(Ellipse(num(st, 1), num(st, 2), num(st, 3), num(st, 3)));
        } else if (k == "ellipse") {
            arity(st, 4, 4);
            fill(Ellipse(num(st, 1), num(st, 2), num(st, 3), num(st, 4)));
        } else if (k == "ring") {
            arity(st, 4, 4);
            fill(Ring(num(st, 1), num(st, 2), num(st, 3), num(st, 4)));
        } else if (k == "crescent") {
            arity(st, 6, 6);
            fill(Crescent(num(st, 1), num(st, 2), num(st, 3), num(st, 4), num(st, 5), num(st, 6)));
        } else if (k == "poly") {
            std::vector<double> p = nums(st, 1);
            if (p.size() < 6 || p.size() % 2)
                fail(st.where, "poly needs at least three x y pairs");
            fill(Poly(p));
        } else if (k == "line") {
            arity(st, 5, 5);
            fill(Strokes({num(st, 2), num(st, 3), num(st, 4), num(st, 5)}, num(st, 1)));
        } else if (k == "bar") {
            arity(st, 5, 5);
            const double w = num(st, 1), ax = num(st, 2), ay = num(st, 3), bx = num(st, 4), by = num(st, 5);
            const double l = std::hypot(bx - ax, by - ay);
            if (l <= 0)
                fail(st.where, "bar has no length");
            const double nx = -(by - ay) / l * w / 2, ny = (bx - ax) / l * w / 2;
            fill(Poly({ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny}));
        } else if (k == "path") {
            std::vector<double> p = nums(st, 1);
            if (p.size() < 5 || p.size() % 2 == 0)
                fail(st.where, "path needs a width and at least two x y pairs");
            std::vector<double> seg;
            for (size_t i = 1; i + 3 < p.size(); i += 2)
                seg.insert(seg.end(), {p[i], p[i + 1], p[i + 2], p[i + 3]});
            fill(Strokes(seg, p[0]));
        } else if (k == "arc") {
            arity(st, 6, 6);
            fill(Arc(num(st, 2), num(st, 3), num(st, 4), num(st, 1), num(st, 5) * PI / 180, num(st, 6) * PI / 180));
        } else if (k == "star") {
            arity(st, 3, 6);
            const double cx = num(st, 1), cy = num(st, 2), r = num(st, 3);
            const int n = st.tok.size() > 4 ? static_cast<int>(num(st, 4)) : 5;
            const double inner = st.tok.size() > 5 ? num(st, 5) : 0.382;
            const double turn = st.tok.size() > 6 ? num(st, 6) * PI / 180 : 0;
            if (n < 3 || n > 64)
                fail(st.where, "a star has 3 to 64 points");
            std::vector<double> p;
            for (int i = 0; i < 2 * n; ++i) {
                const double a = turn + i * PI / n;
                const double rr = i % 2 ? r * inner : r;
                p.push_back(cx + rr * std::sin(a));
                p.push_back(cy - rr * std::cos(a));
            }
            fill(Poly(p));
        } else if (k == "text") {
            arity(st, 6, 6);
            const std::string& t = st.tok[6];
            if (t.size() < 2 || t.front() != '"')
                fail(st.where, "the text goes in double quotes");
            fill(Strokes(textSegments(st, t.substr(1, t.size() - 2), num(st, 1), num(st, 2), num(st, 3), st.tok[5]),
                         num(st, 4)));
        } else if (k == "gradient") {
            arity(st, 6, 6);
            const Colour top = parseColour(st, st.tok[5]);
            const Colour bottom = parseColour(st, st.tok[6]);
            const Colour keep = colour;
            colour = top;
            const double y0 = num(st, 2), y1 = num(st, 4);
            fill(Rect(num(st, 1), y0, num(st, 3), y1, 0), &bottom, std::min(y0, y1) * s + oy,
                 std::max(y0, y1) * s + oy);
            colour = keep;
        } else if (k == "hbands" || k == "vbands") {
            if (st.tok.size() < 2)
                fail(st.where, k + " needs colours");
            const Colour keep = colour;
            const size_t n = st.tok.size() - 1;
            for (size_t i = 0; i < n; ++i) {
                colour = parseColour(st, st.tok[i + 1]);
                if (k == "hbands")
                    fill(Rect(0, uy * i / n, ux, uy * (i + 1) / n, 0));
                else
                    fill(Rect(ux * i / n, 0, ux * (i + 1) / n, uy, 0));
            }
            colour = keep;
        } else if (k == "clip") {
            arity(st, 4, 4);
            setClip(num(st, 1), num(st, 2), num(st, 3), num(st, 4));
        } else if (k == "unclip") {
            arity(st, 0, 0);
            cx0 = fx0, cy0 = fy0, cx1 = fx1, cy1 = fy1;
        } else if (k == "use") {
            if (st.tok.size() < 2)
                fail(st.where, "use names a macro");
            auto it = macros.find(st.tok[1]);
            if (it == macros.end())
                fail(st.where, "no macro '" + st.tok[1] + "'");
            double scale = 1, mx = 0, my = 0, g = 0;
            for (size_t i = 2; i < st.tok.size();) {
                if (st.tok[i] == "scale") {
                    scale = num(st, i + 1);
                    if (scale <= 0)
                        fail(st.where, "scale must be positive");
                    i += 2;
                } else if (st.tok[i] == "move") {
                    mx = num(st, i + 1);
                    my = num(st, i + 2);
                    i += 3;
                } else if (st.tok[i] == "grow") {
                    g = num(st, i + 1);
                    i += 2;
                } else {
                    fail(st.where, "use takes scale, move and grow");
                }
            }
            if (++depth > 16)
                fail(st.where, "macros nest too deep");
            const double ks = s, kox = ox, koy = oy, kg = grow;
            const Colour kc = colour;
            const int k0 = cx0, k1 = cy0, k2 = cx1, k3 = cy1;
            ox = ox + mx * s;
            oy = oy + my * s;
            s = s * scale;
            grow = grow + g * ks;
            run(it->second.body);
            s = ks, ox = kox, oy = koy, grow = kg, colour = kc;
            cx0 = k0, cy0 = k1, cx1 = k2, cy1 = k3;
            --depth;
        } else if (k == "like") {
            arity(st, 1, 1);
            auto it = earlier.find(st.tok[1]);
            if (it == earlier.end() || it->second->atlas)
                fail(st.where, "no earlier texture '" + st.tok[1] + "'");
            if (it->second->ux != frame.ux || it->second->uy != frame.uy)
                fail(st.where, "'" + st.tok[1] + "' has other design units");
            if (++depth > 16)
                fail(st.where, "pictures nest too deep");
            const Colour kc = colour;
            run(it->second->body);
            colour = kc;
            --depth;
        } else if (k == "mirror") {
            arity(st, 0, 0);
            for (int y = frame.y0; y < frame.y1; ++y)
                for (int a = frame.x0, b = frame.x1 - 1; a < b; ++a, --b)
                    for (int c = 0; c < 4; ++c)
                        std::swap(cv.at(a, y)[c], cv.at(b, y)[c]);
        } else {
            fail(st.where, "unknown statement '" + k + "'");
        }
    }
};

// ------------------------------------------------------------------ parsing

struct Description {
    std::vector<Picture> pictures;
    std::map<std::string, Macro> macros;
};

Description parse(const std::string& path)
{
    std::vector<Stmt> all;
    readFile(path, all, 0);
    Description d;
    std::vector<Stmt>* target = nullptr;
    Macro* macro = nullptr;
    std::set<std::string> symbols;
    auto addSymbol = [&](const Stmt& st, const std::string& name) {
        if (!validName(name))
            fail(st.where, "'" + name + "' cannot be a symbol name");
        for (const std::string& sym : {name, name + "_w", name + "_h"})
            if (!symbols.insert(sym).second)
                fail(st.where, "the symbol '" + sym + "' is defined twice");
    };
    for (const Stmt& st : all) {
        const std::string& k = st.tok[0];
        if (macro) {
            if (k == "end") {
                arity(st, 0, 0);
                macro = nullptr;
            } else if (k == "define" || k == "texture" || k == "atlas" || k == "cell" || k == "cells") {
                fail(st.where, "'" + k + "' inside a macro (missing 'end'?)");
            } else {
                macro->body.push_back(st);
            }
            continue;
        }
        if (k == "define") {
            arity(st, 1, 1);
            if (d.macros.count(st.tok[1]))
                fail(st.where, "macro '" + st.tok[1] + "' defined twice");
            macro = &d.macros[st.tok[1]];
        } else if (k == "end") {
            fail(st.where, "'end' without 'define'");
        } else if (k == "texture" || k == "atlas") {
            const bool atlas = k == "atlas";
            const size_t base = atlas ? 5 : 3;
            if (st.tok.size() != base + 1 && !(st.tok.size() == base + 4 && st.tok[base + 1] == "units"))
                fail(st.where, k + " takes a name, " + (atlas ? "a size, columns and rows" : "a size") +
                                   " and optionally units <ux> <uy>");
            Picture p;
            p.name = st.tok[1];
            p.where = st.where;
            p.w = integer(st, 2);
            p.h = integer(st, 3);
            p.atlas = atlas;
            if (atlas) {
                p.cols = integer(st, 4);
                p.rows = integer(st, 5);
                if (p.w % p.cols || p.h % p.rows)
                    fail(st.where, "the atlas size is not a whole number of cells");
            }
            p.ux = static_cast<double>(p.w) / p.cols;
            p.uy = static_cast<double>(p.h) / p.rows;
            if (st.tok.size() == base + 4) {
                p.ux = num(st, base + 2);
                p.uy = num(st, base + 3);
                if (p.ux <= 0 || p.uy <= 0)
                    fail(st.where, "units must be positive");
            }
            addSymbol(st, p.name);
            d.pictures.push_back(p);
            target = atlas ? nullptr : &d.pictures.back().body;
        } else if (k == "cells" || k == "cell" || k == "fallback" || k == "border") {
            if (d.pictures.empty() || !d.pictures.back().atlas)
                fail(st.where, "'" + k + "' outside an atlas");
            Picture& p = d.pictures.back();
            if (k == "cells") {
                for (size_t i = 1; i < st.tok.size(); ++i) {
                    if (std::find(p.cellNames.begin(), p.cellNames.end(), st.tok[i]) != p.cellNames.end())
                        fail(st.where, "cell '" + st.tok[i] + "' listed twice");
                    p.cellNames.push_back(st.tok[i]);
                }
                if (static_cast<int>(p.cellNames.size()) > p.cols * p.rows)
                    fail(st.where, "more cells than the atlas holds");
            } else if (k == "cell") {
                arity(st, 1, 1);
                if (std::find(p.cellNames.begin(), p.cellNames.end(), st.tok[1]) == p.cellNames.end())
                    fail(st.where, "cell '" + st.tok[1] + "' is not in the cell list");
                if (p.cells.count(st.tok[1]))
                    fail(st.where, "cell '" + st.tok[1] + "' drawn twice");
                target = &p.cells[st.tok[1]];
            } else if (k == "fallback") {
                arity(st, 1, 1);
                p.fallback = st.tok[1];
            } else {
                arity(st, 2, 2);
                p.hasBorder = true;
                p.borderColour = parseColour(st, st.tok[1]);
                p.borderPx = num(st, 2);
            }
        } else {
            if (!target)
                fail(st.where, "drawing outside a texture or cell");
            target->push_back(st);
        }
    }
    if (macro)
        fail(path, "a macro is missing its 'end'");
    for (const Picture& p : d.pictures)
        if (p.atlas && !p.fallback.empty() && !p.cells.count(p.fallback))
            fail(p.where, "the fallback cell '" + p.fallback + "' has no drawing");
    if (d.pictures.empty())
        fail(path, "no texture");
    return d;
}

void render(Description& d)
{
    std::map<std::string, const Picture*> earlier;
    for (Picture& p : d.pictures) {
        p.canvas.w = p.w;
        p.canvas.h = p.h;
        p.canvas.s.assign(static_cast<size_t>(p.w) * p.h * SS * SS * 4, 0.0f);
        if (!p.atlas) {
            Painter painter(p.canvas, {0, 0, p.w * SS, p.h * SS, p.ux, p.uy}, d.macros, earlier);
            painter.run(p.body);
        } else {
            const int cw = p.w / p.cols * SS, ch = p.h / p.rows * SS;
            for (size_t i = 0; i < p.cellNames.size(); ++i) {
                const int col = static_cast<int>(i) % p.cols, row = static_cast<int>(i) / p.cols;
                const Frame f{col * cw, row * ch, (col + 1) * cw, (row + 1) * ch, p.ux, p.uy};
                Painter painter(p.canvas, f, d.macros, earlier);
                auto it = p.cells.find(p.cellNames[i]);
                if (it != p.cells.end())
                    painter.run(it->second);
                else if (!p.fallback.empty())
                    painter.run(p.cells.at(p.fallback));
                if (p.hasBorder) {
                    // A frame of whole pixels just inside the cell.
                    const int b = static_cast<int>(std::lround(p.borderPx * SS));
                    for (int y = f.y0; y < f.y1; ++y)
                        for (int x = f.x0; x < f.x1; ++x)
                            if (x < f.x0 + b || x >= f.x1 - b || y < f.y0 + b || y >= f.y1 - b)
                                painter.blend(p.canvas.at(x, y), p.borderColour);
                }
            }
        }
        earlier[p.name] = &p;
    }
}

// Averages the samples into bytes, rows bottom first.
std::vector<unsigned char> pixels(Canvas& c)
{
    std::vector<unsigned char> out(static_cast<size_t>(c.w) * c.h * 4);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    const float* s = c.at(x * SS + i, y * SS + j);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += s[k];
                }
            unsigned char* o = &out[(static_cast<size_t>(c.h - 1 - y) * c.w + x) * 4];
            // Rounding is monotonic, so colour <= alpha survives it.
            for (int k = 0; k < 4; ++k)
                o[k] = static_cast<unsigned char>(
                    std::lround(std::clamp(sum[k] / (SS * SS), 0.0, 1.0) * 255.0));
        }
    return out;
}

// ------------------------------------------------------------------ output

void writeSource(const Description& d, const std::vector<std::vector<unsigned char>>& px, const std::string& in,
                 const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        fail(path, "cannot write");
    std::string src = in;
    if (src.rfind('/') != std::string::npos)
        src = src.substr(src.rfind('/') + 1);
    out << "// Drawn by tools/assetgen from " << src << ": do not edit.\n"
        << "// Per texture: the pixels (RGBA, premultiplied alpha, rows bottom first,\n"
        << "// one spare zero byte at the end) and its width and height.\n\n"
        << "#define ASSET __attribute__((visibility(\"default\"), used))\n\n"
        << "extern \"C\" {\n";
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < d.pictures.size(); ++i) {
        const Picture& p = d.pictures[i];
        out << "\nASSET int " << p.name << "_w = " << p.w << ";\n"
            << "ASSET int " << p.name << "_h = " << p.h << ";\n"
            << "alignas(4) ASSET unsigned char " << p.name << "[" << p.w << " * " << p.h << " * 4 + 1] =";
        const std::vector<unsigned char>& b = px[i];
        std::string line;
        for (size_t k = 0; k < b.size(); ++k) {
            if (k % 64 == 0) {
                out << line << "\n    \"";
                line.clear();
            }
            line += "\\x";
            line += hex[b[k] >> 4];
            line += hex[b[k] & 15];
            if (k % 64 == 63 || k + 1 == b.size())
                line += '"';
        }
        out << line << ";\n";
    }
    out << "\n} // extern \"C\"\n";
    if (!out)
        fail(path, "write failed");
}

uint32_t crc32(const unsigned char* p, size_t n, uint32_t c = 0)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k)
                v = v & 1 ? 0xedb88320u ^ (v >> 1) : v >> 1;
            table[i] = v;
        }
        made = true;
    }
    c = ~c;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 255] ^ (c >> 8);
    return ~c;
}

// A PNG of the texture (stored, uncompressed) over a grey checkerboard.
void writePreview(const Picture& p, const std::vector<unsigned char>& px, const std::string& dir)
{
    std::vector<unsigned char> raw;
    for (int y = p.h - 1; y >= 0; --y) { // PNG rows go top first
        raw.push_back(0);
        for (int x = 0; x < p.w; ++x) {
            const unsigned char* s = &px[(static_cast<size_t>(y) * p.w + x) * 4];
            const double bg = ((x / 8 + (p.h - 1 - y) / 8) % 2) ? 0.55 : 0.75;
            for (int k = 0; k < 3; ++k)
                raw.push_back(static_cast<unsigned char>(
                    std::lround(std::min(255.0, s[k] + bg * 255.0 * (1 - s[3] / 255.0)))));
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a1 = 1, a2 = 0;
    for (unsigned char c : raw) {
        a1 = (a1 + c) % 65521;
        a2 = (a2 + a1) % 65521;
    }
    for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - off);
        z.push_back(off + n >= raw.size() ? 1 : 0);
        z.push_back(n & 255);
        z.push_back(n >> 8);
        z.push_back(~n & 255);
        z.push_back((~n >> 8) & 255);
        z.insert(z.end(), raw.begin() + off, raw.begin() + off + n);
        if (n == 0)
            break;
    }
    const uint32_t adler = (a2 << 16) | a1;
    for (int k = 3; k >= 0; --k)
        z.push_back((adler >> (8 * k)) & 255);

    std::ofstream out(dir + "/" + p.name + ".png", std::ios::binary);
    if (!out)
        fail(dir, "cannot write the preview of " + p.name);
    auto be32 = [](std::vector<unsigned char>& v, uint32_t x) {
        for (int k = 3; k >= 0; --k)
            v.push_back((x >> (8 * k)) & 255);
    };
    auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        std::vector<unsigned char> c;
        be32(c, static_cast<uint32_t>(data.size()));
        c.insert(c.end(), type, type + 4);
        c.insert(c.end(), data.begin(), data.end());
        be32(c, crc32(c.data() + 4, c.size() - 4));
        out.write(reinterpret_cast<const char*>(c.data()), static_cast<std::streamsize>(c.size()));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<unsigned char> ihdr;
    be32(ihdr, static_cast<uint32_t>(p.w));
    be32(ihdr, static_cast<uint32_t>(p.h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
}

} // namespace

int main(int argc, char** argv)
{
    std::string preview;
    if (argc == 5 && std::string(argv[3]) == "--preview")
        preview = argv[4];
    else if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen <input.pic> <output.cpp> [--preview <dir>]\n");
        return 2;
    }
    Description d = parse(argv[1]);
    render(d);
    std::vector<std::vector<unsigned char>> px;
    for (Picture& p : d.pictures)
        px.push_back(pixels(p.canvas));
    writeSource(d, px, argv[1], argv[2]);
    size_t bytes = 0;
    for (size_t i = 0; i < d.pictures.size(); ++i) {
        bytes += px[i].size();
        if (!preview.empty())
            writePreview(d.pictures[i], px[i], preview);
    }
    std::printf("assetgen: %zu textures, %zu bytes of pixels\n", d.pictures.size(), bytes);
    return 0;
}
