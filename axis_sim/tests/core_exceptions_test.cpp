/*
 * Checks that each kind of core exception is thrown as a heap pointer that can be caught as
 * CoExObject. Each one carries its category, code, severity, message, source location and text,
 * and Set fills every field.
 */
#include "axis_sim/BASE/core/coexobject.h"

#include <gtest/gtest.h>

#include <memory>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/BASE/core/cotoken.h"

namespace acemu_test {
namespace {

using namespace acemu;

// Catches the pointer that `f` throws as the base class and takes ownership.
template <class F>
std::unique_ptr<CoExObject> Caught(F f) {
  // Exceptions are thrown as owned pointers, so the catch hands the pointer to unique_ptr to free
  // it; a null result means f threw nothing.
  try {
    f();
  } catch (CoExObject* e) {
    return std::unique_ptr<CoExObject>(e);
  }
  return nullptr;
}

struct ExceptionCase {
  const char* name;
  void (*raise)();
  const char* category;
  int categoryCode;
  int severity;
  const char* message;
  const char* fileStem;
};

// The factory case calls Instance first so that the plain construction is the second one. The
// storage case expects this file's path, so the location is taken where CoThrowStorage is called.
const ExceptionCase kThrowers[] = {
    {"token type", [] { CoToken().GetInt(); }, "Program", 3, 1, "contract failed", "BASE/core/cotoken"},
    {"second factory",
     [] {
       CoFactory::Instance();
       CoFactory second;
     },
     "Constraint", 1, 2, "only one instance allowed", "BASE/core/cofactory"},
    {"storage", [] { CoThrowStorage(); }, "Storage", 4, 1, "memory allocation failed",
     "axis_sim/tests/core_exceptions_test"},
};

TEST(CoreExceptions, EveryKindIsCaughtAsTheBaseWithItsFields) {
  for (const ExceptionCase& c : kThrowers) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoExObject> e = Caught(c.raise);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCategory(), c.category);
    EXPECT_EQ(e->GetCategoryCode(), c.categoryCode);
    EXPECT_EQ(e->GetSeverity(), c.severity);
    EXPECT_EQ(e->GetMessage(), c.message);
    EXPECT_NE(e->GetFile().find(c.fileStem), std::string::npos) << e->GetFile();
    EXPECT_GT(e->GetLine(), 0);
    EXPECT_EQ(e->GetContext(), nullptr);
    // The text joins "Exception:", the category, a space and the message, so a default object
    // gives "Exception: ".
    EXPECT_EQ(e->GetText(), std::string("Exception:") + c.category + " " + c.message);
  }
  // Removes the factory built by the second case so that other tests start without one.
  CoFactory::DeleteInstance();
}

TEST(CoreExceptions, SubclassesAreThrownAsTheirOwnType) {
  bool caught = false;
  try {
    CoToken().GetDouble();
  } catch (CoExObjectProgram* e) {
    caught = true;
    delete e;
  }
  EXPECT_TRUE(caught);
}

TEST(CoreExceptions, SetAssignsEveryField) {
  CoExObject e;
  EXPECT_EQ(e.GetText(), "Exception: ");
  int context = 0;
  e.Set("f.cpp", 12, 7, "Cat", 3, "msg", &context);
  EXPECT_EQ(e.GetFile(), "f.cpp");
  EXPECT_EQ(e.GetLine(), 12);
  EXPECT_EQ(e.GetCategoryCode(), 7);
  EXPECT_EQ(e.GetCategory(), "Cat");
  EXPECT_EQ(e.GetSeverity(), 3);
  EXPECT_EQ(e.GetMessage(), "msg");
  EXPECT_EQ(e.GetContext(), &context);
}

}  // namespace
}  // namespace acemu_test
