// The build's default server (cmake -DTULMO_DEFAULT_SERVER=...) is checked at configure time by
// cmake/default_server.cmake. It must take exactly what --server takes: each address here goes
// through both that script and net::checkServerAddress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "net/websocket_url.h"

// Passed to posix_spawn, so CMake runs with this process's environment.
extern char** environ;

namespace {

// ok is true only when CMake exited normally with status 0. A failed spawn leaves it false.
struct Outcome {
    bool ok = false;
    std::string said;  // standard error
};

// Turns each run of blanks, newlines and tabs into one space and drops leading ones, so a message
// CMake wrapped over several lines can be matched as one line. For example, "a\n  b" becomes "a
// b".
std::string folded(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    // The child shares this descriptor through dup2, so its offset is at the end of what was
    // written. Seeking to 0 reads the whole file.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Runs CMake with `args`, without a shell between: an address reaches it as is.
Outcome runCmake(std::vector<std::string> args) {
    char errName[] = "/tmp/tulmo-default-server-XXXXXX";
    const int errFd = mkstemp(errName);
    // Without a temporary file there is nothing to capture, so the outcome stays not ok with
    // nothing said.
    if (errFd < 0) return {};
    // Unlinking at once removes the name while the open descriptor keeps the file, so nothing is
    // left behind even if the test stops early.
    unlink(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // TULMO_CMAKE is both the program run and argv[0].
    args.insert(args.begin(), TULMO_CMAKE);
    std::vector<char*> argv;
    // posix_spawn takes non-const char*. data() gives that, and args lives until the spawn is
    // done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome out;
    if (posix_spawn(&pid, TULMO_CMAKE, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Error output is read even when the spawn failed, so a failing test can show whatever was
    // written.
    out.said = readAll(errFd);
    close(errFd);
    return out;
}

// The script's verdict on each address, from one run of CMake: what is wrong, "" when nothing.
std::vector<std::string> scriptVerdicts(const std::vector<std::string>& addresses) {
    char inName[] = "/tmp/tulmo-addresses-XXXXXX";
    char outName[] = "/tmp/tulmo-verdicts-XXXXXX";
    const int inFd = mkstemp(inName);
    const int outFd = mkstemp(outName);
    std::string lines;
    // One address per line. None of the addresses hold a newline, so each line maps to one
    // address.
    for (const std::string& a : addresses) lines += a + "\n";
    const bool written = inFd >= 0 && write(inFd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    // One CMake run in script mode checks every address. The helper script runs the default-server
    // script on each address from the input file and writes one verdict line per address.
    const Outcome run = written ? runCmake({"-DSCRIPT=" TULMO_DEFAULT_SERVER_SCRIPT, std::string("-DADDRESSES=") + inName,
                                            std::string("-DVERDICTS=") + outName, "-P", TULMO_SERVER_ADDRESSES_SCRIPT})
                                : Outcome{};
    // A failed run is reported with CMake's error output. The count check in the caller then stops
    // the comparison.
    EXPECT_TRUE(run.ok) << run.said;
    std::vector<std::string> verdicts;
    if (outFd >= 0) {
        const std::string text = readAll(outFd);
        // Splits on newlines. Text after the last newline is dropped, so the script must end every
        // verdict with one.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            verdicts.push_back(text.substr(at, end - at));
    }
    if (inFd >= 0) close(inFd);
    if (outFd >= 0) close(outFd);
    unlink(inName);
    unlink(outName);
    return verdicts;
}

TEST(DefaultServer, TakesWhatTheServerOptionTakes) {
    // A 255-character host is accepted and a 256-character one refused. Ports with leading zeros
    // are accepted. IPv6 literals may compress zeros once with "::" and end in a dotted IPv4 part.
    // Zone ids, a fourth "::" or more than eight groups are refused.
    const std::string addresses[] = {
        // taken
        "ws://h", "ws://127.0.0.1:8080", "ws://127.0.0.1:8080/", "WSS://Rooms.example.org", "https://h", "Http://h:1",
        "wss://h:65535", "ws://h:00080", "ws://h:0000000000000080", "ws://a-b.c_d.9", "ws://[::1]:8443/",
        "ws://[::]", "ws://[1::]", "ws://[::ffff:1.2.3.4]", "ws://[::1.2.3.4]", "ws://[1:2:3:4:5:6:7:8]",
        "ws://[1:2:3:4:5:6:7::]", "ws://[::2:3:4:5:6:7:8]", "ws://[1:2:3:4:5:6:1.2.3.4]", "ws://[ABCD:ef01::1]",
        "ws://[0:0:0:0:0:0:0:0]", "ws://" + std::string(255, 'a'), "http://[::1]:8080/", "HTTPS://h:8443",
        // refused: scheme, user, port
        "ftp://h", "wsx://h", "ws:/h", "ws:h", "h:8080", "htp://h", "https:/h", "http//h", "ws://user@h", "ws://@h", "ws://h:0", "ws://h:99999",
        "ws://h:65536", "ws://h:", "ws://h:-1", "ws://h:+80", "ws://h:8 0", "ws://h:80:81", "ws://[::1]:",
        "ws://[::1]:0", "ws://[::1]x",
        // refused: host
        "ws://", "ws://:80", "ws://h\"x", "ws://h\\x", "ws://h;x", "ws://h$x", "ws://h h", "ws://h%41",
        "ws://" + std::string(256, 'a'), "ws://\xC3\xA4",
        // refused: IPv6 literals
        "ws://[::1", "ws://[]", "ws://[abc]", "ws://[1.2.3.4]", "ws://[::1:]", "ws://[:1::]", "ws://[1:::2]",
        "ws://[:::]", "ws://[1.2.3.4::]", "ws://[::1.2.3.4:5]", "ws://[::01.2.3.4]", "ws://[::1.2.3.256]",
        "ws://[::1.2.3]", "ws://[::a.2.3.4]", "ws://[12345::]", "ws://[1:2:3:4:5:6:7:8::]",
        "ws://[1:2:3:4::5:6:7:8]", "ws://[1:2:3:4:5:6:7:8:9]", "ws://[1:2:3:4:5:6:7:1.2.3.4]", "ws://[fe80::1%25eth0]",
        "ws://[::1 ]", "ws://[::1\"]",
        // refused: more than a trailing "/"
        "ws://h/x", "ws://h//", "ws://h?x=1", "ws://h/?", "ws://h#", "ws://[::1]/net/a", "ws://h/x\"y",
    };
    const std::vector<std::string> list(std::begin(addresses), std::end(addresses));
    const std::vector<std::string> verdicts = scriptVerdicts(list);
    // The counts must match before verdicts are paired with addresses by index.
    ASSERT_EQ(verdicts.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        std::string why;
        const net::ServerAddress shape = net::checkServerAddress(list[i], why);
        // A path refusal is compared with this fixed text instead of `why`. Every other refusal
        // must match the C++ reason word for word.
        const std::string expected = shape == net::ServerAddress::Ok        ? ""
                                     : shape == net::ServerAddress::HasPath ? "only the scheme, host and port, with no path, query or fragment"
                                                                            : why;
        EXPECT_EQ(verdicts[i], expected) << list[i];
    }
}

// Run alone, as the configure runs it: a bad address fails with its reason in one message.
TEST(DefaultServer, ABadOneFailsWithTheReason) {
    const struct {
        std::string address;
        bool ok;
        const char* said;
    } cases[] = {
        {"", true, ""},
        {"wss://rooms.example.org", true, ""},
        {"ws://user@h:99999", false, "TULMO_DEFAULT_SERVER \"ws://user@h:99999\": user names are not allowed in the address, for example wss://rooms.example.org or ws://192.168.1.20:8080 (as for --server)"},
        {"ws://h\"x", false, "TULMO_DEFAULT_SERVER \"ws://h\"x\": the host name has characters that are not allowed"},
        {"ftp://h", false, "TULMO_DEFAULT_SERVER \"ftp://h\": the address must begin with ws://, wss://, http:// or https://"},
        {"https://rooms.example.org", true, ""},
    };
    for (const auto& c : cases) {
        // Runs the default-server script alone, as the configure step does, with the address
        // passed straight as a cache definition.
        const Outcome run = runCmake({"-DTULMO_DEFAULT_SERVER=" + c.address, "-P", TULMO_DEFAULT_SERVER_SCRIPT});
        EXPECT_EQ(run.ok, c.ok) << c.address << ": " << run.said;
        // The expected text is searched in the folded error output. The empty text of an accepted
        // case matches any output.
        EXPECT_NE(folded(run.said).find(c.said), std::string::npos) << c.address << ": " << run.said;
    }
}

}  // namespace
