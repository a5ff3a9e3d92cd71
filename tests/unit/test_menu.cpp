// The menu's ring of entries and the messages its options post.
#include "Base/nfy.h"
#include "PI/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> posted;
void record(const char* msg) { posted.push_back(msg); }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu_init();
        for (const char* name : {"start", "restart", "networkMatch"})
            nfy_addObserver(name, record);
        posted.clear();
    }
    static void option(int index)
    {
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
    EXPECT_TRUE(posted.empty());
}

TEST_F(MenuTest, PlayStartsTheSelectedLevelByName)
{
    menu_selected = 1;
    option(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "start nr=1 name=target practice");
    EXPECT_EQ(nfy_getInt(posted[0].c_str(), "nr"), 1);
}

TEST_F(MenuTest, PlayOnTheOnlineEntryNeedsTheLobby)
{
    menu_selected = -1;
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
    menu_pausedLevel = menu_selected = -1;
    option(1);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(MenuTest, OtherOptionsAreIgnored)
{
    for (const char* msg : {"menuOption index=3", "menuOption index=5", "menuOption index=-1", "menuOption",
                            "menuOption index="}) {
        nfy_post(msg);
        EXPECT_EQ(menu_selected, 0) << msg;
    }
    EXPECT_TRUE(posted.empty());
}

} // namespace
