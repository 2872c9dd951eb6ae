// Entry point of tulmo. The command-line options are described here as they are built.
#include <cstdio>

int main(int, char**) {
    std::puts("tulmo: the game is not in this build yet");
    return 1;
}
