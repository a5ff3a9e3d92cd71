// The stroke font, text layout and the teletype console, through the
// staging seams: what the draw calls would send to GL, without a context.
#include "Base/nfy.h"
#include "Base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Pt {
    float x, y;
};

int glyphCount(char c) { return text_glyphIndex[c - 44] - text_glyphIndex[c - 45]; }

Pt glyphPoint(char c, int k)
{
    const float* p = text_glyphPoints[text_glyphIndex[c - 45] + k];
    return {p[0], p[1]};
}

// Checks that count staged vertices, starting at vertex first, are the
// glyph of c placed in a w x h cell centred at (cx, cy).
void expectGlyph(const float* staged, int first, int count, char c, float cx, float cy, float w, float h)
{
    for (int k = 0; k < count; ++k) {
        const float* v = staged + 4 * (first + k);
        const Pt p = glyphPoint(c, k);
        SCOPED_TRACE(std::string("glyph '") + c + "' point " + std::to_string(k));
        EXPECT_NEAR(v[0], cx + p.x / 6.0f * w, 1e-6f);
        EXPECT_NEAR(v[1], cy + p.y / 6.0f * h, 1e-6f);
        EXPECT_EQ(v[2], 0.0f);
        EXPECT_EQ(v[3], 1.0f);
    }
}

std::string row(int r) { return std::string(tty_row(r), TTY_COLS); }

std::string padded(const std::string& s) { return s + std::string(TTY_COLS - s.size(), ' '); }

// ---------------------------------------------------------------- font

TEST(Font, PointCountsPerCharacter)
{
    // Points per character from '-' to '_', in code order.
    const int expected[] = {2,  8,  2,  8, 2, 8,  10, 6,  12, 8,  4, 14, 8, 16, 0, 4, 0,
                            4,  10, 0,  8, 12, 10, 12, 12, 10, 10, 10, 10, 8, 10, 4, 8, 6,
                            16, 8,  10, 8, 8,  6,  6,  4,  8,  12, 6,  6,  6,  2, 6,  4, 2};
    static_assert(sizeof expected / sizeof expected[0] == TEXT_LAST_CHAR - TEXT_FIRST_CHAR + 1, "one a character");
    EXPECT_EQ(text_glyphIndex[0], 0);
    EXPECT_EQ(text_glyphIndex[TEXT_LAST_CHAR - TEXT_FIRST_CHAR + 1], TEXT_FONT_POINTS);
    for (int c = TEXT_FIRST_CHAR; c <= TEXT_LAST_CHAR; ++c)
        EXPECT_EQ(glyphCount(char(c)), expected[c - TEXT_FIRST_CHAR]) << "'" << char(c) << "'";
}

TEST(Font, PointsAreWholeNumbersOnTheGrid)
{
    for (int i = 0; i < TEXT_FONT_POINTS; ++i)
        for (int a = 0; a < 2; ++a) {
            const float v = text_glyphPoints[i][a];
            EXPECT_EQ(v, float(int(v))) << "point " << i;
            EXPECT_GE(v, -2.0f) << "point " << i;
            EXPECT_LE(v, 2.0f) << "point " << i;
        }
}

TEST(Font, SampleGlyphsInDrawingOrder)
{
    const struct {
        char c;
        std::vector<Pt> points;
    } cases[] = {
        {'A', {{-2, -2}, {0, 2}, {0, 2}, {2, -2}, {2, -2}, {1, 0}, {1, 0}, {-1, 0}}},
        {'-', {{-2, 0}, {0, 2}}},
        {'\\', {{-2, 2}, {2, -2}}},
        {'_', {{-2, -2}, {2, -2}}},
        {'5', {{2, 2}, {-2, 2}, {-2, 2}, {-2, 0}, {-2, 0}, {2, 0}, {2, 0}, {-2, -2}, {-2, -2}, {-2, -2}, {-2, -2},
               {-2, -2}}},
    };
    for (const auto& tc : cases) {
        ASSERT_EQ(glyphCount(tc.c), int(tc.points.size())) << tc.c;
        for (size_t k = 0; k < tc.points.size(); ++k) {
            EXPECT_EQ(glyphPoint(tc.c, int(k)).x, tc.points[k].x) << tc.c << " point " << k;
            EXPECT_EQ(glyphPoint(tc.c, int(k)).y, tc.points[k].y) << tc.c << " point " << k;
        }
    }
}

// ---------------------------------------------------------------- text

TEST(Text, CentredPairIsPlacedAroundThePosition)
{
    const float pos[2] = {0.0f, 0.0f};
    const float cell[2] = {0.1f, 0.2f};
    ASSERT_EQ(text_stage("AB", pos, cell, "center"), 20);
    expectGlyph(text_staged(), 0, 8, 'A', -0.05f, 0.1f, 0.1f, 0.2f);
    expectGlyph(text_staged(), 8, 12, 'B', 0.05f, 0.1f, 0.1f, 0.2f);
}

