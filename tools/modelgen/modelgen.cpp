// modelgen: turns a readable shape description into a compiled-in model.
//
//   modelgen <input.shape> <output.cpp>
//
// The output defines one geomdesc_t named "geom_<name>" with its triangle
// array (9 floats a vertex: position, normal, colour) and its edge array
// (3 floats a vertex, two vertices a segment). Every triangle is wound
// counter-clockwise seen from outside, the side that things touch (the
// physics' triangle meshes collide on that side only); its normal is the
// face normal of that winding, or for smooth surfaces a vertex normal on the
// same side. Degenerate triangles are dropped.
//
// The description is one statement a line; '#' starts a comment; numbers are
// plain decimals. Statements:
//
//   name <identifier>                        the model's name
//   colour <r> <g> <b>                       vertex colour of what follows
//   box <cx> <cy> <cz> <sx> <sy> <sz>        a closed box, centre and size
//   block <x0> <x1> <y0> <y1> <bottom> <t00> <t10> <t11> <t01>
//                                            a closed solid over the
//                                            rectangle: flat underside, top
//                                            heights at its corners (x0,y0)
//                                            (x1,y0) (x1,y1) (x0,y1): slabs,
//                                            ramps, kerbs, walls
//   cylinder <axis> <cx> <cy> <cz> <r0> <r1> <length> <segments> [smooth] [open]
//                                            a closed cylinder or frustum
//                                            along axis x, y or z, radius r0
//                                            at the low end and r1 at the
//                                            high end (0 makes a cone);
//                                            "smooth" gives round side
//                                            normals, "open" leaves off caps;
//                                            length 0 makes a flat ring
//                                            between the two radii, and a
//                                            negative length turns the
//                                            surface toward the axis (the
//                                            inside of a rim)
//   ground <x0> <x1> <y0> <y1> <cellsx> <cellsy> <base> [skirt <z>] [diagonals]
//                                            the terrain's height field; a
//                                            skirt closes its sides down to z
//                                            and gives it an underside there;
//                                            "diagonals" also draws each
//                                            cell's diagonal as a line
//   breaks x|y <c> ...                       extra grid lines of the ground,
//                                            so that features have sharp
//                                            edges exactly where they belong
//                                            (each takes the place of a
//                                            nearby regular line, or is
//                                            added)
//   hill <cx> <cy> <radius> <height>         adds a raised-cosine bump
//   ridge x|y <c> <halfwidth> <height> [<from> <to>]
//                                            adds a raised-cosine ridge
//                                            along the line axis = c (a
//                                            negative height digs a trench)
//   flat <x0> <x1> <y0> <y1> <height> <ramp> sets the ground to the height
//                                            inside the rectangle, blending
//                                            linearly back to what was there
//                                            over the ramp width outside;
//                                            applied after hills and ridges,
//                                            in order
//   road <x0> <y0> <h0> <x1> <y1> <h1> <halfwidth> <ramp>
//                                            sets the ground to an inclined
//                                            strip from (x0, y0) at height
//                                            h0 to (x1, y1) at h1, level
//                                            across, blending back over the
//                                            ramp width outside like flat
//                                            (and in order with the flats)
//   edges crease|all|none                    which edges of what follows are
//                                            drawn as lines: feature edges
//                                            (faces meeting at more than
//                                            about 20 degrees, and open
//                                            borders), every triangle edge,
//                                            or none; the ground always draws
//                                            its grid lines
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V3 a) { return std::sqrt(dot(a, a)); }
V3 unit(V3 a)
{
    const double l = len(a);
    return l > 0 ? a * (1.0 / l) : V3{0, 0, 0};
}

struct Tri {
    V3 p[3];
    V3 n[3];
    V3 colour;
};

struct Seg {
    V3 a, b;
};

enum class EdgeMode { Crease, All, None };

struct Model {
    std::string name;
    std::vector<Tri> tris;
    std::vector<Seg> segs;
};

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "modelgen: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// Collects the triangles of one statement, then derives its edges.
class Builder {
public:
    Builder(Model& m, V3 colour, EdgeMode mode) : model(m), colour(colour), mode(mode) {}
    ~Builder() { finish(); }

