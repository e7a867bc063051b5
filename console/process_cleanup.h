// process_cleanup.h - what must be undone when a signal ends the program: a terminal left in
// raw mode and a partial recording.
//
// The handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT put the terminal back, remove the
// partial file, and then end the process by the same signal, so that the caller sees the
// exit status of the signal. Everything they touch is registered here beforehand, in static
// storage, since a signal handler may only make async-signal-safe calls.
#ifndef KVT_CONSOLE_PROCESS_CLEANUP_H
#define KVT_CONSOLE_PROCESS_CLEANUP_H

#include <termios.h>

namespace kvt {

// Installs the handlers (once; later calls do nothing).
void cleanup_install_signal_handlers();
// The file to remove if a signal comes (null: none). The path is copied.
void cleanup_remove_file_on_signal(const char* path);
// The terminal settings to put back on `fd` if a signal comes (null: none). Copied.
void cleanup_restore_terminal_on_signal(int fd, const termios* saved);

}  // namespace kvt

#endif
