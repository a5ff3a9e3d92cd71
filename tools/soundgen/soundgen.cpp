// soundgen: synthesises the game's sound waves from a readable description
// and writes them as a C++ source that builds into a sound side library.
//
//   soundgen <input.snd> <output.cpp> [--wav <dir>]
//
// For every wave "foo" the output defines, with C linkage and default
// visibility, exactly two data symbols: "foo_dat", the samples (signed
// 16-bit, 11025 Hz, stereo interleaved left first), and the int "foo_len",
// the number of 16-bit values (both channels counted). Neither is const, so
// that both are exported. --wav also writes <dir>/<foo>.wav to listen to.
//
// The description is one statement a line; '#' starts a comment. Times are
// seconds, or output frames with the suffix 'f' ("3628f"). Frequencies are
// Hz; levels are plain factors.
//
//   wave <name> mono|stereo <length>   a new wave, silent, <length> long
//   peak <value>                        scales the finished wave so that its
//                                       loudest value is <value> (default:
//                                       no scaling; the sum of the layers
//                                       times 32767 is clipped)
//   fadeout <time>                      a linear fade to 0 over the last
//                                       <time> of the wave
//   loop <from> <to>                    declares values <from> to <to> (both
//                                       included) a repeating section: checks
//                                       that it lies in the wave and covers
//                                       whole frames, and prints how well its
//                                       end joins its start
//   end                                 finishes the wave
//
// Layers, added into the current wave; options follow the layer's kind:
//   tone sine|triangle|square|saw <options>   an oscillator
//   noise <options>                            white noise
// Options:
//   freq <hz>                  constant frequency (tones)
//   sweep <t> <hz> <t> <hz>... frequency through these points, moving
//                              exponentially between them and holding
//                              the last (tones)
//   amp <level>                the layer's level (default 1)
//   env <t> <level> ...        amplitude through these points, linearly,
//                              holding the first before and the last after
//   decay <time>               amplitude times exp(-t / time)
//   at <time>                  the layer starts this late (times of the
//                              layer's own options count from here)
//   repeat <n> <every>         the layer n times, <every> apart
//   pan <p>                    -1 left .. 0 centre .. 1 right (stereo)
//   spread                     independent noise on each side (stereo)
//   lowpass <hz>, highpass <hz>   filters (two poles each)
//   seed <n>                   the noise generator's start (default 1)
//
// Output is deterministic: the same description always gives the same data.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 11025.0;
constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "soundgen: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

struct Point {
    double t, v;
};

struct Layer {
    std::string kind;  // "tone" or "noise"
    std::string shape; // tones: sine, triangle, square, saw
    std::vector<Point> freq;
    std::vector<Point> env;
    double amp = 1.0;
    double decay = 0.0;
    double at = 0.0;
    int repeat = 1;
    double every = 0.0;
    double pan = 0.0;
    bool spread = false;
    double lowpass = 0.0;
    double highpass = 0.0;
    uint32_t seed = 1;
};

struct Wave {
    std::string name;
    int channels = 1;
    int frames = 0;
    double peak = 0.0;
    double fadeout = 0.0;
    int loopFrom = -1, loopTo = -1;
    std::vector<Layer> layers;
    std::vector<int16_t> data; // the result
};

// ---------------------------------------------------------------- parsing

class Parser {
public:
    Parser(std::string where, std::istringstream& in) : where_(std::move(where)), in_(in) {}

    bool more()
    {
        if (pending_.empty())
            in_ >> pending_;
        return !pending_.empty();
    }
    std::string word()
    {
        if (!more())
            fail(where_, "the line ends too early");
        std::string w = pending_;
        pending_.clear();
        return w;
    }
    bool nextIsNumber()
    {
        if (!more())
            return false;
        char* end = nullptr;
        std::string t = pending_;
        if (!t.empty() && t.back() == 'f')
            t.pop_back();
        std::strtod(t.c_str(), &end);
        return !t.empty() && *end == 0;
    }
    double number()
    {
        const std::string w = word();
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(w.c_str(), &end);
        if (w.empty() || *end != 0 || errno || !std::isfinite(v))
            fail(where_, "'" + w + "' is not a number");
        return v;
    }
    // A time: seconds, or frames with the suffix 'f'.
    double time()
    {
        std::string w = word();
        double scale = 1.0;
        if (!w.empty() && w.back() == 'f') {
            w.pop_back();
            scale = 1.0 / kRate;
        }
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (w.empty() || *end != 0 || !std::isfinite(v) || v < 0)
            fail(where_, "'" + w + "' is not a time");
        return v * scale;
    }
    std::vector<Point> points()
    {
        std::vector<Point> ps;
        while (nextIsNumber()) {
            const double t = time();
            ps.push_back({t, number()});
            if (ps.size() > 1 && ps[ps.size() - 1].t < ps[ps.size() - 2].t)
                fail(where_, "the points' times must not go back");
        }
        if (ps.empty())
            fail(where_, "points (time, value ...) expected");
        return ps;
    }

private:
    std::string where_;
    std::istringstream& in_;
    std::string pending_;
};