    // A flat triangle wound a, b, c.
    void tri(V3 a, V3 b, V3 c)
    {
        const V3 n = unit(cross(b - a, c - a));
        if (len(cross(b - a, c - a)) < 1e-12)
            return;
        added.push_back({{a, b, c}, {n, n, n}, colour});
    }
    // A triangle with vertex normals (turned to the winding's side).
    void tri(V3 a, V3 b, V3 c, V3 na, V3 nb, V3 nc)
    {
        const V3 f = cross(b - a, c - a);
        if (len(f) < 1e-12)
            return;
        auto side = [&](V3 n) { return dot(n, f) > 0 ? unit(n) : unit(f); };
        added.push_back({{a, b, c}, {side(na), side(nb), side(nc)}, colour});
    }
    // A planar quad a, b, c, d wound counter-clockwise seen from outside.
    void quad(V3 a, V3 b, V3 c, V3 d)
    {
        tri(a, b, c);
        tri(a, c, d);
    }
    void line(V3 a, V3 b) { model.segs.push_back({a, b}); }

private:
    Model& model;
    V3 colour;
    EdgeMode mode;
    std::vector<Tri> added;

    static std::string key(V3 p)
    {
        char buf[96];
        // Rounded first, and + 0.0 turns -0 into 0, so that both sides of a
        // seam print alike.
        auto r = [](double v) { return std::round(v * 1e4) / 1e4 + 0.0; };
        std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f", r(p.x), r(p.y), r(p.z));
        return buf;
    }

    void finish()
    {
        if (mode == EdgeMode::All) {
            std::map<std::pair<std::string, std::string>, Seg> seen;
            for (const Tri& t : added)
                for (int i = 0; i < 3; ++i) {
                    V3 a = t.p[i], b = t.p[(i + 1) % 3];
                    std::string ka = key(a), kb = key(b);
                    if (kb < ka)
                        std::swap(ka, kb);
                    seen.emplace(std::make_pair(ka, kb), Seg{a, b});
                }
            for (auto& s : seen)
                model.segs.push_back(s.second);
        } else if (mode == EdgeMode::Crease) {
            struct EdgeInfo {
                Seg seg;
                std::vector<V3> normals;
            };
            std::map<std::pair<std::string, std::string>, EdgeInfo> edges;
            for (const Tri& t : added) {
                const V3 fn = unit(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
                for (int i = 0; i < 3; ++i) {
                    V3 a = t.p[i], b = t.p[(i + 1) % 3];
                    std::string ka = key(a), kb = key(b);
                    if (kb < ka)
                        std::swap(ka, kb);
                    auto& e = edges[std::make_pair(ka, kb)];
                    e.seg = {a, b};
                    e.normals.push_back(fn);
                }
            }
            const double creaseCos = std::cos(20.0 * M_PI / 180.0);
            for (auto& kv : edges) {
                const auto& n = kv.second.normals;
                bool draw = n.size() == 1;
                for (size_t i = 1; i < n.size() && !draw; ++i)
                    draw = dot(n[0], n[i]) < creaseCos;
                if (draw)
                    model.segs.push_back(kv.second.seg);
            }
        }
        model.tris.insert(model.tris.end(), added.begin(), added.end());
        added.clear();
    }
};

// A closed solid over the rectangle with a flat underside and a top given by
// its corner heights.
void block(Builder& b, double x0, double x1, double y0, double y1, double bottom, double t00, double t10,
           double t11, double t01)
{
    const V3 b00{x0, y0, bottom}, b10{x1, y0, bottom}, b11{x1, y1, bottom}, b01{x0, y1, bottom};
    const V3 u00{x0, y0, t00}, u10{x1, y0, t10}, u11{x1, y1, t11}, u01{x0, y1, t01};
    // Top (seen from +z), split along the diagonal that keeps it closest to
    // the corner heights.
    if (std::fabs(t00 - t11) <= std::fabs(t10 - t01)) {
        b.tri(u00, u10, u11);
        b.tri(u00, u11, u01);
    } else {
        b.tri(u00, u10, u01);
        b.tri(u10, u11, u01);
    }
    b.quad(b00, b01, b11, b10); // underside, seen from -z
    b.quad(b00, b10, u10, u00); // -y side
    b.quad(b10, b11, u11, u10); // +x side
    b.quad(b11, b01, u01, u11); // +y side
    b.quad(b01, b00, u00, u01); // -x side
}

void cylinder(Builder& b, char axis, V3 c, double r0, double r1, double length, int segments, bool smooth,
              bool open)
{
    // Local frame: u, v across the axis, w along it, with u x v = w.
    V3 u, v, w;
    if (axis == 'x') {
        u = {0, 1, 0}, v = {0, 0, 1}, w = {1, 0, 0};
    } else if (axis == 'y') {
        u = {0, 0, 1}, v = {1, 0, 0}, w = {0, 1, 0};
    } else {
        u = {1, 0, 0}, v = {0, 1, 0}, w = {0, 0, 1};
    }
    const V3 lo = c - w * (length / 2), hi = c + w * (length / 2);
    auto ring = [&](V3 centre, double r, int i) {
        const double a = 2 * M_PI * (i % segments) / segments; // the seam closes exactly
        return centre + u * (r * std::cos(a)) + v * (r * std::sin(a));
    };
    const double slope = (r0 - r1) / length; // side normal tilt toward w
    for (int i = 0; i < segments; ++i) {
        const V3 a0 = ring(lo, r0, i), a1 = ring(lo, r0, i + 1);
        const V3 c0 = ring(hi, r1, i), c1 = ring(hi, r1, i + 1);
        if (smooth) {
            auto normal = [&](int k) {
                const double a = 2 * M_PI * k / segments;
                return unit(u * std::cos(a) + v * std::sin(a) + w * slope);
            };
            const V3 n0 = normal(i), n1 = normal(i + 1);
            b.tri(a0, a1, c1, n0, n1, n1);
            b.tri(a0, c1, c0, n0, n1, n0);
        } else {
            b.quad(a0, a1, c1, c0);
        }
        if (!open) {
            b.tri(hi, c0, c1); // seen from +w
            b.tri(lo, a1, a0); // seen from -w
        }
    }
}

// The terrain's height field: a grid with hills, ridges and flats.
struct Ground {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, base = 0;
    int cellsx = 0, cellsy = 0;
    bool skirt = false, diagonals = false;
    double skirtZ = 0;
    std::vector<double> breaksX, breaksY;
    struct Hill {
        double cx, cy, r, h;
    };
    struct Ridge {
        char axis;
        double c, halfwidth, h, from, to;
    };
    // A flat rectangle, or (road) an inclined strip from (x0, y0) to
    // (x1, y1) of half width hw, level across.
    struct Flat {
        double x0, x1, y0, y1, h, ramp;
        bool road = false;
        double h1 = 0, hw = 0;
    };
    std::vector<Hill> hills;
    std::vector<Ridge> ridges;
    std::vector<Flat> flats;

