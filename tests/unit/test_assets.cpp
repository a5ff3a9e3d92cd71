// The asset side libraries as the build makes them: every texture the game
// asks for is there with a usable size, the pixels are premultiplied, and
// the pictures are laid out the way the drawing code reads them.
#include "Base/text.h"
#include "PI/menu.h"
#include "ip2ostrel/src/ip2ostrel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Library {
    const char* name;
    std::vector<const char*> textures;
};

// What the HUD, the menu and the tutorial load.
const std::vector<Library>& libraries()
{
    static const std::vector<Library> libs = {
        {"assetshud",
         {"accelerator_handle", "accelerator_panel", "button_pause", "steer_panel", "steer_stick", "camseld",
          "camselg", "flagatlas", "rank_sm_pvt", "rank_sm_cpl", "rank_sm_sgt", "rank_sm_lt", "rank_sm_cap",
          "rank_sm_maj", "rank_sm_col", "rank_sm_gen"}},
        {"assetslvl", {"worldmap", "levelimg"}},
        {"assetsbut", {"menunext", "menuplay", "menuprev", "menurestart"}},
        {"assetstut", {"handl", "handr"}},
    };
    return libs;
}

std::string libPath(const char* lib) { return std::string(GH_BUILD_DIR) + "/lib" + lib + ".so"; }

// Bytes the dynamic symbol table gives the object at p.
long long symbolSize(const void* p)
{
    Dl_info info;
    void* extra = nullptr;
    if (!dladdr1(p, &info, &extra, RTLD_DL_SYMENT) || !extra || info.dli_saddr != p)
        return -1;
    const auto* sym = static_cast<const ElfW(Sym)*>(extra);
    return static_cast<long long>(sym->st_size);
}

struct Texture {
    std::string name;
    int w = 0, h = 0;
    const unsigned char* px = nullptr;
    long long bytes = 0; // what the pixel symbol holds

    const unsigned char* at(int x, int y) const { return px + (static_cast<size_t>(y) * w + x) * 4; }
};

class Lib {
public:
    explicit Lib(const char* name) : path(libPath(name)) { handle = dlopen(path.c_str(), RTLD_NOW); }
    ~Lib()
    {
        if (handle)
            dlclose(handle);
    }
    Lib(const Lib&) = delete;
    Lib& operator=(const Lib&) = delete;

    bool open() const { return handle != nullptr; }

    // The texture's three symbols; fails the test when one is missing.
    Texture texture(const char* name) const
    {
        Texture t;
        t.name = name;
        const void* px = dlsym(handle, name);
        const void* w = dlsym(handle, (std::string(name) + "_w").c_str());
        const void* h = dlsym(handle, (std::string(name) + "_h").c_str());
        EXPECT_NE(px, nullptr) << path << ": " << name;
        EXPECT_NE(w, nullptr) << path << ": " << name << "_w";
        EXPECT_NE(h, nullptr) << path << ": " << name << "_h";
        if (!px || !w || !h)
            return t;
        EXPECT_GE(symbolSize(w), static_cast<long long>(sizeof(int))) << name << "_w";
        EXPECT_GE(symbolSize(h), static_cast<long long>(sizeof(int))) << name << "_h";
        t.w = *static_cast<const int*>(w);
        t.h = *static_cast<const int*>(h);
        t.px = static_cast<const unsigned char*>(px);
        t.bytes = symbolSize(px);
        return t;
    }

    std::string path;

private:
    void* handle = nullptr;
};

// The defined, global data objects that the library file exports.
std::set<std::string> exportedObjects(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> out;
    if (f.size() < sizeof(Elf64_Ehdr))
        return out;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data());
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM)
            continue;
        const char* strtab = f.data() + sh[sh[i].sh_link].sh_offset;
        const auto* sym = reinterpret_cast<const Elf64_Sym*>(f.data() + sh[i].sh_offset);
        const size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < n; ++k) {
            const int bind = ELF64_ST_BIND(sym[k].st_info);
            const char* name = strtab + sym[k].st_name;
            // Names that begin with "__" belong to the compiler (the address
            // sanitizer adds one per global).
            if (ELF64_ST_TYPE(sym[k].st_info) == STT_OBJECT && sym[k].st_shndx != SHN_UNDEF &&
                (bind == STB_GLOBAL || bind == STB_WEAK) && std::strncmp(name, "__", 2) != 0)
                out.insert(name);
        }
    }
    return out;
}

