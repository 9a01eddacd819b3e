// What the program says when an exception escapes everything (or a noexcept
// function throws): one line naming the exception's type and what() on the
// standard error and the debugger's output, then abort().
//
// This takes the place of libstdc++'s verbose handler, which is the default
// handler and what std::set_terminate(nullptr) installs. Defining it here,
// rather than calling std::set_terminate at run time, keeps libstdc++'s own
// out of the executable, and with it the demangler it uses (45 KB). The type
// is named in its mangled form (St13runtime_error): c++filt reads it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::string line = "terminate: ";
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) {
    line += "no exception in flight";
  } else {
    line += "uncaught exception of type ";
    line += type->name();
    try {
      throw;
    } catch (const std::exception& error) {
      line += ": ";
      line += error.what();
    } catch (...) {
    }
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  OutputDebugStringA(line.c_str());
  std::abort();
}

}  // namespace __gnu_cxx
