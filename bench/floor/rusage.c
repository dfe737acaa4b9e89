/* krm_rusage RUNS COMMAND [ARG...]: runs COMMAND RUNS times, each in a fresh
 * process, and prints the medians over the runs of what the program used
 * from its exec to its exit:
 *
 *   peak_kib       its peak resident set (VmHWM of its own memory, in KiB)
 *   minflt majflt  its minor and major page faults
 *   ru_maxrss_kib  getrusage's peak for the process, which also counts the
 *                  memory the process had before its exec (what
 *                  /usr/bin/time -v shows, a little more than peak_kib)
 *
 * on one line: "peak_kib=N minflt=N majflt=N ru_maxrss_kib=N". The program
 * is stopped (ptrace) right after its exec and right before it ends, to read
 * /proc there; between those stops it runs untraced. The command's output
 * goes where this program's goes. Status 1 when a run fails or ends with a
 * status other than 0. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct faults {
  long minflt;
  long majflt;
};

static int read_faults(pid_t pid, struct faults* f) {
  char path[64];
  char text[1024];
  snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
  FILE* in = fopen(path, "r");
  if (in == NULL) return 0;
  const size_t n = fread(text, 1, sizeof text - 1, in);
  fclose(in);
  text[n] = '\0';
  /* The fields after the command name, which may hold blanks and ')'. */
  const char* rest = strrchr(text, ')');
  return rest != NULL &&
         sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %ld %*u %ld", &f->minflt, &f->majflt) == 2;
}

static long read_hwm_kib(pid_t pid) {
  char path[64];
  char line[256];
  snprintf(path, sizeof path, "/proc/%ld/status", (long)pid);
  FILE* in = fopen(path, "r");
  if (in == NULL) return -1;
  long kib = -1;
  while (fgets(line, sizeof line, in) != NULL) {
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  fclose(in);
  return kib;
}

static int by_value(const void* a, const void* b) {
  const long x = *(const long*)a;
  const long y = *(const long*)b;
  return (x > y) - (x < y);
}

static long median(long* v, size_t n) {
  qsort(v, n, sizeof *v, by_value);
  return v[n / 2];
}

/* One run; 0 when it failed. */
static int run(char** command, long* peak, long* minflt, long* majflt, long* ru_maxrss) {
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  /* Stopped right after the exec, before the program's first instruction. */
  if (wait4(pid, &status, 0, &usage) != pid || !WIFSTOPPED(status)) {
    fprintf(stderr, "krm_rusage: cannot run %s\n", command[0]);
    return 0;
  }
  struct faults start;
  struct faults end;
  if (!read_faults(pid, &start)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 0;
  }
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  int seen_exit = 0;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) != pid) return 0;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    long deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      /* About to end: its memory is still there. */
      *peak = read_hwm_kib(pid);
      seen_exit = read_faults(pid, &end);
    } else if (WIFSTOPPED(status)) {
      deliver = WSTOPSIG(status); /* a signal for the program: pass it on */
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)deliver);
  }
  if (!seen_exit || *peak < 0) return 0;
  *minflt = end.minflt - start.minflt;
  *majflt = end.majflt - start.majflt;
  *ru_maxrss = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "krm_rusage: %s ended with status %d\n", command[0],
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  const long runs = argc >= 3 ? strtol(argv[1], NULL, 10) : 0;
  if (runs < 1) {
    fprintf(stderr, "usage: krm_rusage RUNS COMMAND [ARG...]\n");
    return 2;
  }
  const size_t n = (size_t)runs;
  long* v = calloc(4 * n, sizeof *v);
  if (v == NULL) return 1;
  for (size_t i = 0; i < n; ++i) {
    if (!run(argv + 2, &v[i], &v[n + i], &v[2 * n + i], &v[3 * n + i])) return 1;
  }
  printf("peak_kib=%ld minflt=%ld majflt=%ld ru_maxrss_kib=%ld\n", median(v, n), median(v + n, n),
         median(v + 2 * n, n), median(v + 3 * n, n));
  free(v);
  return 0;
}