TEST(Assets, EveryLibraryHoldsItsTexturesWithUsableSizes)
{
    for (const Library& lib : libraries()) {
        Lib l(lib.name);
        ASSERT_TRUE(l.open()) << l.path << ": " << dlerror();
        for (const char* name : lib.textures) {
            SCOPED_TRACE(std::string(lib.name) + ": " + name);
            const Texture t = l.texture(name);
            ASSERT_NE(t.px, nullptr);
            EXPECT_GT(t.w, 0);
            EXPECT_GT(t.h, 0);
            EXPECT_LE(t.w, 2048);
            EXPECT_LE(t.h, 2048);
            // The loader uploads width x height x 4 bytes and no more than
            // the symbol holds.
            EXPECT_GE(t.bytes, 4LL * t.w * t.h);
        }
    }
}

TEST(Assets, LibrariesExportExactlyTheTextureSymbols)
{
    for (const Library& lib : libraries()) {
        std::set<std::string> expected;
        for (const char* name : lib.textures)
            for (const char* suffix : {"", "_w", "_h"})
                expected.insert(std::string(name) + suffix);
        EXPECT_EQ(exportedObjects(libPath(lib.name)), expected) << lib.name;
    }
}

TEST(Assets, PixelsArePremultipliedAndNoTwoTexturesAlike)
{
    for (const Library& lib : libraries()) {
        Lib l(lib.name);
        ASSERT_TRUE(l.open()) << l.path;
        std::vector<Texture> seen;
        for (const char* name : lib.textures) {
            const Texture t = l.texture(name);
            ASSERT_NE(t.px, nullptr) << name;
            int bad = 0, solid = 0;
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x) {
                    const unsigned char* p = t.at(x, y);
                    if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
                        ++bad;
                    if (p[3] >= 192)
                        ++solid;
                }
            EXPECT_EQ(bad, 0) << name << ": pixels whose colour exceeds their alpha";
            EXPECT_GT(solid, t.w * t.h / 50) << name << ": hardly anything to see";
            for (const Texture& o : seen)
                EXPECT_FALSE(o.w == t.w && o.h == t.h && std::memcmp(o.px, t.px, 4u * t.w * t.h) == 0)
                    << name << " draws the same picture as " << o.name;
            seen.push_back(t);
        }
    }
}

// The menu draws its buttons with blending off: a transparent pixel would
// show as black.
TEST(Assets, MenuButtonsAreOpaque)
{
    Lib l("assetsbut");
    ASSERT_TRUE(l.open());
    for (const char* name : {"menunext", "menuplay", "menuprev", "menurestart"}) {
        const Texture t = l.texture(name);
        ASSERT_NE(t.px, nullptr);
        int clear = 0;
        for (int i = 0; i < t.w * t.h; ++i)
            clear += t.px[i * 4 + 3] != 255;
        EXPECT_EQ(clear, 0) << name;
    }
}

// Rows go bottom first, as glTexImage2D takes them: the world map's first
// row is the Antarctic ice at its bottom edge, its last the polar sea.
TEST(Assets, RowsRunFromTheBottomUp)
{
    Lib l("assetslvl");
    ASSERT_TRUE(l.open());
    const Texture m = l.texture("worldmap");
    ASSERT_NE(m.px, nullptr);
    auto rowMean = [&](int y, int c) {
        double s = 0;
        for (int x = 0; x < m.w; ++x)
            s += m.at(x, y)[c];
        return s / m.w;
    };
    EXPECT_GT(rowMean(0, 0), 200) << "bottom edge: ice";
    EXPECT_LT(rowMean(m.h - 1, 0), 80) << "top edge: sea";
    EXPECT_GT(rowMean(m.h - 1, 2), rowMean(m.h - 1, 0)) << "top edge: sea";
}