    double height(double x, double y) const
    {
        double h = base;
        for (const Hill& k : hills) {
            const double d = std::hypot(x - k.cx, y - k.cy);
            if (d < k.r)
                h += k.h * 0.5 * (1 + std::cos(M_PI * d / k.r));
        }
        for (const Ridge& k : ridges) {
            const double across = k.axis == 'x' ? y : x, along = k.axis == 'x' ? x : y;
            const double d = std::fabs(across - k.c);
            if (d < k.halfwidth && along >= k.from && along <= k.to)
                h += k.h * 0.5 * (1 + std::cos(M_PI * d / k.halfwidth));
        }
        for (const Flat& f : flats) {
            double d, level = f.h;
            if (f.road) {
                const double ux = f.x1 - f.x0, uy = f.y1 - f.y0, l = std::hypot(ux, uy);
                const double along = ((x - f.x0) * ux + (y - f.y0) * uy) / l;
                const double across = std::fabs((x - f.x0) * uy - (y - f.y0) * ux) / l;
                const double t = std::clamp(along / l, 0.0, 1.0);
                level = f.h + (f.h1 - f.h) * t;
                d = std::max({-along, along - l, across - f.hw, 0.0});
            } else {
                const double dx = std::max({f.x0 - x, 0.0, x - f.x1});
                const double dy = std::max({f.y0 - y, 0.0, y - f.y1});
                d = std::max(dx, dy);
            }
            if (d <= 0)
                h = level;
            else if (f.ramp > 0 && d < f.ramp)
                h = level + (h - level) * (d / f.ramp);
        }
        return h;
    }

    static std::vector<double> lines(double a, double b, int cells, std::vector<double> breaks)
    {
        std::vector<double> out;
        for (int i = 0; i <= cells; ++i)
            out.push_back(a + (b - a) * i / cells);
        const double spacing = (b - a) / cells;
        // A break replaces a nearby regular line (never the border, nor a
        // line that another break has already taken).
        std::vector<bool> taken(out.size(), false);
        taken.front() = taken.back() = true;
        for (double c : breaks) {
            if (c <= a || c >= b)
                continue;
            size_t near = 0;
            for (size_t i = 1; i < out.size(); ++i)
                if (std::fabs(out[i] - c) < std::fabs(out[near] - c))
                    near = i;
            if (near < taken.size() && !taken[near] && std::fabs(out[near] - c) < 0.35 * spacing) {
                out[near] = c;
                taken[near] = true;
            } else {
                out.push_back(c);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end(), [](double p, double q) { return std::fabs(p - q) < 1e-9; }),
                  out.end());
        return out;
    }

