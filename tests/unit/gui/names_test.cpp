// Colour names and key names: the tables scripts see through the canvas and
// the key handlers, checked without a display.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.hpp"

namespace {

constexpr qz_color FALLBACK = qz_rgb(1, 2, 3);

struct color_case {
    const char* text;  // null: no colour argument
    qz_color expected;
};

TEST(GuiNames, ParseColor) {
    const color_case cases[] = {
        {nullptr, FALLBACK},
        {"", FALLBACK},
        {"RED", qz_rgb(235, 64, 52)},
        {"Grey", qz_rgb(149, 165, 166)},
        {"purple", qz_rgb(187, 107, 217)},
        {"#FF0000", qz_rgb(255, 0, 0)},
        {"#00ff7f", qz_rgb(0, 255, 127)},
        {"#F00", FALLBACK},               // not seven bytes: looked up as a name
        {"#12zz56", qz_rgb(0, 0, 0x12)},  // read as far as the digits go
        {"teal", FALLBACK},
        {"red ", FALLBACK},
    };
    for (const color_case& c : cases) {
        std::string text = c.text ? c.text : "";
        EXPECT_EQ(qz_parse_color(c.text ? &text : nullptr, FALLBACK), c.expected) << (c.text ? c.text : "(none)");
    }
    // Only the first 63 bytes of a name count.
    std::string long_name = "red" + std::string(70, ' ');
    EXPECT_EQ(qz_parse_color(&long_name, FALLBACK), FALLBACK);
}

TEST(GuiNames, KeyNames) {
    const std::pair<unsigned, const char*> cases[] = {
        {13, "Return"}, {27, "Escape"}, {32, "space"}, {37, "Left"}, {38, "Up"},     {39, "Right"},    {40, "Down"},
        {'A', "a"},     {'Z', "z"},     {'0', "0"},    {'9', "9"},   {16, "Key_16"}, {112, "Key_112"}, {0, "Key_0"},
    };
    for (const auto& [vk, name] : cases) EXPECT_EQ(qz_key_name(vk), name) << vk;
}

}  // namespace