// The flags sit in the cells where the country lookup says they are.
TEST(Assets, FlagAtlasFollowsTheCountryLookup)
{
    Lib l("assetshud");
    ASSERT_TRUE(l.open());
    const Texture a = l.texture("flagatlas");
    ASSERT_NE(a.px, nullptr);
    ASSERT_EQ(a.w, a.h);
    ASSERT_EQ(a.w % 16, 0);
    const int cell = a.w / 16;

    struct Probe {
        const char* code;
        float fx, fy; // within the cell, y up from its bottom edge
        int r, g, b;
    };
    const Probe probes[] = {
        {"jp", 0.5f, 0.5f, 188, 0, 45},      {"jp", 0.15f, 0.2f, 255, 255, 255},
        {"de", 0.5f, 0.85f, 0, 0, 0},        {"de", 0.5f, 0.5f, 221, 0, 0},
        {"de", 0.5f, 0.15f, 255, 206, 0},    {"fr", 0.15f, 0.5f, 0, 35, 149},
        {"fr", 0.85f, 0.5f, 237, 41, 57},    {"ua", 0.5f, 0.8f, 0, 87, 183},
        {"ua", 0.5f, 0.2f, 255, 215, 0},     {"ad", 0.15f, 0.5f, 16, 6, 159},
        {"zw", 0.9f, 0.6f, 212, 0, 0},       {"zz", 0.2f, 0.2f, 154, 160, 166},
        {"no such code", 0.2f, 0.2f, 154, 160, 166},
    };
    for (const Probe& p : probes) {
        float u = -1, v = -1;
        country_atlas_coords(p.code, &u, &v);
        const int col = static_cast<int>(std::floor(u * 16));
        const int row = static_cast<int>(std::floor(v * 16)); // from the bottom
        ASSERT_TRUE(col >= 0 && col < 16 && row >= 0 && row < 16) << p.code;
        const unsigned char* px =
            a.at(col * cell + static_cast<int>(p.fx * cell), row * cell + static_cast<int>(p.fy * cell));
        SCOPED_TRACE(std::string(p.code) + " at " + std::to_string(p.fx) + "," + std::to_string(p.fy));
        EXPECT_EQ(px[3], 255);
        EXPECT_NEAR(px[0], p.r, 12);
        EXPECT_NEAR(px[1], p.g, 12);
        EXPECT_NEAR(px[2], p.b, 12);
    }
}

// Relative luminance of an sRGB colour (0..1 a channel), and the contrast
// ratio of two luminances, as the accessibility guidelines measure them.
double luminance(double r, double g, double b)
{
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

// The menu draws a level's name over the top left of the level picture, in
// the labels' blue (0.5, 0.5, 1), with blending off. Every texel under the
// name (and a texel or two around its strokes) sets it off at 4.5:1 at
// least; the name's place is where the menu's own label code puts it.
TEST(Assets, LevelNamesReadOverTheLevelPicture)
{
    Lib l("assetslvl");
    ASSERT_TRUE(l.open());
    const Texture t = l.texture("levelimg");
    ASSERT_NE(t.px, nullptr);
    const double label = luminance(0.5, 0.5, 1.0);
    const int margin = 2; // texels

    const int selected = menu_selected;
    for (int level = 0; level < 8; ++level) {
        menu_selected = level;
        float pos[2];
        const char* align = "";
        const std::string name = menu_label(pos, &align);
        const float cell[2] = {0.025f, 0.1f};
        const int n = text_stage(name.c_str(), pos, cell, align);
        ASSERT_GT(n, 0) << name;
        // The strokes' extent, from the view's -1..1 to texels (the picture
        // fills the view; row 0 at its bottom).
        float x0 = 1, x1 = -1, y0 = 1, y1 = -1;
        for (int i = 0; i < n; ++i) {
            const float* v = text_staged() + 4 * i;
            x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
        }
        auto texel = [](float ndc, int size) { return int(std::floor((ndc + 1) * 0.5f * float(size))); };
        const int tx0 = std::max(0, texel(x0, t.w) - margin), tx1 = std::min(t.w - 1, texel(x1, t.w) + margin);
        const int ty0 = std::max(0, texel(y0, t.h) - margin), ty1 = std::min(t.h - 1, texel(y1, t.h) + margin);
        double worst = 1e9;
        int wx = -1, wy = -1;
        for (int y = ty0; y <= ty1; ++y)
            for (int x = tx0; x <= tx1; ++x) {
                const unsigned char* p = t.at(x, y);
                const double c = contrast(label, luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0));
                if (c < worst)
                    worst = c, wx = x, wy = y;
            }
        EXPECT_GE(worst, 4.5) << name << ": weakest at texel (" << wx << ", " << wy << ") from the bottom left";
    }
    menu_selected = selected;
}

} // namespace