Layer parseLayer(const std::string& kind, Parser& p, const std::string& where)
{
    Layer l;
    l.kind = kind;
    if (kind == "tone") {
        l.shape = p.word();
        if (l.shape != "sine" && l.shape != "triangle" && l.shape != "square" && l.shape != "saw")
            fail(where, "unknown tone shape '" + l.shape + "'");
    }
    while (p.more()) {
        const std::string opt = p.word();
        if (opt == "freq" && kind == "tone")
            l.freq = {{0.0, p.number()}};
        else if (opt == "sweep" && kind == "tone")
            l.freq = p.points();
        else if (opt == "amp")
            l.amp = p.number();
        else if (opt == "env")
            l.env = p.points();
        else if (opt == "decay")
            l.decay = p.time();
        else if (opt == "at")
            l.at = p.time();
        else if (opt == "repeat") {
            l.repeat = int(p.number());
            l.every = p.time();
            if (l.repeat < 1)
                fail(where, "repeat needs a count of at least 1");
        } else if (opt == "pan")
            l.pan = std::clamp(p.number(), -1.0, 1.0);
        else if (opt == "spread" && kind == "noise")
            l.spread = true;
        else if (opt == "lowpass")
            l.lowpass = p.number();
        else if (opt == "highpass")
            l.highpass = p.number();
        else if (opt == "seed" && kind == "noise")
            l.seed = uint32_t(p.number());
        else
            fail(where, "unknown option '" + opt + "' for " + kind);
    }
    if (kind == "tone" && l.freq.empty())
        fail(where, "a tone needs freq or sweep");
    for (const Point& f : l.freq)
        if (f.v <= 0)
            fail(where, "frequencies must be positive");
    return l;
}

std::vector<Wave> parse(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        fail(path, "cannot read");
    std::vector<Wave> waves;
    Wave* cur = nullptr;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string where = path + ":" + std::to_string(n);
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream ls(line);
        Parser p(where, ls);
        if (!p.more())
            continue;
        const std::string kw = p.word();
        if (kw == "wave") {
            if (cur)
                fail(where, "wave " + cur->name + " has no end");
            waves.emplace_back();
            cur = &waves.back();
            cur->name = p.word();
            for (char c : cur->name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                    fail(where, "a wave name is a C identifier");
            const std::string ch = p.word();
            if (ch != "mono" && ch != "stereo")
                fail(where, "mono or stereo expected");
            cur->channels = ch == "mono" ? 1 : 2;
            cur->frames = int(std::lround(p.time() * kRate));
            if (cur->frames <= 0)
                fail(where, "a wave needs a length");
            for (const Wave& w : waves)
                if (&w != cur && w.name == cur->name)
                    fail(where, "wave " + cur->name + " is described twice");
            continue;
        }
        if (!cur)
            fail(where, "'" + kw + "' outside a wave");
        if (kw == "end") {
            cur = nullptr;
            continue;
        }
        if (kw == "peak") {
            cur->peak = p.number();
            if (cur->peak <= 0 || cur->peak > 32767)
                fail(where, "peak is 1 to 32767");
        } else if (kw == "fadeout") {
            cur->fadeout = p.time();
        } else if (kw == "loop") {
            cur->loopFrom = int(p.number());
            cur->loopTo = int(p.number());
        } else if (kw == "tone" || kw == "noise") {
            cur->layers.push_back(parseLayer(kw, p, where));
            continue;
        } else {
            fail(where, "unknown statement '" + kw + "'");
        }
        if (p.more())
            fail(where, "too much on the line");
    }
    if (cur)
        fail(path, "wave " + cur->name + " has no end");
    if (waves.empty())
        fail(path, "no waves");
    return waves;
}

// -------------------------------------------------------------- synthesis

