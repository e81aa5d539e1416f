// The few system calls newlib needs on a board without an operating system:
// a heap between the end of .bss and the reserved stack, and no files.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

extern uint8_t _heap_start, _heap_end;

extern "C" {
void* _sbrk(ptrdiff_t incr) {
  static uint8_t* brk = &_heap_start;
  if (brk + incr > &_heap_end || brk + incr < &_heap_start) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  uint8_t* old = brk;
  brk += incr;
  return old;
}
int _close(int) { return -1; }
int _fstat(int, struct stat* st) {
  st->st_mode = S_IFCHR;
  return 0;
}
int _isatty(int) { return 1; }
int _lseek(int, int, int) { return 0; }
int _read(int, char*, int) { return 0; }
int _write(int, const char*, int len) { return len; }
int _getpid(void) { return 1; }
int _kill(int, int) {
  errno = EINVAL;
  return -1;
}
void _exit(int) {
  for (;;) {
  }
}
}
