// How the C runtime starts each Windows executable: compiled into every
// program that links the units, before main runs.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

// The C runtime splits the command line (runs of blanks separate, double quotes
// group) and, when this is non-zero, expands "*" and "?" against the current
// directory. mingw-w64's own default is off, but that is a build option of the
// runtime: pin it here, so that an argument holding a wildcard always reaches
// the tool unchanged. (The mingw.org runtime's name for it is _CRT_glob.)
extern "C" {
extern int _dowildcard;
int _dowildcard = 0;
}

namespace {

// Standard output and standard error are text streams: each "\n" a tool prints
// reaches the console, or a file it is redirected to, as CR LF. That is the
// runtime's default unless the process was linked for binary mode; pin it too.
struct TextModeStandardStreams {
  TextModeStandardStreams() {
    _setmode(_fileno(stdout), _O_TEXT);
    _setmode(_fileno(stderr), _O_TEXT);
  }
};
const TextModeStandardStreams kTextModeStandardStreams;

}  // namespace
