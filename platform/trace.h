// SPDX-License-Identifier: GPL-3.0-or-later
// Debug trace: one line per event, printf-formatted, to the sink that QUORVIX_TRACE names:
//
//   stderr        standard error
//   syslog        the system log (facility user, priority debug)
//   <file path>   appended to that file (created 0600), each line with a timestamp,
//                 the program's name and its pid
//   unset/empty   nothing: Trace() then costs a single check
//
// A line is cut at kTraceLineMax bytes (never inside a UTF-8 character) and control
// characters in it become spaces, so one event is always one line. Safe from any thread.
// Never trace a password or a packet that carries one.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace quorvix::platform {

inline constexpr char kTraceEnv[] = "QUORVIX_TRACE";
inline constexpr std::size_t kTraceLineMax = 1024;

// The format must be a string literal; the compiler checks it against the arguments.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// True when a sink is configured (to skip costly preparation of trace arguments).
bool TraceEnabled();

// An error the user must hear of (a socket that cannot be opened, a settings file that cannot be
// written): traced like Trace() when a sink is set, and always reported besides, to standard
// error, or to the system log (priority err) when standard error leads nowhere (a detached
// service has it on /dev/null). The same line is never written twice to one place.
void TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads QUORVIX_TRACE again; the first Trace() reads it by itself. For programs and tests
// that change the variable while running.
void TraceReload();

}  // namespace quorvix::platform