    void build(Model& m, V3 colour) const
    {
        Builder b(m, colour, EdgeMode::None);
        const std::vector<double> xs = lines(x0, x1, cellsx, breaksX), ys = lines(y0, y1, cellsy, breaksY);
        auto P = [&](size_t i, size_t j) { return V3{xs[i], ys[j], height(xs[i], ys[j])}; };
        for (size_t i = 0; i + 1 < xs.size(); ++i)
            for (size_t j = 0; j + 1 < ys.size(); ++j) {
                const V3 a = P(i, j), c = P(i + 1, j), d = P(i + 1, j + 1), e = P(i, j + 1);
                // Split along the diagonal whose ends differ least in height,
                // so that ridges and creases follow the features.
                if (std::fabs(a.z - d.z) <= std::fabs(c.z - e.z)) {
                    b.tri(a, c, d);
                    b.tri(a, d, e);
                    if (diagonals)
                        b.line(a, d);
                } else {
                    b.tri(a, c, e);
                    b.tri(c, d, e);
                    if (diagonals)
                        b.line(c, e);
                }
                b.line(a, c);
                b.line(a, e);
            }
        for (size_t i = 0; i + 1 < xs.size(); ++i)
            b.line(P(i, ys.size() - 1), P(i + 1, ys.size() - 1));
        for (size_t j = 0; j + 1 < ys.size(); ++j)
            b.line(P(xs.size() - 1, j), P(xs.size() - 1, j + 1));
        if (!skirt)
            return;
        const size_t nx = xs.size() - 1, ny = ys.size() - 1;
        auto low = [&](V3 p) { return V3{p.x, p.y, skirtZ}; };
        for (size_t i = 0; i < nx; ++i) {
            const V3 a = P(i, 0), c = P(i + 1, 0); // -y side, seen from -y
            b.quad(low(a), low(c), c, a);
            const V3 d = P(i + 1, ny), e = P(i, ny); // +y side
            b.quad(low(d), low(e), e, d);
        }
        for (size_t j = 0; j < ny; ++j) {
            const V3 a = P(nx, j), c = P(nx, j + 1); // +x side
            b.quad(low(a), low(c), c, a);
            const V3 d = P(0, j + 1), e = P(0, j); // -x side
            b.quad(low(d), low(e), e, d);
        }
        const V3 c00{x0, y0, skirtZ}, c10{x1, y0, skirtZ}, c11{x1, y1, skirtZ}, c01{x0, y1, skirtZ};
        b.quad(c00, c01, c11, c10); // underside, seen from -z
        b.line(c00, c10);
        b.line(c10, c11);
        b.line(c11, c01);
        b.line(c01, c00);
    }
};

std::vector<double> numbers(std::istringstream& in, const std::string& where, size_t count)
{
    std::vector<double> v;
    double d;
    while (v.size() < count && in >> d)
        v.push_back(d);
    if (v.size() != count)
        fail(where, "expected " + std::to_string(count) + " numbers");
    return v;
}

Model parse(const char* path)
{
    std::ifstream file(path);
    if (!file)
        fail(path, "cannot read");
    Model m;
    V3 colour{1, 1, 1};
    EdgeMode mode = EdgeMode::Crease;
    Ground ground;
    bool hasGround = false;
    std::string line;
    int lineNr = 0;
    while (std::getline(file, line)) {
        ++lineNr;
        const std::string where = std::string(path) + ":" + std::to_string(lineNr);
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "name") {
            in >> m.name;
        } else if (word == "colour") {
            auto v = numbers(in, where, 3);
            colour = {v[0], v[1], v[2]};
        } else if (word == "edges") {
            std::string e;
            in >> e;
            mode = e == "all" ? EdgeMode::All : e == "none" ? EdgeMode::None : EdgeMode::Crease;
            if (e != "all" && e != "none" && e != "crease")
                fail(where, "edges takes crease, all or none");
        } else if (word == "box") {
            auto v = numbers(in, where, 6);
            Builder b(m, colour, mode);
            block(b, v[0] - v[3] / 2, v[0] + v[3] / 2, v[1] - v[4] / 2, v[1] + v[4] / 2, v[2] - v[5] / 2,
                  v[2] + v[5] / 2, v[2] + v[5] / 2, v[2] + v[5] / 2, v[2] + v[5] / 2);
        } else if (word == "block") {
            auto v = numbers(in, where, 9);
            Builder b(m, colour, mode);
            block(b, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        } else if (word == "cylinder") {
            std::string axis;
            in >> axis;
            if (axis != "x" && axis != "y" && axis != "z")
                fail(where, "cylinder axis must be x, y or z");
            auto v = numbers(in, where, 7);
            bool smooth = false, open = false;
            std::string opt;
            while (in >> opt) {
                if (opt == "smooth")
                    smooth = true;
                else if (opt == "open")
                    open = true;
                else
                    fail(where, "unknown cylinder option " + opt);
            }
            Builder b(m, colour, mode);
            cylinder(b, axis[0], {v[0], v[1], v[2]}, v[3], v[4], v[5], int(v[6]), smooth, open);
        } else if (word == "ground") {
            auto v = numbers(in, where, 7);
            ground.x0 = v[0], ground.x1 = v[1], ground.y0 = v[2], ground.y1 = v[3];
            ground.cellsx = int(v[4]), ground.cellsy = int(v[5]), ground.base = v[6];
            std::string opt;
            while (in >> opt) {
                if (opt == "skirt" && (in >> ground.skirtZ))
                    ground.skirt = true;
                else if (opt == "diagonals")
                    ground.diagonals = true;
                else
                    fail(where, "ground takes an optional 'skirt <z>' and 'diagonals'");
            }
            hasGround = true;
        } else if (word == "breaks") {
            std::string axis;
            in >> axis;
            double d;
            while (in >> d)
                (axis == "x" ? ground.breaksX : ground.breaksY).push_back(d);
        } else if (word == "hill") {
            auto v = numbers(in, where, 4);
            ground.hills.push_back({v[0], v[1], v[2], v[3]});
        } else if (word == "ridge") {
            std::string axis;
            in >> axis;
            auto v = numbers(in, where, 3);
            double from = -1e9, to = 1e9;
            if (in >> from)
                in >> to;
            ground.ridges.push_back({axis[0], v[0], v[1], v[2], from, to});
        } else if (word == "flat") {
            auto v = numbers(in, where, 6);
            ground.flats.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
        } else if (word == "road") {
            auto v = numbers(in, where, 8);
            if (std::hypot(v[3] - v[0], v[4] - v[1]) <= 0)
                fail(where, "a road needs two different ends");
            Ground::Flat f{v[0], v[3], v[1], v[4], v[2], v[7]};
            f.road = true, f.h1 = v[5], f.hw = v[6];
            ground.flats.push_back(f);
        } else {
            fail(where, "unknown statement " + word);
        }
    }
    if (hasGround)
        ground.build(m, colour);
    if (m.name.empty())
        fail(path, "no name");
    if (m.tris.empty())
        fail(path, "a model needs triangles");
    return m;
}

void write(const Model& m, const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        fail(path, "cannot write");
    std::fprintf(f, "// Generated by modelgen from tools/models/%s.shape: edit that file, not this one.\n",
                 m.name.c_str());
    std::fprintf(f, "#include \"PI/models.h\"\n\nnamespace {\n\nconst float tris[] = {\n");
    for (const Tri& t : m.tris)
        for (int i = 0; i < 3; ++i)
            std::fprintf(f, "    %.6g, %.6g, %.6g, %.6g, %.6g, %.6g, %.4g, %.4g, %.4g,\n", t.p[i].x, t.p[i].y,
                         t.p[i].z, t.n[i].x, t.n[i].y, t.n[i].z, t.colour.x, t.colour.y, t.colour.z);
    std::fprintf(f, "};\n\n");
    if (m.segs.empty()) {
        std::fprintf(f, "const float* const lines = nullptr;\n");
    } else {
        std::fprintf(f, "const float lines[] = {\n");
        for (const Seg& s : m.segs)
            std::fprintf(f, "    %.6g, %.6g, %.6g, %.6g, %.6g, %.6g,\n", s.a.x, s.a.y, s.a.z, s.b.x, s.b.y,
                         s.b.z);
        std::fprintf(f, "};\n");
    }
    const size_t nt = m.tris.size(), nl = m.segs.size();
    std::fprintf(f, "\n} // namespace\n\ngeomdesc_t geom_%s = {%zu, %zu, tris, lines, {0, 0}, {%zu, %zu}};\n",
                 m.name.c_str(), nt, nl, nt * 108, nl * 24);
    if (std::fclose(f) != 0)
        fail(path, "write failed");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: modelgen <input.shape> <output.cpp>\n");
        return 2;
    }
    const Model m = parse(argv[1]);
    write(m, argv[2]);
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const Tri& t : m.tris)
        for (const V3& p : t.p) {
            const double c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
    std::printf("modelgen: %-9s %5zu triangles %5zu edges  x %.2f..%.2f  y %.2f..%.2f  z %.2f..%.2f\n",
                m.name.c_str(), m.tris.size(), m.segs.size(), lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
    return 0;
}
