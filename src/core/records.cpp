// Constructors and destructors of the heap records that hold scopes and nodes,
// kept out of line because value.hpp sees those types only as declarations.
#include "core/scope.hpp"
#include "core/value.hpp"
#include "front/ast.hpp"

qz_function_rec::qz_function_rec(qz_kind k) : qz_heap(k) {}
qz_function_rec::~qz_function_rec() = default;

qz_object_rec::qz_object_rec() : qz_heap(QZ_OBJECT) {}
qz_object_rec::~qz_object_rec() = default;