TEST(Text, AlignmentShiftsTheStart)
{
    // "ABC" in cells 0.025 wide from x = 1: where the last glyph's centre lands.
    const struct {
        const char* align;
        float lastCentre;
    } cases[] = {
        {"right", 0.9875f},  // ends at the edge
        {"center", 1.025f},  // half the text to each side
        {"left", 1.0625f},   // starts at the position
        {"Right", 1.0625f},  // only the exact words align
        {"centre", 1.0625f},
        {"", 1.0625f},
    };
    const float pos[2] = {1.0f, -0.5f};
    const float cell[2] = {0.025f, 0.1f};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.align);
        ASSERT_EQ(text_stage("ABC", pos, cell, tc.align), 8 + 12 + 10);
        expectGlyph(text_staged(), 20, 10, 'C', tc.lastCentre, -0.45f, 0.025f, 0.1f);
    }
}

TEST(Text, CharactersWithoutGlyphsStillTakeTheirCell)
{
    const float pos[2] = {0.0f, 0.0f};
    const float cell[2] = {1.0f, 1.0f};
    // Space, lower case, ',' (44), '`' (96), ';', '=' and '@' draw nothing.
    EXPECT_EQ(text_stage("abc xyz", pos, cell, "left"), 0);
    EXPECT_EQ(text_stage(",`;=@~", pos, cell, "left"), 0);
    EXPECT_EQ(text_stage("", pos, cell, "center"), 0);

    ASSERT_EQ(text_stage("a;1 1", pos, cell, "left"), 4);
    expectGlyph(text_staged(), 0, 2, '1', 2.5f, 0.5f, 1.0f, 1.0f);
    expectGlyph(text_staged(), 2, 2, '1', 4.5f, 0.5f, 1.0f, 1.0f);
}

TEST(Text, LongTextIsCutAtTheStagingCapacity)
{
    const std::string os(100, 'O');
    const float pos[2] = {-1.0f, 0.0f};
    const float cell[2] = {0.02f, 0.05f};
    ASSERT_EQ(text_stage(os.c_str(), pos, cell, "left"), TEXT_FILL_VERTICES);
    // 31 whole glyphs (496 vertices), then 15 points of the 32nd.
    expectGlyph(text_staged(), 0, 16, 'O', -0.99f, 0.025f, 0.02f, 0.05f);
    expectGlyph(text_staged(), 480, 16, 'O', -1.0f + 30.5f * 0.02f, 0.025f, 0.02f, 0.05f);
    expectGlyph(text_staged(), 496, 15, 'O', -1.0f + 31.5f * 0.02f, 0.025f, 0.02f, 0.05f);

    // A short text afterwards starts again at the beginning of the area.
    ASSERT_EQ(text_stage("1", pos, cell, "left"), 2);
    expectGlyph(text_staged(), 0, 2, '1', -0.99f, 0.025f, 0.02f, 0.05f);
}

// ---------------------------------------------------------------- console

constexpr float kColW = 2.0f / 37.0f;
float colX(int c) { return float(c) * kColW - 36.0f / 37.0f; }
float rowY(int r) { return float(3 - r) * 0.5f - 0.75f; }

// Each case initialises the console itself and leaves the bus without its
// observer, as it found it.
class Console : public ::testing::Test {
protected:
    void TearDown() override { nfy_removeObserver("TTY", tty_onTTY); }
};

TEST_F(Console, StartsBlankAndHiddenAndRegistersOnce)
{
    const int before = nfy_observerCount();
    tty_init();
    EXPECT_EQ(nfy_observerCount(), before + 1);
    EXPECT_TRUE(tty_hidden());
    EXPECT_EQ(tty_stage(), 0);
    for (int r = 0; r < TTY_ROWS; ++r)
        EXPECT_EQ(row(r), padded("")) << r;
    EXPECT_EQ(nfy_post("TTY hello"), 1);

    // A second initialisation blanks and hides again; the bus refuses the
    // repeated registration.
    tty_print("1");
    tty_update(2.0f);
    tty_init();
    EXPECT_EQ(nfy_observerCount(), before + 1);
    EXPECT_TRUE(tty_hidden());
    EXPECT_EQ(row(3), padded(""));
    EXPECT_EQ(tty_stage(), 0);
}

TEST_F(Console, BottomRowIsTypedOutAsTimeIsAdded)
{
    tty_init();
    tty_print(std::string(37, 'L').c_str()); // 4 points a glyph
    tty_print(std::string(37, 'I').c_str()); // 10 points a glyph
    EXPECT_FALSE(tty_hidden());
    EXPECT_EQ(tty_stage(), 37 * 4); // the upper rows, none of the new line
    tty_update(1.0f);
    EXPECT_EQ(tty_stage(), 37 * 4 + 19 * 10); // round(18.5) rounds up
    tty_update(1.0f);
    EXPECT_EQ(tty_stage(), 37 * 4 + 37 * 10);
    tty_update(2.0f);
    EXPECT_EQ(tty_stage(), 37 * 4 + 37 * 10); // never more than the row

    // A new print starts the reveal again.
    tty_print("1");
    EXPECT_EQ(tty_stage(), 37 * 4 + 37 * 10);
}

