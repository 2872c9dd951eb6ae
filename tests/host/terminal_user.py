# Another program in the host's terminal: its standard output is the open file the shell gave
# it and the host alike. Reads commands from the named pipe COMMANDS, one a line, and says what
# it did in the file ANSWERS, a line each:
#   nonblock, block   makes that open file non-blocking or blocking, as a program may
#   noecho            turns the terminal's echo off
#   state             says the open file's flags (in octal) and whether the terminal echoes
#   watch, unwatch    looks at the open file's flags over and over, in a thread of its own,
#                     until unwatch, and says how many looks there were and how many found it
#                     non-blocking
#   write N           writes N numbered lines of 100 bytes to the terminal, each in writes as a
#                     program that expects it blocking does, and says how many failed and why
#   probe             writes one line to the terminal through an open file of its own, opened
#                     non-blocking (the shared one left as it is), and says whether it was taken
#   quit              ends
# With `--nonblock COMMAND...` it makes the open file non-blocking and runs COMMAND in its place.
import fcntl, os, sys, termios, threading

if sys.argv[1] == '--nonblock':
    fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)
    os.execvp(sys.argv[2], sys.argv[2:])

commands, answers = sys.argv[1], sys.argv[2]


def say(text):
    with open(answers, 'a') as f:
        f.write(text + '\n')


def set_blocking(blocking):
    flags = fcntl.fcntl(1, fcntl.F_GETFL)
    fcntl.fcntl(1, fcntl.F_SETFL, flags & ~os.O_NONBLOCK if blocking else flags | os.O_NONBLOCK)


looking = None
seen = [0, 0]


def look():
    while looking:
        seen[0] += 1
        if fcntl.fcntl(1, fcntl.F_GETFL) & os.O_NONBLOCK:
            seen[1] += 1


with open(commands) as lines:
    for line in lines:
        word = line.split()
        if word[0] == 'nonblock' or word[0] == 'block':
            set_blocking(word[0] == 'block')
            say(word[0])
        elif word[0] == 'noecho':
            attrs = termios.tcgetattr(1)
            attrs[3] &= ~termios.ECHO
            termios.tcsetattr(1, termios.TCSANOW, attrs)
            say('noecho')
        elif word[0] == 'state':
            echo = termios.tcgetattr(1)[3] & termios.ECHO
            say('state %o %s' % (fcntl.fcntl(1, fcntl.F_GETFL), 'echo' if echo else 'noecho'))
        elif word[0] == 'watch':
            seen = [0, 0]
            looking = threading.Thread(target=look)
            looking.start()
            say('watching')
        elif word[0] == 'unwatch':
            thread, looking = looking, None
            thread.join()
            say('looks %d non-blocking %d' % (seen[0], seen[1]))
        elif word[0] == 'write':
            failed = {}
            for i in range(int(word[1])):
                data = b'user line %06d %s\n' % (i, b'x' * 83)
                while data:
                    try:
                        data = data[os.write(1, data):]
                    except OSError as e:
                        failed[e.strerror] = failed.get(e.strerror, 0) + 1
                        break
            say('wrote %d failed %d %s' % (int(word[1]), sum(failed.values()), failed))
        elif word[0] == 'probe':
            fd = os.open('/proc/self/fd/1', os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
            try:
                os.write(fd, b'probe\n')
                say('probe taken')
            except BlockingIOError:
                say('probe untaken')
            finally:
                os.close(fd)
        elif word[0] == 'quit':
            say('quit')
            break
