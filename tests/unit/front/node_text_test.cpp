// The text slots of syntax-tree nodes: shared interned names and texts of their own.
#include <gtest/gtest.h>

#include <string>

#include "front/ast.hpp"

TEST(NodeText, SharedNamesAndOwnTexts) {
    qz_node_text absent;
    EXPECT_TRUE(absent.empty());
    EXPECT_EQ(absent, "");

    qz_node_text shared;
    shared.share(qz_intern("player score"));
    EXPECT_EQ(&shared.str(), &qz_intern("player score")->text);

    qz_node_text own;
    own = std::string(40, 'x');
    qz_node_text copy = own;
    own = "changed";
    EXPECT_EQ(copy, std::string(40, 'x'));
    EXPECT_NE(&copy.str(), &own.str());
    EXPECT_EQ("say " + own, "say changed");

    copy = shared;
    EXPECT_EQ(&copy.str(), &shared.str());
    own = own.str();  // from its own text
    EXPECT_EQ(own, "changed");
}
