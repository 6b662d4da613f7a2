/*
 * Implements the core exception objects and their throw sites. Each subclass fixes its category,
 * code, severity and message, and keeps only the file, line and context of the raise. The throw
 * sites allocate the object and throw its pointer.
 */
#include "axis_sim/BASE/core/coexobject.h"

#include <new>

namespace acemu {

CoExObject::CoExObject() = default;

CoExObject::CoExObject(const char* file, const char* category, int line, int categoryCode, int severity,
                       const char* message, void* context) {
  // Set takes the line before the category code and the category, an order that differs from this
  // constructor's.
  Set(file, line, categoryCode, category, severity, message, context);
}

std::string CoExObject::GetText() const { return "Exception:" + category_ + " " + message_; }

CoExObject::~CoExObject() = default;

void CoExObject::Set(const char* file, int line, int categoryCode, const char* category, int severity,
                     const char* message, void* context) {
  file_ = file ? file : "";
  line_ = line;
  categoryCode_ = categoryCode;
  category_ = category ? category : "";
  severity_ = severity;
  message_ = message ? message : "";
  context_ = context;
}

CoExObjectStorage::CoExObjectStorage(const char* file, int line, void* context)
    : CoExObject(file, "Storage", line, 4, 1, "memory allocation failed", context) {}
CoExObjectStorage::~CoExObjectStorage() = default;

CoExObjectProgram::CoExObjectProgram(const char* file, int line, void* context)
    : CoExObject(file, "Program", line, 3, 1, "contract failed", context) {}
CoExObjectProgram::~CoExObjectProgram() = default;

CoExObjectConstraint::CoExObjectConstraint(const char* file, int line, void* context)
    : CoExObject(file, "Constraint", line, 1, 2, "only one instance allowed", context) {}
CoExObjectConstraint::~CoExObjectConstraint() = default;

namespace {

template <class E>
[[noreturn]] void Throw(const CoSourceLocation& where) {
  E* e = nullptr;
  try {
    // The file and line are those captured by the default argument at the caller of a CoThrow
    // function. A failed allocation throws a null pointer of type E*, so a catcher must test for
    // null before reading or deleting it.
    e = new E(where.file_name(), static_cast<int>(where.line()));
  } catch (const std::bad_alloc&) {
    e = nullptr;
  }
  throw e;
}

}  // namespace

void CoThrowStorage(CoSourceLocation where) { Throw<CoExObjectStorage>(where); }
void CoThrowProgram(CoSourceLocation where) { Throw<CoExObjectProgram>(where); }
void CoThrowConstraint(CoSourceLocation where) { Throw<CoExObjectConstraint>(where); }

}  // namespace acemu
