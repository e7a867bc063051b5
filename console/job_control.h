// job_control.h - a terminal in raw mode across a stop and a resume (Ctrl-Z, then fg or bg).
//
// While a program has the terminal in raw mode, SIGTSTP, SIGTTIN and SIGTTOU put the terminal
// back to its own settings before the process stops, so that the shell and the user get the
// terminal as they know it; SIGCONT puts raw mode back, once the process is in the terminal's
// foreground again (a process resumed in the background leaves the terminal alone and takes
// raw mode when it is brought forward, which sends SIGCONT again). The handlers make only
// async-signal-safe calls on settings registered here beforehand, in static storage.
#ifndef KVT_CONSOLE_JOB_CONTROL_H
#define KVT_CONSOLE_JOB_CONTROL_H

#include <termios.h>

namespace kvt {

// The terminal on `fd`, its own settings and the raw ones now in force; both null: the
// terminal is no longer raw. The handlers are installed at the first call. Copied.
void job_control_terminal(int fd, const termios* own, const termios* raw);

}  // namespace kvt

#endif