TEST_F(Console, CellsCoverTheViewportTopRowFirst)
{
    tty_init();
    tty_print("1");
    tty_print("");
    tty_print("");
    tty_print((std::string(36, ' ') + "1").c_str());
    tty_update(2.0f);
    ASSERT_EQ(tty_stage(), 4);
    expectGlyph(tty_staged(), 0, 2, '1', colX(0), rowY(0), kColW, 0.5f);
    expectGlyph(tty_staged(), 2, 2, '1', colX(36), rowY(3), kColW, 0.5f);
    EXPECT_NEAR(tty_staged()[0], -36.0f / 37.0f, 1e-6f);       // top-left cell
    EXPECT_NEAR(tty_staged()[1], 0.75f + 2.0f / 6.0f * 0.5f, 1e-6f);
    EXPECT_NEAR(tty_staged()[4 * 2], 36.0f / 37.0f, 1e-6f);    // bottom-right cell
    EXPECT_NEAR(tty_staged()[4 * 3 + 1], -0.75f - 2.0f / 6.0f * 0.5f, 1e-6f);
}

TEST_F(Console, PrintsScrollAndCut)
{
    tty_init();
    const char* lines[] = {"FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH"};
    for (const char* l : lines)
        tty_print(l);
    EXPECT_EQ(row(0), padded("SECOND"));
    EXPECT_EQ(row(1), padded("THIRD"));
    EXPECT_EQ(row(2), padded("FOURTH"));
    EXPECT_EQ(row(3), padded("FIFTH"));

    const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_:./<>?[]^\\12";
    ASSERT_EQ(fifty.size(), 50u);
    tty_print(fifty.c_str());
    EXPECT_EQ(row(3), fifty.substr(0, 37));
    // A shorter line after a long one leaves no trace of it.
    tty_print("AB");
    EXPECT_EQ(row(2), fifty.substr(0, 37));
    EXPECT_EQ(row(3), padded("AB"));
}

TEST_F(Console, HidesAfterSevenSecondsWithoutAPrint)
{
    tty_init();
    tty_print("HELLO");
    for (int i = 0; i < 3; ++i) {
        tty_update(2.0f);
        EXPECT_FALSE(tty_hidden()) << "update " << i + 1;
    }
    tty_update(2.0f); // shown 8
    EXPECT_TRUE(tty_hidden());
    EXPECT_EQ(tty_stage(), 0);
    EXPECT_EQ(row(3), padded("HELLO")); // hidden, not cleared

    tty_print("AGAIN");
    EXPECT_FALSE(tty_hidden());
    tty_update(2.0f);
    EXPECT_GT(tty_stage(), 0);

    // Exactly 7 seconds still shows; anything more hides.
    tty_print("EDGE");
    tty_update(3.5f);
    tty_update(3.5f);
    EXPECT_FALSE(tty_hidden());
    tty_update(0.001f);
    EXPECT_TRUE(tty_hidden());
}

TEST_F(Console, ClearKeepsVisibilityHideDoesNot)
{
    tty_init();
    tty_print("1");
    tty_update(2.0f);
    tty_clear();
    EXPECT_FALSE(tty_hidden());
    EXPECT_EQ(tty_stage(), 0);
    // The tutorial's way: clear and print its lines again each frame.
    for (const char* l : {"1", "", "", "1"})
        tty_print(l);
    tty_update(2.0f);
    EXPECT_EQ(tty_stage(), 4);

    tty_hide();
    EXPECT_TRUE(tty_hidden());
    for (int r = 0; r < TTY_ROWS; ++r)
        EXPECT_EQ(row(r), padded("")) << r;
    tty_update(0.0f);
    EXPECT_TRUE(tty_hidden());
    EXPECT_EQ(tty_stage(), 0);
}

TEST_F(Console, FullConsoleIsCutAtTheStagingCapacity)
{
    tty_init();
    for (int r = 0; r < TTY_ROWS; ++r)
        tty_print(std::string(37, 'O').c_str());
    tty_update(2.0f);
    // 148 glyphs of 16 points; 96 glyphs fit.
    ASSERT_EQ(tty_stage(), TTY_MAX_VERTICES);
    expectGlyph(tty_staged(), 0, 16, 'O', colX(0), rowY(0), kColW, 0.5f);
    expectGlyph(tty_staged(), TTY_MAX_VERTICES - 16, 16, 'O', colX(95 - 74), rowY(2), kColW, 0.5f);
}

} // namespace