// Piecewise-linear value at t, holding the ends.
double linear(const std::vector<Point>& ps, double t)
{
    if (t <= ps.front().t)
        return ps.front().v;
    for (size_t i = 1; i < ps.size(); ++i)
        if (t < ps[i].t) {
            const double u = (t - ps[i - 1].t) / (ps[i].t - ps[i - 1].t);
            return ps[i - 1].v + u * (ps[i].v - ps[i - 1].v);
        }
    return ps.back().v;
}

// Piecewise-exponential value at t (for frequencies), holding the ends.
double exponential(const std::vector<Point>& ps, double t)
{
    if (t <= ps.front().t)
        return ps.front().v;
    for (size_t i = 1; i < ps.size(); ++i)
        if (t < ps[i].t) {
            const double u = (t - ps[i - 1].t) / (ps[i].t - ps[i - 1].t);
            return ps[i - 1].v * std::pow(ps[i].v / ps[i - 1].v, u);
        }
    return ps.back().v;
}

// Two cascaded one-pole filters.
class Filter {
public:
    Filter(double lowpass, double highpass)
        : lp_(lowpass > 0 ? 1.0 - std::exp(-2.0 * kPi * lowpass / kRate) : 1.0),
          hp_(highpass > 0 ? 1.0 - std::exp(-2.0 * kPi * highpass / kRate) : 0.0)
    {
    }
    double operator()(double x)
    {
        a_ += lp_ * (x - a_);
        b_ += lp_ * (a_ - b_);
        double y = b_;
        if (hp_ > 0) { // subtract the low part twice over
            c_ += hp_ * (y - c_);
            y -= c_;
            d_ += hp_ * (y - d_);
            y -= d_;
        }
        return y;
    }

private:
    double lp_, hp_;
    double a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

// xorshift32: a small deterministic generator, uniform in -1 .. 1.
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    double operator()()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return double(s_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t s_;
};

double shapeValue(const std::string& shape, double phase) // phase in cycles, 0 .. 1
{
    if (shape == "sine")
        return std::sin(2.0 * kPi * phase);
    if (shape == "triangle")
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    if (shape == "square")
        return phase < 0.5 ? 1.0 : -1.0;
    return 2.0 * phase - 1.0; // saw
}

// Adds one layer (all its repeats) into the mix, in -1 .. 1 units.
void addLayer(const Layer& l, std::vector<double>& left, std::vector<double>& right, int channels)
{
    const int frames = int(left.size());
    const double gl = channels == 2 ? std::min(1.0, 1.0 - l.pan) : 1.0;
    const double gr = channels == 2 ? std::min(1.0, 1.0 + l.pan) : 1.0;
    for (int r = 0; r < l.repeat; ++r) {
        const int start = int(std::lround((l.at + r * l.every) * kRate));
        Filter fl(l.lowpass, l.highpass), fr(l.lowpass, l.highpass);
        Noise nl(l.seed + uint32_t(r) * 7919u), nr(l.seed * 31u + 17u + uint32_t(r) * 7919u);
        double phase = 0.0;
        for (int f = std::max(0, start); f < frames; ++f) {
            const double t = (f - start) / kRate;
            double level = l.amp;
            if (!l.env.empty())
                level *= linear(l.env, t);
            if (l.decay > 0)
                level *= std::exp(-t / l.decay);
            double sl, sr;
            if (l.kind == "tone") {
                sl = sr = shapeValue(l.shape, phase);
                phase += exponential(l.freq, t) / kRate;
                phase -= std::floor(phase);
            } else {
                sl = nl();
                sr = l.spread ? nr() : sl;
            }
            left[size_t(f)] += level * gl * fl(sl);
            if (channels == 2)
                right[size_t(f)] += level * gr * fr(sr);
        }
    }
}

void synthesise(Wave& w)
{
    std::vector<double> left(size_t(w.frames), 0.0), right(size_t(w.frames), 0.0);
    for (const Layer& l : w.layers)
        addLayer(l, left, right, w.channels);

    if (w.fadeout > 0) {
        const int n = std::min(w.frames, int(std::lround(w.fadeout * kRate)));
        for (int i = 0; i < n; ++i) {
            const double g = double(i) / n; // 0 at the last frame
            left[size_t(w.frames - 1 - i)] *= g;
            right[size_t(w.frames - 1 - i)] *= g;
        }
    }

    double scale = 32767.0;
    if (w.peak > 0) {
        double most = 0.0;
        for (int f = 0; f < w.frames; ++f)
            most = std::max({most, std::fabs(left[size_t(f)]), w.channels == 2 ? std::fabs(right[size_t(f)]) : 0.0});
        if (most <= 0)
            fail(w.name, "the wave is silent: nothing to scale to its peak");
        scale = w.peak / most;
    }
    auto toSample = [&](double x) {
        return int16_t(std::clamp(std::lround(x * scale), -32768l, 32767l));
    };
    w.data.clear();
    for (int f = 0; f < w.frames; ++f) {
        w.data.push_back(toSample(left[size_t(f)]));
        if (w.channels == 2)
            w.data.push_back(toSample(right[size_t(f)]));
    }

    if (w.loopFrom >= 0) {
        const int n = int(w.data.size());
        if (w.loopFrom >= w.loopTo || w.loopTo >= n || w.loopFrom % w.channels ||
            (w.loopTo + 1) % w.channels)
            fail(w.name, "the loop must be whole frames inside the wave");
        // The join: the step from the loop's last frame back to its first,
        // against the largest step inside the loop.
        int join = 0, inside = 0;
        for (int c = 0; c < w.channels; ++c) {
            join = std::max(join, std::abs(w.data[size_t(w.loopFrom + c)] -
                                           w.data[size_t(w.loopTo + 1 - w.channels + c)]));
            for (int k = w.loopFrom + c; k + w.channels <= w.loopTo; k += w.channels)
                inside = std::max(inside, std::abs(w.data[size_t(k + w.channels)] - w.data[size_t(k)]));
        }
        std::printf("soundgen: %s loops values %d to %d: join step %d, largest step inside %d\n", w.name.c_str(),
                    w.loopFrom, w.loopTo, join, inside);
    }
}

// ----------------------------------------------------------------- output

void writeSource(const std::vector<Wave>& waves, const std::string& in, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        fail(path, "cannot write");
    std::string src = in;
    if (src.rfind('/') != std::string::npos)
        src = src.substr(src.rfind('/') + 1);
    out << "// Synthesised by tools/soundgen from " << src << ": do not edit.\n"
        << "// Per wave: its samples (signed 16-bit, 11025 Hz, stereo left first)\n"
        << "// and their number of 16-bit values.\n\n"
        << "#define WAVE __attribute__((visibility(\"default\"), used))\n\n"
        << "extern \"C\" {\n";
    for (const Wave& w : waves) {
        out << "\n// " << w.name << ": " << (w.channels == 2 ? "stereo" : "mono") << ", " << w.frames << " frames\n"
            << "WAVE int " << w.name << "_len = " << w.data.size() << ";\n"
            << "alignas(4) WAVE short " << w.name << "_dat[" << w.data.size() << "] = {";
        for (size_t i = 0; i < w.data.size(); ++i) {
            if (i % 16 == 0)
                out << "\n   ";
            out << ' ' << w.data[i] << ',';
        }
        out << "\n};\n";
    }
    out << "\n} // extern \"C\"\n";
    if (!out)
        fail(path, "write failed");
}

void put16(std::ofstream& out, uint16_t v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

void writeWav(const Wave& w, const std::string& dir)
{
    std::ofstream out(dir + "/" + w.name + ".wav", std::ios::binary);
    if (!out)
        fail(dir, "cannot write " + w.name + ".wav");
    const uint32_t bytes = uint32_t(w.data.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, uint16_t(w.channels));
    put32(out, uint32_t(kRate));
    put32(out, uint32_t(kRate) * 2u * uint32_t(w.channels));
    put16(out, uint16_t(2 * w.channels));
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (int16_t v : w.data)
        put16(out, uint16_t(v));
}

} // namespace

int main(int argc, char** argv)
{
    std::string wavDir;
    if (argc == 5 && std::string(argv[3]) == "--wav")
        wavDir = argv[4];
    else if (argc != 3) {
        std::fprintf(stderr, "usage: soundgen <input.snd> <output.cpp> [--wav <dir>]\n");
        return 2;
    }
    std::vector<Wave> waves = parse(argv[1]);
    size_t values = 0;
    for (Wave& w : waves) {
        synthesise(w);
        values += w.data.size();
        if (!wavDir.empty())
            writeWav(w, wavDir);
    }
    writeSource(waves, argv[1], argv[2]);
    std::printf("soundgen: %zu waves, %zu 16-bit values\n", waves.size(), values);
    return 0;
}
