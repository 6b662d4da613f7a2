// The exception objects of the core services. They are created on the heap
// and thrown as pointers; whoever catches one owns it and deletes it through
// the virtual destructor. Nothing inside the library catches them: they reach
// the outside host through the controller's operations and the core classes.
#pragma once
#include <new>
#include <source_location>
#include <string>

namespace acemu {

// Where an exception was raised: std::source_location where the library has
// it; clang before 15 with libstdc++ lacks its builtin (the fuzz build), so
// there a stand-in takes the same builtins the default arguments give.
#if defined(__cpp_lib_source_location)
using CoSourceLocation = std::source_location;
#else
struct CoSourceLocation {
  static constexpr CoSourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept {
    return CoSourceLocation{file, line};
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  const char* file_;
  unsigned line_;
};
#endif

class CoExObject {
 public:
  CoExObject();
  CoExObject(const char* file, const char* category, int line, int categoryCode, int severity,
             const char* message, void* context = nullptr);

  // "Exception:" + category + " " + message.
  virtual std::string GetText() const;
  virtual ~CoExObject();
  virtual void Set(const char* file, int line, int categoryCode, const char* category, int severity,
                   const char* message, void* context);

  const std::string& GetFile() const { return file_; }
  int GetLine() const { return line_; }
  const std::string& GetMessage() const { return message_; }
  int GetSeverity() const { return severity_; }
  int GetCategoryCode() const { return categoryCode_; }
  const std::string& GetCategory() const { return category_; }
  void* GetContext() const { return context_; }

 private:
  std::string file_;
  int line_ = 0;
  std::string message_;
  int severity_ = 0;
  int categoryCode_ = 0;
  std::string category_;
  void* context_ = nullptr;
};

// An allocation failed.
class CoExObjectStorage : public CoExObject {
 public:
  CoExObjectStorage(const char* file, int line, void* context = nullptr);
  ~CoExObjectStorage() override;
};

// A caller broke an operation's contract (wrong token type, bad index).
class CoExObjectProgram : public CoExObject {
 public:
  CoExObjectProgram(const char* file, int line, void* context = nullptr);
  ~CoExObjectProgram() override;
};

// A second instance of a singleton was asked for.
class CoExObjectConstraint : public CoExObject {
 public:
  CoExObjectConstraint(const char* file, int line, void* context = nullptr);
  ~CoExObjectConstraint() override;
};

// Throw sites. Each throws a new object of its class, or a null pointer of
// that class when not even the exception object can be allocated.
[[noreturn]] void CoThrowStorage(CoSourceLocation where = CoSourceLocation::current());
[[noreturn]] void CoThrowProgram(CoSourceLocation where = CoSourceLocation::current());
[[noreturn]] void CoThrowConstraint(CoSourceLocation where = CoSourceLocation::current());

// Runs `f`; an exhausted heap inside it leaves as CoExObjectStorage from the
// caller's site instead of the standard library's exception.
template <class F>
decltype(auto) CoGuardAlloc(F&& f, CoSourceLocation where = CoSourceLocation::current()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    CoThrowStorage(where);
  }
}

}  // namespace acemu
