// The menu's ring of entries and the messages its options post; what its
// picture, button bar, label and console show for each entry.
#include "Base/nfy.h"
#include "Base/text.h"
#include "PI/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Messages seen on the start, restart and networkMatch topics, in posting order; record is the
// observer SetUp subscribes to all three.
std::vector<std::string> posted;
void record(const char* msg) { posted.push_back(msg); }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs first so that every case starts from the menu's initial state, where menu_selected
        // is 0.
        menu_init();
        for (const char* name : {"start", "restart", "networkMatch"})
            nfy_addObserver(name, record);
        // Cleared after the observers are added, so each case sees only what its own steps post.
        posted.clear();
    }
    // The bus as the case found it.
    void TearDown() override
    {
        for (const char* name : {"start", "restart", "networkMatch"})
            nfy_removeObserver(name, record);
        // The three menu handlers are dropped as well as record, so the next case's SetUp does not
        // stack a second copy of them on the bus.
        nfy_removeObserver("menuOption", menu_onMenuOption);
        nfy_removeObserver("menuGraphic", menu_onMenuGraphic);
        nfy_removeObserver("endGame", menu_onEndGame);
    }
    static void option(int index)
    {
        // 32 bytes hold the longest text an int can give: "menuOption index=-2147483648" is 28
        // characters.
        char msg[32];
        std::snprintf(msg, sizeof msg, "menuOption index=%d", index);
        nfy_post(msg);
    }
};

TEST_F(MenuTest, PreviousAndNextWalkARingOfNine)
{
    EXPECT_EQ(menu_selected, 0);
    const struct {
        int option;
        int selected;
    } steps[] = {{0, -1}, {0, 7}, {4, -1}, {4, 0}, {4, 1}, {0, 0}};
    for (const auto& s : steps) {
        option(s.option);
        EXPECT_EQ(menu_selected, s.selected) << "option " << s.option;
    }
    menu_selected = 7;
    menu_selectNext();
    EXPECT_EQ(menu_selected, -1);
    // Moving the selection posts nothing on the observed topics.
    EXPECT_TRUE(posted.empty());
}

TEST_F(MenuTest, PlayStartsTheSelectedLevelByName)
{
    menu_selected = 1;
    option(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "start nr=1 name=target practice");
    // The posted text must also parse back, so nr is read from it through the bus's own reader.
    EXPECT_EQ(nfy_getInt(posted[0].c_str(), "nr"), 1);
}

TEST_F(MenuTest, PlayOnTheOnlineEntryNeedsTheLobby)
{
    menu_selected = -1;
    // Without a lobby, play on the online entry does nothing; with one, it posts networkMatch with
    // nr -1.
    menu_onlinePossible = false;
    option(2);
    EXPECT_TRUE(posted.empty());
    menu_onlinePossible = true;
    option(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "networkMatch nr=-1 name=online");
}

TEST_F(MenuTest, RestartOnlyOnThePausedLevel)
{
    menu_pausedLevel = 3;
    menu_selected = 4;
    option(1);
    EXPECT_TRUE(posted.empty());
    menu_selected = 3;
    option(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "restart nr=3 name=combat practice");
    // Both -1 are equal, yet no restart is posted: -1 means no paused level, not a match.
    menu_pausedLevel = menu_selected = -1;
    option(1);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(MenuTest, OtherOptionsAreIgnored)
{
    // Index 3, 5, -1, a missing index and an empty one: the selection stays 0 and nothing is
    // posted.
    for (const char* msg : {"menuOption index=3", "menuOption index=5", "menuOption index=-1", "menuOption",
                            "menuOption index="}) {
        nfy_post(msg);
        EXPECT_EQ(menu_selected, 0) << msg;
    }
    EXPECT_TRUE(posted.empty());
}

// The bar's buttons as "texture@x" in drawing order.
std::vector<std::string> bar()
{
    // Four slots, the most any case here expects: prev, next, play and restart.
    menu_button_t b[4];
    const int n = menu_buttons(b);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s@%.2f", b[i].texture, b[i].x);
        out.push_back(text);
    }
    return out;
}

