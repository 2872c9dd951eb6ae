# Holds the writes to a file, as a disk that takes none for a while does: a write of one line
# feed to FILE whose byte comes from a page nobody has filled yet (userfaultfd) keeps the file's
# lock, and every other write to the file waits for it. Prints "held" once it holds; a line on
# standard input lets the write go on, and it prints "released" and ends. Linux only; holding a
# write the kernel makes needs root.
import ctypes, fcntl, os, platform, struct, sys, threading

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
SYSCALL = {'x86_64': 323, 'aarch64': 282}.get(platform.machine())
if SYSCALL is None:
    sys.exit('no userfaultfd number known for ' + platform.machine())


def iowr(nr, size):
    return (3 << 30) | (size << 16) | (0xAA << 8) | nr


uffd = libc.syscall(SYSCALL, os.O_CLOEXEC)
if uffd < 0:
    sys.exit('userfaultfd: ' + os.strerror(ctypes.get_errno()))
fcntl.ioctl(uffd, iowr(0x3F, 24), bytearray(struct.pack('QQQ', 0xAA, 0, 0)))  # UFFDIO_API
PAGE = os.sysconf('SC_PAGE_SIZE')
addr = libc.mmap(None, PAGE, 3, 0x22, -1, 0)  # read and write, private and anonymous
fcntl.ioctl(uffd, iowr(0x00, 32), bytearray(struct.pack('QQQQ', addr, PAGE, 1, 0)))  # UFFDIO_REGISTER, missing pages
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
writer = threading.Thread(target=lambda: os.write(fd, memoryview((ctypes.c_char * 1).from_address(addr)).cast('B')))
writer.start()
os.read(uffd, 32)  # the write's fault: it holds the file now
print('held', flush=True)
sys.stdin.readline()
page = ctypes.create_string_buffer(b'\n', PAGE)
fcntl.ioctl(uffd, iowr(0x03, 40), bytearray(struct.pack('QQQQq', addr, ctypes.addressof(page), PAGE, 0, 0)))  # UFFDIO_COPY
writer.join()
print('released', flush=True)
