// What a person sees when script code fails at run time.
#pragma once
#include <string>

struct lua_State;

namespace kw {

// The 8-bit call-stack text from `level` outward, appended to `text`.
void AppendCallStack(lua_State* state, int level, std::string& text);

// The whole report for the error value on top of the stack: error text, call
// stack, and the closing request for feedback.
std::wstring BuildScriptErrorReport(lua_State* state);

// Message handler of every protected call: shows the report (in a silent
// run: logs it) and ends the process with exit code 1603. Never returns.
int OnScriptError(lua_State* state);

// Ends the process with `code` at once, from whatever thread script code runs
// on (os.exit, a script error, an event that failed): the C runtime's streams
// are flushed and the log's last line names the outcome (kw::EndProcess), but
// no exit handler and no static destructor runs (the window thread may still
// paint and tick with them).
[[noreturn]] void EndProcessFromScript(unsigned code);

// True once a script error is ending the process.
bool ScriptErrorEnding();

}  // namespace kw