TEST_F(MenuTest, PictureAndButtonsFollowTheSelection)
{
    struct Case {
        int selected, paused;
        bool online;
        const char* picture;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {0, -1, false, "levelimg", {"menuprev@-0.80", "menunext@0.80", "menuplay@0.00"}},
        {-1, -1, false, "worldmap", {"menuprev@-0.80", "menunext@0.80"}},
        {-1, -1, true, "worldmap", {"menuprev@-0.80", "menunext@0.80", "menuplay@0.00"}},
        {3, 3, false, "levelimg", {"menuprev@-0.80", "menunext@0.80", "menuplay@0.00", "menurestart@-0.40"}},
        {4, 3, false, "levelimg", {"menuprev@-0.80", "menunext@0.80", "menuplay@0.00"}},
    };
    for (const Case& c : cases) {
        menu_selected = c.selected;
        menu_pausedLevel = c.paused;
        menu_onlinePossible = c.online;
        EXPECT_STREQ(menu_picture(), c.picture) << "entry " << c.selected;
        EXPECT_EQ(bar(), c.buttons) << "entry " << c.selected << ", paused " << c.paused;
    }
}

TEST_F(MenuTest, LabelNamesTheLevelOrShowsTheScore)
{
    float pos[2];
    const char* align = nullptr;
    const char* names[8] = {"BRIDGE",          "TARGET PRACTICE", "DRONE",      "COMBAT PRACTICE",
                            "DUELING GROUNDS", "OVER THE HILLS",  "HILL CLIMB", "FORTRESS"};
    for (int level = 0; level < 8; ++level) {
        menu_selected = level;
        EXPECT_STREQ(menu_label(pos, &align), names[level]);
        EXPECT_STREQ(align, "left");
        EXPECT_FLOAT_EQ(pos[0], -1.0f);
        EXPECT_FLOAT_EQ(pos[1], 0.9f);
    }

    // The online entry: nothing until the ranks set the score.
    menu_selected = -1;
    // Empty on the online entry until menu_setScoreText gives it a score.
    EXPECT_STREQ(menu_label(pos, &align), "");
    const struct {
        int wins, losses;
        const char* text;
    } scores[] = {{1, 2, "1 WIN  2 LOSSES"}, {0, 1, "0 WINS  1 LOSS"}, {0, 0, "0 WINS  0 LOSSES"},
                  {2147483647, -2147483647 - 1, "2147483647 WINS  -2147483648 LOSSES"}};
    for (const auto& sc : scores) {
        menu_setScoreText(sc.wins, sc.losses, "MAJOR");
        EXPECT_STREQ(menu_label(pos, &align), sc.text);
        EXPECT_STREQ(align, "right");
        EXPECT_FLOAT_EQ(pos[0], 1.0f);
        EXPECT_FLOAT_EQ(pos[1], 0.9f);
    }
}

// The console's row r without its trailing blanks.
std::string row(int r)
{
    // Exactly TTY_COLS characters are copied, so the row need not end in a terminator.
    std::string s(tty_row(r), TTY_COLS);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
    // "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST_F(MenuTest, DescriptionsFillTheConsoleWithTheRankLine)
{
    menu_selected = 1;
    menu_showDescription();
    EXPECT_EQ(row(0), "TARGET PRACTICE ON STATIONARY TARGETS");
    EXPECT_EQ(row(1), "IS PRETTY EASY. AND THEY DO NOT SHOOT");
    EXPECT_EQ(row(2), "BACK.");
    EXPECT_EQ(row(3), "");
    EXPECT_FALSE(tty_hidden());

    menu_setScoreText(3, 1, "LIEUTENANT");
    option(0);
    // Two steps back from entry 1: 1 to 0, then 0 to the online entry -1.
    option(0); // to the online entry
    EXPECT_EQ(row(0), "START AN ONLINE MATCH  AGAINST A LIVE");
    EXPECT_EQ(row(1), "OPPONENT.");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "YOUR CURRENT RANK IS LIEUTENANT");

    // A new rank shows with the next description, e.g. after a game.
    menu_setScoreText(3, 1, "CAPTAIN");
    // Setting the score does not redraw the console; the endGame post does, and its row 3 then
    // shows the new rank.
    EXPECT_EQ(row(3), "YOUR CURRENT RANK IS LIEUTENANT");
    nfy_post("endGame win=1 forfeit=0 level=-1 shotdist=3.0");
    EXPECT_EQ(row(3), "YOUR CURRENT RANK IS CAPTAIN");
    // A title too long for the line is cut, not overrun.
    menu_setScoreText(0, 0, "AN EXCEEDINGLY LONG AND UNHEARD-OF TITLE");
    menu_showDescription();
    // The rank line is cut to 37 characters, the width of the fullest rows above.
    EXPECT_EQ(row(3), std::string("YOUR CURRENT RANK IS AN EXCEEDINGLY LONG AND UNHEARD-OF TITLE").substr(0, 37));
}

} // namespace
