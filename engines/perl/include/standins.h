// Declarations of the POSIX calls Perl names that WASI's libc leaves out; standins.c defines
// them. Included before everything else in each of Perl's files.
#ifndef GLIMMET_STANDINS_H
#define GLIMMET_STANDINS_H
#include <sys/types.h>

int execvp(const char *file, char *const argv[]);
int execl(const char *path, const char *arg, ...);
int dup(int fd);
int chmod(const char *path, mode_t mode);
mode_t umask(mode_t mask);
int setuid(uid_t uid);
int execv(const char *path, char *const argv[]);
int kill(pid_t pid, int signal);
pid_t wait(int *status);
int PerlProc_pipe_cloexec(int *fds);
int setgid(gid_t gid);

// Called by the regex engine's match loop (the recipe puts the call there): every 65,536 steps it
// asks the page's clock for the time, and the page's answer unwinds a search gone past its time
// limit: ending the worker doesn't reliably stop code that stays in the module, so a search the
// page gave up on would otherwise go on, a busy thread, until it would have finished.
void glimmet_match_step(void);
#endif
