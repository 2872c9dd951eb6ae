# Holds one thread of a process, as a loaded machine that runs it late does: of the threads of
# PID but its first, the one that made the most write calls in half a second is stopped with
# ptrace (the others run on). Prints "held TID" once it is stopped; a line on standard input
# lets it run again, and it prints "released" and ends. With --waiting, the thread is held only
# where it waits (in a futex, as Atomics.wait does): stopped anywhere else, it is let go and
# stopped again a moment later. Linux only; needs root.
import ctypes, os, platform, sys, time

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.restype = ctypes.c_long
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
PTRACE_DETACH, PTRACE_SEIZE, PTRACE_INTERRUPT, WALL = 17, 0x4206, 0x4207, 0x40000000
waiting = '--waiting' in sys.argv
pid = int([a for a in sys.argv[1:] if a != '--waiting'][0])
# futex and restart_syscall (a futex's wait going on after a stop).
WAITS = {'x86_64': ('202', '219'), 'aarch64': ('98', '128')}.get(platform.machine(), ())


def write_calls():
    calls = {}
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/io') as io:
                calls[int(task)] = next(int(l.split()[1]) for l in io if l.startswith('syscw:'))
        except (OSError, StopIteration):
            pass
    return calls


before = write_calls()
time.sleep(0.5)
after = write_calls()
tid = max((t for t in after if t != pid and t in before), key=lambda t: after[t] - before[t], default=None)
if tid is None or after[tid] == before[tid]:
    sys.exit('no thread of %d writes' % pid)
if waiting and not WAITS:
    sys.exit('no futex number known for ' + platform.machine())
for tries in range(1000):
    if libc.ptrace(PTRACE_SEIZE, tid, None, None) != 0 or libc.ptrace(PTRACE_INTERRUPT, tid, None, None) != 0:
        sys.exit('ptrace: ' + os.strerror(ctypes.get_errno()))
    os.waitpid(tid, WALL)
    with open(f'/proc/{pid}/task/{tid}/syscall') as f:
        if not waiting or f.read().split()[0] in WAITS:
            break
    libc.ptrace(PTRACE_DETACH, tid, None, None)
    time.sleep(0.003)
else:
    sys.exit('thread %d never held where it waits' % tid)
print('held', tid, flush=True)
sys.stdin.readline()
libc.ptrace(PTRACE_DETACH, tid, None, None)
print('released', flush=True)
