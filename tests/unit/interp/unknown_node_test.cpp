// A node kind that the evaluator or executor has no case for is the
// interpreter's own fault: checked builds stop on it instead of carrying on.
#include <gtest/gtest.h>

#include "builtins/registry.hpp"
#include "front/ast.hpp"
#include "interp/interpreter.hpp"

namespace {

constexpr int BOGUS_KIND = 999;

struct UnknownNode : ::testing::Test {
    qz_interpreter* interp = qz_interpreter_new(qz_create_globals());
    qz_node_ref node = qz_node_new(BOGUS_KIND, qz_pos());
    ~UnknownNode() override { qz_interpreter_free(interp); }
    qz_error err;
    qz_value eval() { return qz_interpreter_eval_expr(interp, node.get(), interp->globals.get(), err); }
    void exec() {
        qz_node_list statements;
        statements.emplace_back(node);
        qz_interpreter_exec_stmts(err, interp, statements, interp->globals.get(), false, 0);
    }
};

#if !defined(NDEBUG) || defined(QZ_CHECKED)
TEST_F(UnknownNode, StopsTheEvaluator) { EXPECT_DEATH(eval(), "evaluator has no case for node kind 999"); }
TEST_F(UnknownNode, StopsTheExecutor) { EXPECT_DEATH(exec(), "executor has no case for node kind 999"); }
#else
TEST_F(UnknownNode, ReleaseBuildsCarryOnWithNone) {
    EXPECT_TRUE(eval().is_none());
    exec();
    EXPECT_TRUE(err.ok());
}
#endif

}  // namespace
