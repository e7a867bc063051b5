// process_cleanup.h - what must be undone when a signal ends the program: a terminal left in
// raw mode and unfinished output files.
//
// The handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE put the terminal back, remove
// every registered temporary file, and then end the process by the same signal, so that the
// caller sees the exit status of the signal. A signal the process was started with ignored
// (nohup, a shell's background job) stays ignored. SIGXFSZ is ignored: a write past the
// file-size limit then fails with EFBIG and takes the writer's ordinary error path, which
// removes its file and names the reason.
//
// Everything the handlers touch is registered here beforehand, in static storage, since a
// signal handler may only make async-signal-safe calls.
#ifndef KVT_CONSOLE_PROCESS_CLEANUP_H
#define KVT_CONSOLE_PROCESS_CLEANUP_H

#include <signal.h>
#include <termios.h>

namespace kvt {

// Installs the handlers (once; later calls do nothing).
void cleanup_install_signal_handlers();

// Blocks the signals the handlers serve for the lifetime of the object: a file created and
// registered inside one is either both or neither when a signal comes.
class CleanupSignalsBlocked {
  public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

// The file `name` in the open directory `dirFd` is removed if a signal comes. Gives the slot
// to forget it by, or -1 when every slot is taken or the name is too long.
int cleanup_remove_file_on_signal(int dirFd, const char* name);
// The file of `slot` (from above; -1 does nothing) is no longer removed.
void cleanup_forget_file(int slot);

// The terminal settings to put back on `fd` if a signal comes (null: none). Copied.
void cleanup_restore_terminal_on_signal(int fd, const termios* saved);

}  // namespace kvt

#endif
